/*
 * Feeds video and audio frames to ASF writers and checks the finished output, once collected
 * through a callback and once written to a file. Each writer goes through Open, InputFrame and
 * Finish, and the output is examined only after Finish.
 */
#include "writers/asf_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/container_readers.h"
#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(AsfWriter, AudioIsDeliveredAt16kHzMono)
{
    struct Case {
        uint32_t encoding;
        uint32_t rate;
        uint32_t bits;
        uint32_t channels;
        uint32_t inputBytes;
        // Output runs at 32000 bytes a second. 800 A-law bytes at 8000 Hz last 0.1 s and give
        // 3200, while 6400 bytes of 16-bit stereo at 32000 Hz last 0.05 s and give 1600.
        double expectedBytes;
    };
    const Case cases[] = {
        {ENC_G711_ALAW, 8000, 16, 1, 800, 3200},
        {ENC_G711_ULAW, 8000, 0, 1, 800, 3200},  // no bit depth stated
        {ENC_PCM16, 16000, 16, 1, 3200, 3200},
        {ENC_PCM16, 32000, 16, 2, 6400, 1600},
        {ENC_PCM8, 8000, 8, 1, 800, 3200},
        {ENC_G711_ALAW, 8000, 16, 1, 600000, 2400000},  // converted in pieces
        {ENC_G711_ALAW, 0, 16, 1, 800, 0},              // no sample rate: dropped
    };
    for (const Case& c : cases) {
        Bytes stream;
        std::unique_ptr<CWriterBase> writer(CreateWriter(VT_CONTAINER_ASF_STREAM));
        ASSERT_EQ(writer->GetType(), 8u);
        ASSERT_EQ(writer->Open(WriterTarget{nullptr, vtest::CollectOutput, &stream}, 0), 0);
        uint32_t capacity = 0x100000;
        const Bytes key = {0, 0, 0, 1, 0x65, 1, 2, 3};
        WriterFrameParams video{25, 352, 288, 4, 0, 0, 0, WRITER_KEY_VIDEO};
        WriterFrameParams audio{0, 0, 0, c.encoding, c.rate, c.bits, c.channels, WRITER_AUDIO};
        const Bytes payload(c.inputBytes, 0x55);
        writer->InputFrame(nullptr, &capacity, key.data(), 8, &video);
        writer->InputFrame(nullptr, &capacity, payload.data(), c.inputBytes, &audio);
        writer->Finish();
        // Stops here if the output is too short to reach the packets that AsfAudioBytes reads.
        ASSERT_GE(stream.size(), vtest::kAsfPacketsAt);
        // The tolerance of 8 bytes is four 16-bit samples, room for rounding in the rate
        // conversion.
        EXPECT_NEAR(static_cast<double>(vtest::AsfAudioBytes(stream)), c.expectedBytes, 8) << c.encoding << " " << c.rate;
        EXPECT_EQ(writer->OutputBytes(), stream.size());
    }
}

TEST(AsfWriter, FileFormIsFinished)
{
    const std::string dir = vtest::ScratchDir("asf_writer");
    std::unique_ptr<CWriterBase> bad(CreateWriter(VT_CONTAINER_ASF_FILE));
    // The temporary path string lives until the end of this whole expression, so its c_str() stays
    // valid during Open.
    EXPECT_NE(bad->Open(WriterTarget{(dir + "/no/such/dir/x.asf").c_str(), nullptr, nullptr}, 1), 0);

    const std::string path = dir + "/out.asf";
    std::unique_ptr<CWriterBase> writer(CreateWriter(VT_CONTAINER_ASF_FILE));
    ASSERT_EQ(writer->GetType(), 7u);
    ASSERT_EQ(writer->Open(WriterTarget{path.c_str(), nullptr, nullptr}, 1), 0);
    uint32_t capacity = 0x100000;
    const Bytes key = {0, 0, 0, 1, 0x65, 1, 2, 3};
    WriterFrameParams video{25, 352, 288, 4, 0, 0, 0, WRITER_KEY_VIDEO};
    WriterFrameParams other{0, 0, 0, 4, 0, 0, 0, WRITER_VIDEO};
    writer->InputFrame(nullptr, &capacity, key.data(), 8, &video);
    // With the key frame before them, these make 31 frames, matched by the 31 data packets
    // expected below.
    for (int i = 0; i < 30; ++i)
        writer->InputFrame(nullptr, &capacity, key.data(), 8, &other);
    writer->Finish();
    Bytes file;
    ASSERT_TRUE(vtest::ReadFile(path, &file));
    EXPECT_EQ(file.size(), writer->OutputBytes()) << "the header rewrite does not count twice";
    // 30 bytes of header object come first, and the file properties follow with the size at offset
    // 40 and the packet count at 56. Both totals are known only once the last frame is in.
    EXPECT_EQ(vtest::ReadLE(file, 30 + 40, 4), file.size()) << "File Size";
    EXPECT_EQ(vtest::ReadLE(file, 30 + 56, 4), 31u) << "Data Packets Count";
}

}  // namespace
