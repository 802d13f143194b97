/*
 * Pins the mapping between the codes found in media files and the program's ENC_ numbers, in both
 * directions. Audio codes are read three ways: as a bare format tag, as a handler number and as a
 * whole wave format with its width and sub-format. Video codes are fourccs read in upper or lower
 * case. Each way has its own table, because the same number can mean different encodings: 7 is
 * G.711 as a tag but the recorder's u-law as a handler. Fourcc and WaveFormat build the inputs.
 */
#include "media/codec_tags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/frame_info.h"

namespace {

// Packs four characters with the first in the low byte, so "ABCD" becomes 0x44434241. The loop
// starts at the last character and shifts it up. Exactly four bytes are read, so zero bytes inside
// the text are kept and no terminator is needed. The cast keeps a negative char from spreading its
// sign over the upper bytes.
uint32_t Fourcc(const char* s)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(s[i]);
    return value;
}

// A WAVEFORMATEX of 18 bytes, or a WAVEFORMATEXTENSIBLE of 40 whose
// sub-format is built from subTag.
std::vector<uint8_t> WaveFormat(uint32_t tag, uint32_t bits, uint32_t subTag = 0)
{
    // A subTag of 0 selects the short form, so an extensible format without a sub-format cannot be
    // built here.
    std::vector<uint8_t> f(subTag ? 40 : 18, 0);
    f[0] = static_cast<uint8_t>(tag);
    f[1] = static_cast<uint8_t>(tag >> 8);
    f[2] = 1;
    // Only the low byte of the width is written, which is enough for widths below 256.
    f[14] = static_cast<uint8_t>(bits);
    if (subTag) {
        // The size of the part after the first 18 bytes: 40 - 18 = 22.
        f[16] = 22;
        // The tag fills the first two bytes, low byte first; the other fourteen are the same for
        // every GUID built from a tag.
        const uint8_t guid[16] = {static_cast<uint8_t>(subTag), static_cast<uint8_t>(subTag >> 8), 0, 0, 0, 0, 0x10,
                                  0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        std::memcpy(f.data() + 24, guid, 16);
    }
    return f;
}

TEST(CodecTags, FormatTagsRead)
{
    const struct {
        uint32_t tag;
        uint32_t encoding;
    } cases[] = {
        {0x0001, ENC_PCM16},
        {0x0006, ENC_G711_ALAW},
        {0x0007, ENC_G711_ULAW},  // the tag itself is G.711; only a handler of 7 keeps the recorder's number
        {0x0011, ENC_IMA_ADPCM},
        {0x0050, ENC_MPEG_AUDIO},
        {0x0055, ENC_MPEG_AUDIO},
        {0x00FF, ENC_AAC},
        {0x1610, ENC_AAC},
        {0x0002, ENC_MS_ADPCM},
        {0x0003, ENC_NONE},       // IEEE float: not read
        {0x0161, ENC_NONE},       // a tag of no row
        {0xFFFE, ENC_NONE},       // extensible without its sub-format
        {0x0000, ENC_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingOfFormatTag(c.tag), c.encoding) << std::hex << c.tag;
}

TEST(CodecTags, HandlerNumbersKeepTheirEncodings)
{
    // Handlers 7 and 85 are the tags 0x0007 and 0x0055, yet map to encodings of their own here.
    // Handler 6 maps to none although tag 0x0006 is A-law, so the two lookups cannot share one
    // table.
    const struct {
        uint32_t handler;
        uint32_t encoding;
    } cases[] = {
        {1, ENC_PCM16},          {2, ENC_MS_ADPCM},       {7, ENC_RECORDER_ULAW},  {20, ENC_G723_ADPCM},
        {64, ENC_G721_ADPCM},    {68, ENC_WAVE_TAG_0044}, {85, ENC_MP3_HANDLER},   {176, ENC_AAC},
        {384, ENC_AAC},          {16897, ENC_WAVE_TAG_4201},
        {6, ENC_NONE},           // A-law is told by the format tag only
        {0, ENC_NONE},           {3, ENC_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingOfAudioHandler(c.handler), c.encoding) << c.handler;
    // The numbers are what the design gives them.
    EXPECT_EQ(ENC_MS_ADPCM, 13u);
    // Literal numbers are compared because the table above uses the names on both sides and would
    // still pass if a constant were renumbered.
    EXPECT_EQ(ENC_RECORDER_ULAW, 10u);
    EXPECT_EQ(ENC_G723_ADPCM, 25u);
    EXPECT_EQ(ENC_G721_ADPCM, 11u);
    EXPECT_EQ(ENC_WAVE_TAG_0044, 8u);
    EXPECT_EQ(ENC_MP3_HANDLER, 85u);
    EXPECT_EQ(ENC_WAVE_TAG_4201, 15u);
}

TEST(CodecTags, TagsWrittenForEncodings)
{
    // A tag of 0 means that none is written for the encoding. Writing and reading are not mirror
    // images: tag 0x0014 is written for ENC_RECORDER_G723_ADPCM, while handler 20, the same
    // number, reads as ENC_G723_ADPCM.
    const struct {
        uint32_t encoding;
        uint16_t tag;
    } cases[] = {
        {ENC_PCM16, 0x0001},         {ENC_MS_ADPCM, 0x0002},      {ENC_RECORDER_ULAW, 0x0007},
        {ENC_RECORDER_G723_ADPCM, 0x0014}, {ENC_G721_ADPCM, 0x0040}, {ENC_WAVE_TAG_0044, 0x0044},
        {ENC_AAC, 0x0180},           {ENC_WAVE_TAG_4201, 0x4201},
        {ENC_PCM8, 0},               // the ASF writer converts it first
        {ENC_G711_ALAW, 0},          {ENC_G711_ULAW, 0},          {ENC_MPEG_AUDIO, 0},
        {ENC_G723_ADPCM, 0},         {ENC_MP3_HANDLER, 0},        {ENC_NONE, 0},   {1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveFormatTag(c.encoding), c.tag) << c.encoding;
}

TEST(CodecTags, WaveFormatsWithWidthAndSubFormat)
{
    // Kept apart because it also supplies the cut format and the one with the altered GUID.
    const std::vector<uint8_t> extensible = WaveFormat(0xFFFE, 16, 1);
    const struct {
        std::vector<uint8_t> format;
        uint32_t encoding;
        uint32_t tag;
        const char* what;
    } cases[] = {
        {WaveFormat(1, 16), ENC_PCM16, 1, "16-bit PCM"},
        {WaveFormat(1, 8), ENC_PCM8, 1, "8-bit PCM is unsigned"},
        {WaveFormat(0xFFFE, 16, 1), ENC_PCM16, 1, "extensible with a PCM sub-format"},
        {WaveFormat(0xFFFE, 8, 1), ENC_PCM8, 1, "extensible 8-bit PCM"},
        {WaveFormat(0xFFFE, 8, 6), ENC_G711_ALAW, 6, "extensible A-law"},
        {WaveFormat(0xFFFE, 32, 3), ENC_NONE, 3, "extensible float: named by its sub-format"},
        {WaveFormat(6, 8), ENC_G711_ALAW, 6, "A-law"},
        {std::vector<uint8_t>(extensible.begin(), extensible.begin() + 30), ENC_NONE, 0xFFFE,
         "extensible cut before its GUID"},
        {{}, ENC_NONE, 0, "no format at all"},
    };
    for (const auto& c : cases) {
        // The true length is passed, so the row cut to 30 bytes ends six bytes into the GUID. Its
        // two tag bytes are there, but the result stays 0xFFFE because the GUID is incomplete.
        const uint32_t length = static_cast<uint32_t>(c.format.size());
        EXPECT_EQ(EncodingOfWaveFormat(c.format.data(), length), c.encoding) << c.what;
        EXPECT_EQ(EffectiveFormatTag(c.format.data(), length), c.tag) << c.what;
    }
    // A GUID that is not built from a tag names no sub-format.
    std::vector<uint8_t> odd = extensible;
    // Byte 30 is byte 6 of the GUID, which starts at 24. The tag bytes still say 1, so only a
    // comparison of the remaining bytes can reject it.
    odd[30] ^= 1;
    EXPECT_EQ(EncodingOfWaveFormat(odd.data(), 40), ENC_NONE);
}

TEST(CodecTags, VideoFourccsInEitherCase)
{
    const struct {
        const char* fourcc;
        uint32_t encoding;
    } cases[] = {
        {"XVID", ENC_MPEG4}, {"xvid", ENC_MPEG4}, {"Xvid", ENC_MPEG4}, {"DIVX", ENC_MPEG4}, {"DX50", ENC_MPEG4},
        {"dx50", ENC_MPEG4}, {"FMP4", ENC_MPEG4}, {"MP4V", ENC_MPEG4}, {"mp4v", ENC_MPEG4}, {"M4S2", ENC_MPEG4},
        {"3IV2", ENC_MPEG4}, {"N264", ENC_MPEG4},  // recorders mean MPEG-4 Part 2 by it
        {"H264", ENC_RECORDER_H264}, {"h264", ENC_RECORDER_H264}, {"X264", ENC_RECORDER_H264},
        {"avc1", ENC_RECORDER_H264}, {"AVC1", ENC_RECORDER_H264},
        {"MJPG", ENC_RECORDER_JPEG}, {"mjpg", ENC_RECORDER_JPEG},
        {"DIV3", ENC_NONE},  // MPEG-4 of another family, not Part 2
        {"WMV3", ENC_NONE},  {"ABCD", ENC_NONE}, {"\0\0\0\0", ENC_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodingOfVideoFourcc(Fourcc(c.fourcc)), c.encoding) << c.fourcc;
}

TEST(CodecTags, VideoFourccsWritten)
{
    const struct {
        uint32_t encoding;
        const char* fourcc;
    } cases[] = {
        {ENC_MPEG4, "M4S2"}, {ENC_RECORDER_H264, "H264"}, {ENC_H264, "H264"}, {ENC_RECORDER_JPEG, "MJPG"},
        {ENC_VIDEO_11, "\0\0\0\0"}, {ENC_NONE, "\0\0\0\0"},
    };
    // Compares four bytes with memcmp, since a string comparison would stop at the first zero of
    // an empty fourcc.
    for (const auto& c : cases)
        EXPECT_EQ(std::memcmp(VideoFourcc(c.encoding), c.fourcc, 4), 0) << c.encoding;
    // What is written is read back as the same coding.
    for (uint32_t encoding : {ENC_MPEG4, ENC_RECORDER_H264, ENC_RECORDER_JPEG})
        EXPECT_EQ(EncodingOfVideoFourcc(Fourcc(VideoFourcc(encoding))), encoding);
}

TEST(CodecTags, CodesNamedForMessages)
{
    EXPECT_EQ(CodingCodeName(Fourcc("ABCD")), "fourcc 'ABCD'");
    EXPECT_EQ(CodingCodeName(Fourcc("dx50")), "fourcc 'dx50'");
    EXPECT_EQ(CodingCodeName(0x0161), "format tag 0x0161");
    EXPECT_EQ(CodingCodeName(0), "format tag 0x0000");
    // The octal escape ends after three digits, so the D stays a character of its own. One
    // unprintable byte turns the whole code into a number, with the first character lowest: 0x44,
    // 0x01, 0x42, 0x41.
    EXPECT_EQ(CodingCodeName(Fourcc("AB\001D")), "format tag 0x44014241");  // not printable
}

}  // namespace
