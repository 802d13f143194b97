/*
 * Drives the PCM transcoder through its states, input encodings, refusals and the splitting of
 * large frames. The fixture calls Init; a test then sets the rates with Configure and passes
 * frames to Convert. The length argument works both ways: it carries the room in the output on the
 * way in and the bytes written on the way out, and is 0 after a refusal. The table of encodings
 * uses a new transcoder per row, so no row depends on an earlier one.
 */
#include "writers/pcm_transcoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

FrameInfo Audio(uint32_t encoding, const Bytes& payload, uint32_t rate, uint32_t channels = 1, uint32_t bits = 16)
{
    FrameInfo f{};
    f.type = FRAME_TYPE_AUDIO;
    f.encoding = encoding;
    // FrameInfo only points at the payload, so the Bytes passed in must live until the last
    // Convert call that uses the frame.
    f.payload = payload.data();
    f.payloadLength = static_cast<uint32_t>(payload.size());
    f.sampleRate = rate;
    f.channels = channels;
    f.bitsPerSample = bits;
    return f;
}

class PcmTranscoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(transcoder.Init(), 0); }
    int32_t Convert(const FrameInfo& frame, uint32_t* length)
    {
        *length = static_cast<uint32_t>(out.size());
        return transcoder.Convert(&frame, out.data(), length);
    }
    CPcmTranscoder transcoder;
    Bytes out = Bytes(1 << 20);
};

TEST_F(PcmTranscoderTest, StateMachine)
{
    // SetUp has already called Init, so this second call is refused.
    EXPECT_EQ(transcoder.Init(), -1);
    EXPECT_EQ(transcoder.Shutdown(), 0);
    EXPECT_EQ(transcoder.Shutdown(), -1);
    EXPECT_EQ(transcoder.Configure(8000, 16000, 16, 1), -1);
    const Bytes payload(10, 0xD5);
    uint32_t length = 0;
    EXPECT_EQ(Convert(Audio(ENC_G711_ALAW, payload, 8000), &length), -1);
    EXPECT_EQ(length, 0u);
}

TEST_F(PcmTranscoderTest, EncodingsAndRates)
{
    struct Case {
        uint32_t encoding;
        Bytes payload;
        uint32_t inRate;
        uint32_t outRate;
        uint32_t channels;
        uint32_t expectedBytes;
        int16_t firstSample;
    };
    // A-law 0xD5 decodes to 8 and mu-law 0x7F to 0. 0x2710 is 10000, and a stereo pair is summed
    // to 20000. Unsigned 8-bit 0x00 becomes (0 - 128) * 256 = -32768.
    const Case cases[] = {
        {ENC_G711_ALAW, Bytes(160, 0xD5), 8000, 8000, 1, 320, 8},
        {ENC_G711_ULAW, Bytes(160, 0x7F), 8000, 16000, 1, 640, 0},  // interpolated from silence
        {ENC_PCM16, Bytes{0x10, 0x27, 0x10, 0x27, 0x10, 0x27, 0x10, 0x27}, 16000, 16000, 2, 4, 20000},
        {ENC_PCM8, Bytes{0x00, 0xFF, 0x80}, 11025, 11025, 1, 6, -32768},
    };
    for (const Case& c : cases) {
        CPcmTranscoder t;
        ASSERT_EQ(t.Init(), 0);
        ASSERT_EQ(t.Configure(c.inRate, c.outRate, 16, 1), 0);
        // The frame states 16 bits in every row, the PCM8 one too, where three bytes must still
        // give three samples: the encoding decides the width.
        FrameInfo frame = Audio(c.encoding, c.payload, c.inRate, c.channels);
        uint32_t length = static_cast<uint32_t>(out.size());
        ASSERT_EQ(t.Convert(&frame, out.data(), &length), 0) << c.encoding;
        EXPECT_EQ(length, c.expectedBytes) << c.encoding;
        EXPECT_EQ(static_cast<int16_t>(out[0] | (out[1] << 8)), c.firstSample) << c.encoding;
    }
}

TEST_F(PcmTranscoderTest, FramesThatYieldNothing)
{
    ASSERT_EQ(transcoder.Configure(8000, 16000, 16, 1), 0);
    const Bytes payload(100, 1);
    uint32_t length = 0;
    EXPECT_EQ(Convert(Audio(ENC_AAC, payload, 8000), &length), -1);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Convert(Audio(ENC_MPEG_AUDIO, payload, 48000), &length), -1) << "MPEG audio is not decoded";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Convert(Audio(ENC_G711_ALAW, payload, 0), &length), -1) << "no sample rate";
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Convert(Audio(ENC_G711_ALAW, payload, 1), &length), -1) << "1 Hz would become hours of samples";
    EXPECT_EQ(length, 0u);
    // The first PCM frame must not make later G.711 frames pass through raw.
    EXPECT_EQ(Convert(Audio(ENC_PCM16, payload, 8000), &length), 0);
    const Bytes alaw(100, 0xD5);
    ASSERT_EQ(transcoder.Configure(8000, 8000, 16, 1), 0);
    EXPECT_EQ(Convert(Audio(ENC_G711_ALAW, alaw, 8000), &length), 0);
    // Decoding doubles 100 bytes to 200; a raw pass-through would leave 100. out[198] is the low
    // byte of the last sample, 8 for 0xD5.
    EXPECT_EQ(length, 200u);
    EXPECT_EQ(out[198], 8);
}

TEST_F(PcmTranscoderTest, PiecesKeepWithinTheOutput)
{
    ASSERT_EQ(transcoder.Configure(8000, 16000, 16, 1), 0);
    const Bytes big(CPcmTranscoder::kSampleBufferSize, 0x55);  // 1 MiB of A-law: 4 MiB at 16 kHz
    FrameInfo frame = Audio(ENC_G711_ALAW, big, 8000);
    uint32_t length = 0;
    EXPECT_EQ(Convert(frame, &length), -1) << "too large for one call";
    const uint32_t piece = transcoder.MaxPieceLength(&frame, static_cast<uint32_t>(out.size()));
    // A piece of 0 would keep the loop below from ever advancing.
    ASSERT_GT(piece, 0u);
    uint64_t total = 0;
    for (uint32_t offset = 0; offset < big.size(); offset += piece) {
        FrameInfo part = frame;
        part.payload = big.data() + offset;
        part.payloadLength = std::min<uint32_t>(piece, static_cast<uint32_t>(big.size()) - offset);
        ASSERT_EQ(Convert(part, &length), 0);
        EXPECT_LE(length, out.size());
        total += length;
    }
    // Each A-law byte becomes two 16-bit samples at the doubled rate, so 4 bytes; the exact total
    // shows that nothing is lost where pieces meet.
    EXPECT_EQ(total, 4u * big.size());
}

}  // namespace
