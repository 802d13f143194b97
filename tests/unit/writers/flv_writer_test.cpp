/*
 * Feeds video and audio frames to FLV writers made by CreateWriter and reads the result back as
 * FLV tags. The fixture collects the stream form's output in memory through a callback, starting
 * with a key frame, and its tests compare the audio tags' flag byte and samples with what
 * resampling to 16-bit mono should give. The file form is tested separately, on disk.
 */
#include "writers/flv_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/container_readers.h"
#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parameter sets 0x67 and 0x68, then the key slice 0x65. The start codes differ on purpose of
// coverage: the slice has three bytes before it, the others four.
const Bytes kKeyUnit = {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x1E, 0x11, 0, 0, 0, 1, 0x68, 0xEE, 0x3C,
                        0x80, 0, 0, 1,    0x65, 0x88, 0x84, 0x21};

struct AudioTag {
    // The first byte of the tag's data. 0x36 reads as format 3 (little-endian PCM), rate index 1
    // (11025 Hz), 16-bit, mono; only the rate bits differ in 0x32, 0x3A and 0x3E.
    uint8_t flags;
    Bytes samples;
};

// Parses the whole stream from its start on each call, so the result holds the tags of earlier
// inputs too. Type 8 is audio. On a tag without data, at(0) throws before begin() + 1 is formed.
std::vector<AudioTag> AudioTags(const Bytes& flv)
{
    std::vector<AudioTag> tags;
    for (const vtest::FlvTag& tag : vtest::ParseFlvTags(flv)) {
        if (tag.type == 8) {
            const Bytes data = vtest::FlvTagData(flv, tag);
            tags.push_back({data.at(0), Bytes(data.begin() + 1, data.end())});
        }
    }
    return tags;
}

WriterFrameParams KeyParams()
{
    WriterFrameParams p{};
    p.kind = WRITER_KEY_VIDEO;
    p.encoding = 4;
    p.frameRate = 25;
    p.width = 352;
    p.height = 288;
    return p;
}

WriterFrameParams AudioParams(uint32_t encoding, uint32_t rate, uint32_t bits, uint32_t channels = 1)
{
    WriterFrameParams p{};
    p.kind = WRITER_AUDIO;
    p.encoding = encoding;
    p.sampleRate = rate;
    p.bitsPerSample = bits;
    p.channels = channels;
    return p;
}

class FlvWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writer.reset(CreateWriter(VT_CONTAINER_FLV_STREAM));
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->GetType(), 9u);
        ASSERT_EQ(writer->Open(WriterTarget{nullptr, vtest::CollectOutput, &stream}, 0), 0);
        Input(kKeyUnit, KeyParams());
    }
    // The output buffer is null because the bytes arrive through the callback given to Open. A
    // mismatch is recorded without ending the test.
    void Input(const Bytes& payload, const WriterFrameParams& params, int32_t expected = WRITER_FRAME_TAKEN)
    {
        uint32_t capacity = 0x100000;
        EXPECT_EQ(writer->InputFrame(nullptr, &capacity, payload.data(), static_cast<uint32_t>(payload.size()),
                                     &params),
                  expected);
    }
    std::unique_ptr<CWriterBase> writer;
    Bytes stream;
};

TEST_F(FlvWriterTest, AudioRatesAndLabels)
{
    struct Case {
        uint32_t encoding;
        uint32_t rate;
        uint32_t bits;
        uint32_t inputBytes;
        uint8_t flags;
        uint32_t outputSamples;
    };
    // Input rates go up to the next FLV rate, and 48000, above them all, comes down to 44100. The
    // sample count scales alike: 800 A-law bytes give 800 * 11025 / 8000 = 1102.5, so 1102 and
    // 1103 both fit the tolerance. The stated bit depth does not matter for G.711, which has one
    // byte per sample.
    const Case cases[] = {
        {ENC_G711_ALAW, 8000, 16, 800, 0x36, 1103},   // 11025 Hz
        {ENC_G711_ULAW, 8000, 0, 800, 0x36, 1102},    // no bit depth stated
        {ENC_PCM16, 16000, 16, 3200, 0x3A, 2205},     // 22050 Hz
        {ENC_PCM16, 48000, 16, 9600, 0x3E, 4410},     // 44100 Hz
        {ENC_G711_ALAW, 5000, 8, 500, 0x32, 551},     // 5512 Hz
        {ENC_PCM8, 11025, 8, 1102, 0x36, 1102},       // 8-bit becomes 16-bit
    };
    for (const Case& c : cases) {
        // The stream grows from case to case, so each case is judged by the one tag it adds.
        const size_t before = AudioTags(stream).size();
        Input(Bytes(c.inputBytes, c.encoding == ENC_PCM8 ? 0x80 : 0x55), AudioParams(c.encoding, c.rate, c.bits));
        const std::vector<AudioTag> tags = AudioTags(stream);
        ASSERT_EQ(tags.size(), before + 1) << c.rate;
        EXPECT_EQ(tags.back().flags, c.flags) << c.rate;
        EXPECT_NEAR(tags.back().samples.size() / 2.0, c.outputSamples, 2) << c.rate;
    }
    // 8-bit silence (0x80) is 16-bit silence, not a DC offset.
    const std::vector<AudioTag> tags = AudioTags(stream);
    // This reads the last case's tag, so the PCM8 case must stay at the end of the table.
    for (uint8_t b : tags.back().samples)
        EXPECT_EQ(b, 0);
}

