/*
 * Drives the AacEnc functions through create, open, encode, flush and close, and checks their
 * return codes and the ADTS bytes they write. The fixture keeps one context and one growing output
 * buffer: Encode and Flush append to the buffer, and TearDown closes a context that is still set.
 * Tests then split the buffer into frames and, where the sound matters, decode it and compare
 * levels. A flush ends the stream, so an encode after it is refused.
 */
#include "writers/aac_encoder.h"

#include <gtest/gtest.h>

#include "aac_test_util.h"

using namespace aactest;

namespace {

class AacEncoderTest : public ::testing::Test {
protected:
    // Overwrites m_context, so a test that calls this again must close the earlier context first.
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    void Open(uint32_t sampleRate, uint32_t channels, int32_t expected = 0)
    {
        ASSERT_EQ(AacEncCreate(&m_context), 0);
        AacEncoderConfig config{sampleRate, channels, 2 * sampleRate * channels};
        ASSERT_EQ(AacEncOpen(&config, m_context), expected);
    }
    void TearDown() override
    {
        // Null when a test opened nothing, or closed the context itself and cleared the pointer.
        if (m_context) {
            EXPECT_EQ(AacEncClose(m_context), 0);
        }
    }
    int32_t Encode(Bytes pcm, int32_t channels, int32_t blockAlign, uint32_t* produced)
    {
        PcmBlock block{pcm.data(), 8000, static_cast<uint32_t>(pcm.size()), 16, blockAlign, channels};
        size_t start = m_out.size();
        // Makes room for 1 MiB behind the bytes already gathered, then shrinks to what was
        // produced. Callers set *produced to 0 beforehand, so the shrink is right even if a
        // refused call leaves it untouched.
        m_out.resize(start + (1u << 20));
        int32_t result = AacEncEncode(m_context, &block, m_out.data() + start, 1u << 20, produced);
        m_out.resize(start + *produced);
        return result;
    }
    void Flush()
    {
        size_t start = m_out.size();
        m_out.resize(start + 65536);
        uint32_t produced = 0;
        EXPECT_EQ(AacEncFlush(m_context, m_out.data() + start, 65536, &produced), 0);
        m_out.resize(start + produced);
    }

    AacEncoderContext* m_context = nullptr;
    Bytes m_out;
};

}  // namespace

