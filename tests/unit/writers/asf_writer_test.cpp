#include "writers/asf_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

void VT_CALL Collect(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), data, data + length);
}

// Payload bytes of the audio packets (stream byte 0x82) after the 818-byte header.
size_t AudioBytes(const Bytes& asf)
{
    size_t total = 0;
    for (size_t at = 818; at + 2076 <= asf.size(); at += 2076) {
        if (asf[at + 13] == 0x82)
            total += 2048 - (asf[at + 5] | (asf[at + 6] << 8));
    }
    return total;
}

uint32_t Read32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(AsfWriter, AudioIsDeliveredAt16kHzMono)
{
    struct Case {
        uint32_t encoding;
        uint32_t rate;
        uint32_t bits;
        uint32_t channels;
        uint32_t inputBytes;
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
        ASSERT_EQ(writer->Open(WriterTarget{nullptr, Collect, &stream}, 0), 0);
        uint32_t capacity = 0x100000;
        const Bytes key = {0, 0, 0, 1, 0x65, 1, 2, 3};
        WriterFrameParams video{25, 352, 288, 4, 0, 0, 0, WRITER_KEY_VIDEO};
        WriterFrameParams audio{0, 0, 0, c.encoding, c.rate, c.bits, c.channels, WRITER_AUDIO};
        const Bytes payload(c.inputBytes, 0x55);
        writer->InputFrame(nullptr, &capacity, key.data(), 8, &video);
        writer->InputFrame(nullptr, &capacity, payload.data(), c.inputBytes, &audio);
        writer->Finish();
        ASSERT_GE(stream.size(), 818u);
        EXPECT_NEAR(static_cast<double>(AudioBytes(stream)), c.expectedBytes, 8) << c.encoding << " " << c.rate;
        EXPECT_EQ(writer->OutputBytes(), stream.size());
    }
}

TEST(AsfWriter, FileFormIsFinished)
{
    const std::string dir = vtest::ScratchDir("asf_writer");
    std::unique_ptr<CWriterBase> bad(CreateWriter(VT_CONTAINER_ASF_FILE));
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
    for (int i = 0; i < 30; ++i)
        writer->InputFrame(nullptr, &capacity, key.data(), 8, &other);
    writer->Finish();
    Bytes file;
    ASSERT_TRUE(vtest::ReadFile(path, &file));
    EXPECT_EQ(file.size(), writer->OutputBytes()) << "the header rewrite does not count twice";
    EXPECT_EQ(Read32(file, 30 + 40), file.size()) << "File Size";
    EXPECT_EQ(Read32(file, 30 + 56), 31u) << "Data Packets Count";
}

}  // namespace