TEST_F(FlvWriterTest, StereoMixesDownAndRateZeroIsDropped)
{
    const Bytes stereo = {0x30, 0x75, 0x10, 0x27, 0x20, 0x4E, 0x20, 0x4E};  // (30000, 10000), (20000, 20000)
    Input(stereo, AudioParams(ENC_PCM16, 11025, 16, 2));
    std::vector<AudioTag> tags = AudioTags(stream);
    ASSERT_EQ(tags.size(), 1u);
    // Channels are added and clipped, not averaged: 30000 + 10000 = 40000 is held at 32767
    // (0x7FFF), where a mean would give 20000. The input is already at 11025 Hz, so no resampling
    // alters the values.
    EXPECT_EQ(tags[0].samples, (Bytes{0xFF, 0x7F, 0xFF, 0x7F}));
    // Without a rate the audio cannot be placed: it is not carried, and says so.
    Input(Bytes(800, 0x55), AudioParams(ENC_G711_ALAW, 0, 16), WRITER_FRAME_NOT_CARRIED);
    // What the table refuses the writer refuses too, with the table's reason.
    Input(Bytes(800, 0x55), AudioParams(ENC_AAC, 8000, 16), RefusalOf(*OutputFormatOfContainer(VT_CONTAINER_FLV_STREAM),
                                                                       false, ENC_AAC)
                                                                 ? WRITER_FRAME_NOT_CARRIED
                                                                 : WRITER_FRAME_TAKEN);
    EXPECT_EQ(AudioTags(stream).size(), 1u);
}

TEST_F(FlvWriterTest, LargeAudioFrameIsMuxedInPieces)
{
    // 600 000 A-law bytes at 8 kHz become about 1.65 MB at 11025 Hz: more than one audio buffer.
    Input(Bytes(600000, 0xD5), AudioParams(ENC_G711_ALAW, 8000, 8));
    const std::vector<AudioTag> tags = AudioTags(stream);
    ASSERT_GT(tags.size(), 1u);
    size_t samples = 0;
    for (const AudioTag& t : tags) {
        EXPECT_LE(t.samples.size(), CPcmWriter::kAudioOutSize);
        samples += t.samples.size() / 2;
    }
    // The pieces together must hold 826875 samples, so none may be lost or repeated where one
    // piece ends and the next begins.
    EXPECT_NEAR(samples, 600000.0 * 11025 / 8000, 4);
    EXPECT_EQ(writer->OutputBytes(), stream.size());
}

TEST(FlvWriterFile, WritesAndFinishesTheFile)
{
    const std::string dir = vtest::ScratchDir("flv_writer");
    std::unique_ptr<CWriterBase> bad(CreateWriter(VT_CONTAINER_FLV_FILE));
    // The writer does not create missing folders, so Open has to report the failure. The temporary
    // path string lives until the call returns.
    EXPECT_NE(bad->Open(WriterTarget{(dir + "/missing/dir/out.flv").c_str(), nullptr, nullptr}, 1), 0);

    const std::string path = dir + "/out.flv";
    std::unique_ptr<CWriterBase> writer(CreateWriter(VT_CONTAINER_FLV_FILE));
    ASSERT_EQ(writer->Open(WriterTarget{path.c_str(), nullptr, nullptr}, 1), 0);
    uint32_t capacity = 0x100000;
    const WriterFrameParams key = KeyParams();
    const WriterFrameParams audio = AudioParams(ENC_G711_ALAW, 8000, 16);
    const Bytes alaw(320, 0xD5);
    writer->InputFrame(nullptr, &capacity, kKeyUnit.data(), static_cast<uint32_t>(kKeyUnit.size()), &key);
    writer->InputFrame(nullptr, &capacity, alaw.data(), 320, &audio);
    writer->Finish();
    Bytes file;
    ASSERT_TRUE(vtest::ReadFile(path, &file));
    // The FLV header takes 9 bytes and the first previous-tag size 4, so anything beyond 13 is
    // tags.
    ASSERT_GT(file.size(), 13u);
    // Flag 1 stands for video and 4 for audio, hence 5.
    EXPECT_EQ(file[4], 5) << "head rewritten with the audio flag";
    EXPECT_EQ(AudioTags(file).size(), 1u);
    EXPECT_EQ(writer->OutputBytes(), file.size());
    // Destroying a finished writer must add nothing to the file, which is read again to compare.
    writer.reset();
    Bytes again;
    ASSERT_TRUE(vtest::ReadFile(path, &again));
    EXPECT_EQ(again, file);
}

}  // namespace
