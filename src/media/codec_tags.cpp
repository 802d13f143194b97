#include "media/codec_tags.h"

#include <cstdio>
#include <cstring>

#include "media/byte_reader.h"
#include "media/frame_info.h"

namespace {

// Where a row is read: as a WAVEFORMATEX tag, as an AVI audio handler, and
// whether the muxers declare the encoding with it.
enum TagUse : uint32_t {
    kFormatTag = 1,
    kHandler = 2,
    kWritten = 4,
};

struct AudioTag {
    uint32_t tag;
    uint32_t encoding;
    uint32_t uses;
};

// One code may stand for two encodings where the design gave the handler
// numbers their own meaning; each row says where it counts.
constexpr AudioTag kAudioTags[] = {
    {0x0001, ENC_PCM16, kFormatTag | kHandler | kWritten},
    {0x0002, ENC_MS_ADPCM, kFormatTag | kHandler | kWritten},
    {0x0006, ENC_G711_ALAW, kFormatTag},
    {0x0007, ENC_G711_ULAW, kFormatTag},
    {0x0007, ENC_RECORDER_ULAW, kHandler | kWritten},
    {0x0011, ENC_IMA_ADPCM, kFormatTag},
    {0x0014, ENC_G723_ADPCM, kFormatTag | kHandler},
    {0x0014, ENC_RECORDER_G723_ADPCM, kWritten},
    {0x0040, ENC_G721_ADPCM, kFormatTag | kHandler | kWritten},
    {0x0044, ENC_WAVE_TAG_0044, kFormatTag | kHandler | kWritten},
    {0x0050, ENC_MPEG_AUDIO, kFormatTag},  // MPEG-1 layers 1 and 2
    {0x0055, ENC_MPEG_AUDIO, kFormatTag},  // MPEG layer 3
    {0x0055, ENC_MP3_HANDLER, kHandler},
    {0x00B0, ENC_AAC, kHandler},
    {0x00FF, ENC_AAC, kFormatTag},  // raw AAC
    {0x0180, ENC_AAC, kHandler | kWritten},
    {0x1610, ENC_AAC, kFormatTag},  // HE-AAC wave format
    {0x2000, ENC_AC3, kFormatTag},
    {0x4201, ENC_WAVE_TAG_4201, kFormatTag | kHandler | kWritten},
};

uint32_t EncodingOf(uint32_t tag, uint32_t use)
{
    for (const AudioTag& row : kAudioTags) {
        if (row.tag == tag && (row.uses & use))
            return row.encoding;
    }
    return ENC_NONE;
}

struct VideoTag {
    char fourcc[5];
    uint32_t encoding;
    bool written;  // the fourcc the muxers declare the encoding with
};

// Compared without case. N264 is read as MPEG-4 Part 2, as the recorders
// that write it mean.
constexpr VideoTag kVideoTags[] = {
    {"XVID", ENC_MPEG4, false},         {"DIVX", ENC_MPEG4, false},         {"DX50", ENC_MPEG4, false},
    {"FMP4", ENC_MPEG4, false},         {"MP4V", ENC_MPEG4, false},         {"M4S2", ENC_MPEG4, true},
    {"MP4S", ENC_MPEG4, false},         {"3IV2", ENC_MPEG4, false},         {"RMP4", ENC_MPEG4, false},
    {"N264", ENC_MPEG4, false},         {"H264", ENC_RECORDER_H264, true},  {"X264", ENC_RECORDER_H264, false},
    {"AVC1", ENC_RECORDER_H264, false}, {"DAVC", ENC_RECORDER_H264, false}, {"VSSH", ENC_RECORDER_H264, false},
    {"MJPG", ENC_RECORDER_JPEG, true},  {"HEVC", ENC_H265, true},          {"H265", ENC_H265, false},
    {"HEV1", ENC_H265, false},          {"HVC1", ENC_H265, false},
    // Written in lower case, as the readers of ASF know them best.
    {"mpg2", ENC_MPEG2_VIDEO, true},    {"mpg1", ENC_MPEG1_VIDEO, true},
};

char Upper(uint32_t c)
{
    const char ch = static_cast<char>(c & 0xFF);
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// The 16 bytes of KSDATAFORMAT_SUBTYPE_* after its first two: a GUID made
// from a format tag.
constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

uint32_t EncodingOfFormatTag(uint32_t tag)
{
    return EncodingOf(tag, kFormatTag);
}

uint32_t EncodingOfAudioHandler(uint32_t handler)
{
    return EncodingOf(handler, kHandler);
}

uint16_t WaveFormatTag(uint32_t encoding)
{
    for (const AudioTag& row : kAudioTags) {
        if (row.encoding == encoding && (row.uses & kWritten))
            return static_cast<uint16_t>(row.tag);
    }
    return 0;
}

uint32_t ExtensibleSubFormatTag(const uint8_t* guid)
{
    if (std::memcmp(guid + 2, kTagGuidTail, sizeof kTagGuidTail) != 0)
        return 0;
    return Le16(guid);
}

uint32_t EffectiveFormatTag(const uint8_t* format, uint32_t length)
{
    if (length < 2)
        return 0;
    const uint32_t tag = Le16(format);
    if (tag != kWaveFormatExtensible)
        return tag;
    // cbSize at byte 16 covers the 22 bytes of extension up to the GUID's end.
    constexpr uint32_t kSubFormatOffset = 24;
    if (length < kSubFormatOffset + 16 || Le16(format + 16) < 22)
        return tag;
    const uint32_t sub = ExtensibleSubFormatTag(format + kSubFormatOffset);
    return sub ? sub : tag;
}

uint32_t EncodingOfWaveFormat(const uint8_t* format, uint32_t length)
{
    const uint32_t encoding = EncodingOfFormatTag(EffectiveFormatTag(format, length));
    // wBitsPerSample: unsigned 8-bit PCM must not be taken for 16-bit samples.
    if (encoding == ENC_PCM16 && length >= 16 && Le16(format + 14) == 8)
        return ENC_PCM8;
    return encoding;
}

uint32_t EncodingOfVideoFourcc(uint32_t fourcc)
{
    const char name[4] = {Upper(fourcc), Upper(fourcc >> 8), Upper(fourcc >> 16), Upper(fourcc >> 24)};
    for (const VideoTag& row : kVideoTags) {
        // The AVI parser cuts no MPEG video into pictures: those fourccs
        // stay names of a coding not read.
        if (IsMpegVideoEncoding(row.encoding))
            continue;
        if (std::memcmp(name, row.fourcc, 4) == 0)
            return row.encoding;
    }
    return ENC_NONE;
}

std::string CodingCodeName(uint32_t code)
{
    std::string fourcc;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(code >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            break;
        fourcc += c;
    }
    if (fourcc.size() == 4)
        return "fourcc '" + fourcc + "'";
    char tag[24];
    std::snprintf(tag, sizeof tag, "format tag 0x%04X", code);
    return tag;
}

const char* VideoFourcc(uint32_t encoding)
{
    // Both H.264 numbers are declared alike.
    const uint32_t wanted = IsH264Encoding(encoding) ? ENC_RECORDER_H264 : encoding;
    for (const VideoTag& row : kVideoTags) {
        if (row.written && row.encoding == wanted)
            return row.fourcc;
    }
    return "\0\0\0\0";
}
