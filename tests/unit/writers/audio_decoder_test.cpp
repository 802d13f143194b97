/*
 * Checks how G.711 and PCM payloads become 16-bit little-endian samples along three routes: the
 * table functions AlawToLinear and UlawToLinear, the decoder classes, and DecodeToPcm16. Payloads
 * are wrapped in a FrameInfo, decoded into a buffer the test has sized beforehand, and read back
 * sample by sample. The routes report success differently: CG711Decoder returns 1, CPcmDecoder
 * returns 0, and DecodeToPcm16 returns the bytes written, with 0 for an encoding it does not
 * decode.
 */
#include "writers/audio_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The index counts samples, not bytes, and nothing checks it against the size. The cast restores
// the sign: bytes 0x00, 0x80 join to 0x8000 and come back as -32768.
int16_t SampleAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return static_cast<int16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

// The frame only points at the payload, so the vector must outlive it; a temporary would leave the
// pointer dangling. Fields not set here are zero, bitsPerSample among them.
FrameInfo AudioFrame(uint32_t encoding, const std::vector<uint8_t>& payload)
{
    FrameInfo frame{};
    frame.type = FRAME_TYPE_AUDIO;
    frame.encoding = encoding;
    frame.payload = payload.data();
    frame.payloadLength = static_cast<uint32_t>(payload.size());
    return frame;
}

struct TableCase {
    uint32_t encoding;
    uint8_t code;
    int16_t expected;
};

TEST(AudioDecoder, ExpansionTableValues)
{
    // In A-law, 0xD5 XOR 0x55 is 0x80: positive, segment 0, step 0, which expands to 8. In µ-law,
    // 0x00 inverts to 0xFF: negative, segment 7, step 15, so (15 * 8 + 132) * 128 - 132 = 32124
    // with a minus sign.
    const TableCase cases[] = {
        {ENC_G711_ALAW, 0xD5, 8},
        {ENC_G711_ALAW, 0x55, -8},
        {ENC_G711_ALAW, 0xAA, 32256},
        {ENC_G711_ALAW, 0x2A, -32256},
        {ENC_G711_ULAW, 0x00, -32124},
        {ENC_G711_ULAW, 0x80, 32124},
        {ENC_G711_ULAW, 0x7F, -2},  // zero by the rule, kept negative
        {ENC_G711_ULAW, 0xFF, 2},
        {ENC_G711_ULAW, 0x7E, -8},
    };
    for (const TableCase& c : cases) {
        const std::vector<uint8_t> payload{c.code};
        int16_t direct = 0;
        uint32_t length = 0;
        if (c.encoding == ENC_G711_ALAW) {
            EXPECT_EQ(AlawToLinear(&c.code, &direct, 1, &length), 1);
        } else {
            EXPECT_EQ(UlawToLinear(&c.code, &direct, 1, &length), 1);
        }
        // The call takes a count of codes but reports bytes, so one code gives 2.
        EXPECT_EQ(length, 2u);
        EXPECT_EQ(direct, c.expected) << "code " << int(c.code);

        FrameInfo frame = AudioFrame(c.encoding, payload);
        std::vector<uint8_t> out(2);
        CG711Decoder decoder;
        // Cleared so that the 2 left by the table function cannot satisfy the next check.
        length = 0;
        EXPECT_EQ(decoder.Decode(&frame, out.data(), &length), 1);
        EXPECT_EQ(length, 2u);
        EXPECT_EQ(SampleAt(out, 0), c.expected);
        EXPECT_EQ(DecodeToPcm16(&frame, out.data()), 2u);
        EXPECT_EQ(SampleAt(out, 0), c.expected);
    }
}

// Feeding the codes in rising order makes the array index equal to the code. Bit 7 is the sign in
// both laws, so i and i | 0x80 must be exact opposites. Only µ-law is checked for order: the
// smallest positive A-law value sits at 0xD5, in the middle of its half.
TEST(AudioDecoder, TablesAreMonotonicAndAntisymmetric)
{
    std::vector<int16_t> alaw(256), ulaw(256);
    std::vector<uint8_t> codes(256);
    for (uint32_t i = 0; i < 256; ++i) {
        codes[i] = static_cast<uint8_t>(i);
    }
    uint32_t length = 0;
    AlawToLinear(codes.data(), alaw.data(), 256, &length);
    EXPECT_EQ(length, 512u);
    UlawToLinear(codes.data(), ulaw.data(), 256, &length);
    for (uint32_t i = 0; i < 128; ++i) {
        EXPECT_EQ(alaw[i], -alaw[i | 0x80]) << i;
        EXPECT_EQ(ulaw[i], -ulaw[i | 0x80]) << i;
    }
    // µ-law codes 0x80..0xFF run from the largest positive value down to the smallest.
    for (uint32_t i = 0x81; i < 0x100; ++i) {
        EXPECT_LT(ulaw[i], ulaw[i - 1]) << i;
    }
}