TEST_F(AacEncoderTest, RefusedArguments)
{
    EXPECT_EQ(AacEncCreate(nullptr), -2);
    EXPECT_EQ(AacEncDelay(nullptr), 0u);
    EXPECT_EQ(AacEncSamplesTaken(nullptr), 0u);
    Open(8000, 1);
    AacEncoderConfig config{8000, 1, 16000};
    EXPECT_EQ(AacEncOpen(nullptr, m_context), -2);
    EXPECT_EQ(AacEncOpen(&config, nullptr), -2);
    EXPECT_EQ(AacEncOpen(&config, m_context), -1);  // already open
    Bytes pcm(640, 0);
    uint8_t out[16];
    uint32_t length = 99;
    struct Case {
        const char* name;
        PcmBlock block;
        int32_t expected;
    };
    // The rows with another channel count keep two bytes per channel in the block align (4 for
    // two, 14 for seven), so the count itself is what gets refused. A length of 639 ends in half a
    // sample, and an align of 1 is less than one 16-bit sample.
    const Case cases[] = {
        {"null data", {nullptr, 8000, 640, 16, 2, 1}, -2},
        {"empty", {pcm.data(), 8000, 0, 16, 2, 1}, -3},
        {"odd length", {pcm.data(), 8000, 639, 16, 2, 1}, -3},
        {"other channel count", {pcm.data(), 8000, 640, 16, 4, 2}, -8},
        {"seven channels", {pcm.data(), 8000, 640, 16, 14, 7}, -8},
        {"block align 0", {pcm.data(), 8000, 640, 16, 0, 1}, -7},
        {"block align below the channels", {pcm.data(), 8000, 640, 16, 1, 1}, -7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AacEncEncode(m_context, &c.block, out, sizeof out, &length), c.expected) << c.name;
    // Valid in itself, so each refusal below comes from the single null argument.
    PcmBlock good{pcm.data(), 8000, 640, 16, 2, 1};
    EXPECT_EQ(AacEncEncode(nullptr, &good, out, sizeof out, &length), -2);
    EXPECT_EQ(AacEncEncode(m_context, nullptr, out, sizeof out, &length), -2);
    EXPECT_EQ(AacEncEncode(m_context, &good, nullptr, sizeof out, &length), -2);
    EXPECT_EQ(AacEncClose(nullptr), -2);
}

TEST_F(AacEncoderTest, RefusedConfigurations)
{
    struct Case {
        uint32_t sampleRate;
        uint32_t channels;
        int32_t expected;
    };
    // Zero channels and seven channels are refused with different codes.
    const Case cases[] = {{8000, 0, -8}, {12345, 1, -6}, {8000, 7, -6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        Open(c.sampleRate, c.channels, c.expected);
        // A refused context takes no samples.
        Bytes pcm(2048 * 2, 0);
        uint32_t produced = 0;
        // 4096 bytes are 2048 mono samples, enough for two AAC frames, so the refusal is not a
        // matter of too little input.
        EXPECT_EQ(Encode(pcm, 1, 2, &produced), -8);
        EXPECT_EQ(AacEncClose(m_context), 0);
        // Open makes a new context on the next pass, and TearDown would close this one a second
        // time if the pointer stayed set.
        m_context = nullptr;
    }
}

TEST_F(AacEncoderTest, GathersWholeFramesAndDrainsAtTheEnd)
{
    Open(8000, 1);
    Bytes pcm = Sine16(8000, 1, 16000);  // two seconds
    int calls = 0;
    int silentCalls = 0;
    // 32000 bytes divide into exactly 50 pieces of 640, so the last piece does not run past the
    // end.
    for (size_t pos = 0; pos < pcm.size(); pos += 640) {  // 40 ms frames, as A-law frames decode
        Bytes piece(pcm.begin() + static_cast<long>(pos), pcm.begin() + static_cast<long>(pos + 640));
        uint32_t produced = 0;
        ASSERT_EQ(Encode(piece, 1, 2, &produced), 0);
        ++calls;
        silentCalls += produced == 0;
    }
    // An encoder frame every 3.2 frames: most calls produce nothing.
    EXPECT_EQ(calls, 50);
    // 16000 / 1024 is 15.6, so at most 16 of the 50 calls should give output, which leaves 34.
    EXPECT_GE(silentCalls, 34);
    bool ok = false;
    // Counted before the flush, to show below that the flush itself brings out frames.
    size_t beforeFlush = SplitAdts(m_out, &ok).size();
    ASSERT_TRUE(ok);
    Flush();
    std::vector<AdtsInfo> frames = SplitAdts(m_out, &ok);
    ASSERT_TRUE(ok);
    EXPECT_GT(frames.size(), beforeFlush);
    // 16000 samples need 16 frames; the encoder's delay adds one.
    EXPECT_GE(frames.size(), 16u);
    // What the MP4 edit list leaves out: the priming at the start, the
    // padding after the 16000 samples taken in.
    EXPECT_EQ(AacEncDelay(m_context), 1024u);
    EXPECT_EQ(AacEncSamplesTaken(m_context), 16000u);
    // The sum is 17024: 16 frames hold only 16384 samples, so at least 17 are needed.
    EXPECT_GE(frames.size() * 1024, 16000u + AacEncDelay(m_context));
    for (const AdtsInfo& frame : frames) {
        EXPECT_EQ(frame.profile, 1u);  // Low Complexity
        EXPECT_EQ(frame.frequencyIndex, 11u);
        EXPECT_EQ(frame.channels, 1u);
    }
    std::vector<int16_t> decoded;
    ASSERT_TRUE(DecodeAdts(m_out, "mono8000", &decoded));
    EXPECT_GE(decoded.size(), 16000u);
    // The first 2048 samples are left out because they hold the encoder's priming and the onset of
    // the tone. A sine of amplitude 12000 has an RMS of about 8485, so the bound is about 5940.
    EXPECT_GT(Rms(decoded, 2048), 12000 / std::sqrt(2.0) * 0.7);
    uint32_t produced = 0;
    EXPECT_EQ(Encode(Bytes(640, 0), 1, 2, &produced), -8);  // drained: nothing more taken
}

TEST_F(AacEncoderTest, StereoTakesTheFirstSamplesOfEachFrame)
{
    Open(16000, 2);
    // Frames of 6 bytes: two samples and one to skip.
    Bytes stereo = Sine16(16000, 2, 4096);
    Bytes padded;
    // Each 4-byte stereo pair is followed by two filler bytes, which read as the 16-bit sample
    // 32639 if they are not skipped.
    for (size_t i = 0; i < stereo.size(); i += 4) {
        padded.insert(padded.end(), stereo.begin() + static_cast<long>(i), stereo.begin() + static_cast<long>(i + 4));
        padded.push_back(0x7F);
        padded.push_back(0x7F);
    }
    uint32_t produced = 0;
    ASSERT_EQ(Encode(padded, 2, 6, &produced), 0);
    Flush();
    bool ok = false;
    std::vector<AdtsInfo> frames = SplitAdts(m_out, &ok);
    ASSERT_TRUE(ok);
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0].channels, 2u);
    EXPECT_EQ(frames[0].frequencyIndex, 8u);
    std::vector<int16_t> decoded;
    // Decoding mixes down to mono. Both channels carry the same tone, so the mix keeps its level.
    ASSERT_TRUE(DecodeAdts(m_out, "stereo16000", &decoded));
    // The skipped samples would add a large constant; the tone alone has this level.
    EXPECT_NEAR(Rms(decoded, 2048), 12000 / std::sqrt(2.0), 2500);
}

TEST_F(AacEncoderTest, OutputThatDoesNotFitIsReported)
{
    Open(8000, 1);
    // 8192 samples make eight frames, while the 8 bytes of room barely exceed one 7-byte ADTS
    // header.
    Bytes pcm = Sine16(8000, 1, 8192);
    PcmBlock block{pcm.data(), 8000, static_cast<uint32_t>(pcm.size()), 16, 2, 1};
    uint8_t small[8];
    uint32_t produced = 99;
    EXPECT_EQ(AacEncEncode(m_context, &block, small, sizeof small, &produced), -5);
    // The starting 99 shows that the failed call resets the count, so a caller does not read stale
    // bytes as output.
    EXPECT_EQ(produced, 0u);
}
