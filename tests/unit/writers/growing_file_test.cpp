// What a reader of a file still being written sees: the file writers gather
// their output in large blocks, but every key frame, and at least every second
// of media, reaches the system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "writers/writer_factory.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint64_t SizeOnDisk(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

TEST(GrowingFile, KeyFramesAndEverySecondReachTheSystem)
{
    struct Form {
        const char* name;
        uint32_t type;
    };
    const Form kForms[] = {{"flv", VT_CONTAINER_FLV_FILE},
                           {"asf", VT_CONTAINER_ASF_FILE},
                           {"flv stream form", VT_CONTAINER_FLV_STREAM},
                           {"asf stream form", VT_CONTAINER_ASF_STREAM}};
    const std::string dir = vtest::ScratchDir("growing_file");
    for (const Form& form : kForms) {
        const std::string path = dir + "/out-" + std::to_string(form.type);
        std::unique_ptr<CWriterBase> writer(CreateWriter(form.type));
        ASSERT_NE(writer, nullptr) << form.name;
        ASSERT_EQ(writer->Open(WriterTarget{path.c_str(), nullptr, nullptr}, 1), 0) << form.name;
        Bytes key = {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x1E, 0x11, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80, 0, 0, 1, 0x65};
        key.resize(6000, 0x5A);
        Bytes predicted = {0, 0, 0, 1, 0x41};
        predicted.resize(3000, 0x33);
        const Bytes alaw(320, 0xD5);
        const WriterFrameParams keyParams{25, 352, 288, 4, 0, 0, 0, WRITER_KEY_VIDEO};
        const WriterFrameParams videoParams{0, 0, 0, 4, 0, 0, 0, WRITER_VIDEO};
        const WriterFrameParams audioParams{0, 0, 0, 14, 8000, 8, 1, WRITER_AUDIO};
        uint64_t syncedMs = 0;
        bool sawBuffered = false;
        // After every frame: the file on disk holds all output, or the last
        // time it did is less than a second of media ago.
        auto check = [&](int i) {
            if (SizeOnDisk(path) == writer->OutputBytes()) {
                syncedMs = writer->DurationMs();
                return;
            }
            sawBuffered = true;
            EXPECT_LT(writer->DurationMs() - syncedMs, 1000u) << form.name << " frame " << i;
        };
        // Six seconds, 25 pictures and 25 A-law pieces of 40 ms a second, a key
        // frame every three seconds.
        for (int i = 0; i < 150; ++i) {
            uint32_t capacity = 0x100000;
            const bool isKey = i % 75 == 0;
            const Bytes& picture = isKey ? key : predicted;
            writer->InputFrame(nullptr, &capacity, picture.data(), static_cast<uint32_t>(picture.size()),
                               isKey ? &keyParams : &videoParams);
            if (isKey) {
                EXPECT_EQ(SizeOnDisk(path), writer->OutputBytes()) << form.name << " key frame " << i;
            }
            check(i);
            writer->InputFrame(nullptr, &capacity, alaw.data(), static_cast<uint32_t>(alaw.size()), &audioParams);
            check(i);
        }
        EXPECT_TRUE(sawBuffered) << form.name << ": every piece was flushed on its own";
        EXPECT_GT(writer->DurationMs(), 5000u) << form.name;
        writer->Finish();
        EXPECT_EQ(writer->OutputError(), 0) << form.name;
        EXPECT_EQ(SizeOnDisk(path), writer->OutputBytes()) << form.name;
    }
}

}  // namespace