TEST(AudioDecoder, G711DecoderRefusesOtherEncodings)
{
    const std::vector<uint8_t> payload{1, 2, 3, 4};
    FrameInfo frame = AudioFrame(ENC_PCM16, payload);
    std::vector<uint8_t> out(8);
    // An arbitrary non-zero value, which shows that a refusal leaves the caller's length
    // untouched.
    uint32_t length = 77;
    CG711Decoder decoder;
    EXPECT_EQ(decoder.Decode(&frame, out.data(), &length), -1);
    EXPECT_EQ(length, 77u);
}

TEST(AudioDecoder, PcmDecoderCopies)
{
    const std::vector<uint8_t> payload{0x10, 0x20, 0x30, 0x40};
    FrameInfo frame = AudioFrame(ENC_PCM16, payload);
    std::vector<uint8_t> out(4);
    uint32_t length = 0;
    CPcmDecoder decoder;
    EXPECT_EQ(decoder.Decode(&frame, out.data(), &length), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(out, payload);
}

// 24-bit little-endian samples keep their top 16 bits; other bit depths are
// taken for 16 bits, 32 too, which AVI states for 16-bit stereo.
TEST(AudioDecoder, WidePcmKeepsItsTopSixteenBits)
{
    struct Case {
        uint32_t bits;
        std::vector<uint8_t> payload;
        std::vector<int16_t> expected;
    } cases[] = {
        {24, {0x11, 0x34, 0x12, 0xFF, 0xFF, 0x80, 0x01}, {0x1234, -32513}},  // a stray last byte is left out
        {32, {0x34, 0x12, 0xCD, 0xAB}, {0x1234, -21555}},
        {16, {0x34, 0x12, 0xCD, 0xAB}, {0x1234, -21555}},
        {12, {0x34, 0x12}, {0x1234}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        FrameInfo frame = AudioFrame(ENC_PCM16, c.payload);
        frame.bitsPerSample = c.bits;
        // Two output bytes for each payload byte is enough even for one-byte samples, so it covers
        // every depth here.
        std::vector<uint8_t> out(2 * c.payload.size());
        ASSERT_EQ(DecodeToPcm16(&frame, out.data()), 2 * c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(SampleAt(out, i), c.expected[i]) << i;
    }
    // These are the input bytes per sample, and 0 marks an encoding that is not PCM.
    EXPECT_EQ(PcmSampleBytes(ENC_PCM16, 24), 3u);
    EXPECT_EQ(PcmSampleBytes(ENC_PCM16, 32), 2u);
    EXPECT_EQ(PcmSampleBytes(ENC_PCM8, 8), 1u);
    EXPECT_EQ(PcmSampleBytes(ENC_AAC, 16), 0u);
}

// 8-bit PCM is unsigned with its centre at 0x80, so a sample becomes (byte - 128) * 256: 0xFF
// gives 127 * 256 = 32512, and 0x7F gives -256. The output is twice as long as the input.
TEST(AudioDecoder, EightBitPcmIsRecentred)
{
    const std::vector<uint8_t> payload{0x00, 0x80, 0xFF, 0x7F};
    FrameInfo frame = AudioFrame(ENC_PCM8, payload);
    std::vector<uint8_t> out(8);
    ASSERT_EQ(DecodeToPcm16(&frame, out.data()), 8u);
    EXPECT_EQ(SampleAt(out, 0), -32768);
    EXPECT_EQ(SampleAt(out, 1), 0);
    EXPECT_EQ(SampleAt(out, 2), 32512);
    EXPECT_EQ(SampleAt(out, 3), -256);
}

TEST(AudioDecoder, FactoryAndUnknownEncodings)
{
    for (uint32_t encoding : {ENC_G711_ALAW, ENC_G711_ULAW, ENC_PCM8, ENC_PCM16}) {
        std::unique_ptr<CAudioDecoder> decoder(CreateAudioDecoder(encoding));
        EXPECT_NE(decoder, nullptr) << encoding;
    }
    const std::vector<uint8_t> payload{1, 2};
    // The casts give the braced list one element type whatever type the constants have; the loop
    // could not deduce it from mixed types.
    for (uint32_t encoding : {uint32_t{ENC_AAC}, uint32_t{ENC_MPEG_AUDIO}, uint32_t{ENC_AUDIO8_RAW}, 0u}) {
        EXPECT_EQ(CreateAudioDecoder(encoding), nullptr) << encoding;
        FrameInfo frame = AudioFrame(encoding, payload);
        std::vector<uint8_t> out(4);
        EXPECT_EQ(DecodeToPcm16(&frame, out.data()), 0u) << encoding;
    }
}

}  // namespace
