/*
 * Compiled only where VT_AV_LIBRARY is defined, this checks that libavcodec and libavutil load at
 * run time and fail cleanly when they cannot. LoadAvLibrary is tried with file names chosen by the
 * test, and Av() must then give one lasting table.
 */
#ifdef VT_AV_LIBRARY

#include "writers/av_library.h"

#include <gtest/gtest.h>

#include <string>

#include "writers/aac_encoder.h"
#include "writers/coded_audio_decoder.h"

namespace {

TEST(AvLibrary, LoadsEveryFunctionOrSaysWhatIsMissing)
{
    struct Case {
        const char* what;
        const char* codec;
        const char* util;
        bool loads;
    };
    const Case cases[] = {
        {"the versions the build was compiled against", AvCodecFileName(), AvUtilFileName(), true},
        {"a machine without libavcodec", "libavcodec.so.0-not-here", AvUtilFileName(), false},
        {"a machine without libavutil", AvCodecFileName(), "libavutil.so.0-not-here", false},
        // A library that opens but is not libavcodec lacks its functions.
        {"another library in its place", "libm.so.6", AvUtilFileName(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts zeroed for each case, so a null pointer after a failed load shows that nothing
        // was stored.
        AvLibrary lib{};
        std::string why;
        EXPECT_EQ(LoadAvLibrary(c.codec, c.util, &lib, &why), c.loads);
        if (c.loads) {
            EXPECT_TRUE(why.empty());
            // One function from each library is looked at: avcodec_open2 belongs to libavcodec,
            // av_get_bytes_per_sample to libavutil.
            EXPECT_NE(lib.avcodec_open2, nullptr);
            EXPECT_NE(lib.av_get_bytes_per_sample, nullptr);
        } else {
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(lib.avcodec_open2, nullptr) << "nothing stored on a failure";
        }
    }
    EXPECT_NE(std::string(AvCodecFileName()).find("libavcodec.so."), std::string::npos);
}

TEST(AvLibrary, ContextsNeverOpenedCloseAndTheLibraryLoadsOnce)
{
    // A context made and closed without an encoder opened frees nothing of the library.
    AacEncoderContext* encoder = nullptr;
    ASSERT_EQ(AacEncCreate(&encoder), 0);
    EXPECT_EQ(AacEncClose(encoder), 0);
    // The same pointer from both calls means that callers share one table, so it must not be
    // replaced after the first use.
    const AvLibrary* first = Av();
    ASSERT_NE(first, nullptr) << "this machine has libavcodec";
    EXPECT_EQ(Av(), first);
    EXPECT_TRUE(AacEncoderAvailable());
    EXPECT_TRUE(CodedAudioDecoderAvailable());
}

}  // namespace

#endif
