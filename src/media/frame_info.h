// The record through which the parsing library hands out one parsed frame.
#ifndef VINTREL_MEDIA_FRAME_INFO_H
#define VINTREL_MEDIA_FRAME_INFO_H

#include <cstdint>

enum FrameType : uint32_t {
    FRAME_TYPE_NONE = 0,
    FRAME_TYPE_VIDEO = 1,
    FRAME_TYPE_AUDIO = 2,
    FRAME_TYPE_DATA = 3,
};

enum FrameSubType : uint32_t {
    VIDEO_INTRA = 0,
    VIDEO_PREDICTED = 1,
    VIDEO_BIDIRECTIONAL = 2,
    VIDEO_INTRA_FB = 8,  // the recorder family's frame type 0xFB; a key frame too
};

// subType of the data frames whose payload is a picture or text.
enum FrameDataKind : uint32_t {
    DATA_TEXT = 4,
    DATA_JPEG_PICTURE = 5,
    DATA_BMP_PICTURE = 6,
};

inline bool IsKeySubType(uint32_t subType)
{
    return subType == VIDEO_INTRA || subType == VIDEO_INTRA_FB;
}

// Encoding numbers shared by the parsers, the writers and the muxers. Video
// and audio share the number space, and 11 names one of each: the record's
// type tells them apart. The audio numbers that stand for a WAVE format tag
// are paired with it in media/codec_tags.cpp; the writers convert none of
// them but G.711, PCM and AAC.
enum FrameEncoding : uint32_t {
    ENC_NONE = 0,  // a coding the input does not state, or none read here
    ENC_MPEG4 = 1,
    ENC_RECORDER_H264 = 2,
    ENC_RECORDER_JPEG = 3,
    ENC_H264 = 4,
    ENC_PCM8 = 7,
    ENC_WAVE_TAG_0044 = 8,  // audio of WAVE format tag 0x0044
    ENC_IMA_ADPCM = 9,
    // µ-law under the recorder family's own number (WAVE tag 0x0007 given as
    // an AVI handler); only ENC_G711_ULAW is decoded.
    ENC_RECORDER_ULAW = 10,
    ENC_VIDEO_11 = 11,
    ENC_G721_ADPCM = 11,  // audio of WAVE format tag 0x0040
    ENC_VIDEO_OTHER = 12,
    ENC_MS_ADPCM = 13,    // WAVE format tag 0x0002
    ENC_G711_ALAW = 14,
    ENC_WAVE_TAG_4201 = 15,  // audio of WAVE format tag 0x4201
    ENC_PCM16 = 16,
    ENC_G711_ULAW = 22,
    // G.723 ADPCM (WAVE tag 0x0014) has two numbers: this one is what the
    // ASF muxer declares with the tag, ENC_G723_ADPCM what an AVI handler of
    // 20 gives.
    ENC_RECORDER_G723_ADPCM = 23,
    ENC_G723_ADPCM = 25,
    ENC_AAC = 26,
    ENC_AUDIO8_RAW = 30,
    ENC_MPEG_AUDIO = 31,
    ENC_H265 = 40,
    ENC_MPEG2_VIDEO = 41,
    ENC_MPEG1_VIDEO = 42,
    ENC_AC3 = 43,
    // An AVI audio handler of 85 (0x0055, MPEG layer 3) beside a format tag
    // that names nothing read here; the tag 0x0055 itself gives ENC_MPEG_AUDIO.
    ENC_MP3_HANDLER = 85,
};

// Frames per second of video whose stream states no rate.
constexpr uint32_t kDefaultFrameRate = 25;

inline bool IsMpegVideoEncoding(uint32_t encoding)
{
    return encoding == ENC_MPEG2_VIDEO || encoding == ENC_MPEG1_VIDEO;
}

// The recorder's own H.264 number and the standard one carry the same stream.
inline bool IsH264Encoding(uint32_t encoding)
{
    return encoding == ENC_RECORDER_H264 || encoding == ENC_H264;
}

// 63 fields in this order; every field not set by a parser is 0.
struct FrameInfo {
    uint32_t type;
    uint32_t subType;
    uint32_t encoding;
    uint32_t streamType;
    const uint8_t* payload;
    uint32_t payloadLength;
    const uint8_t* frameData;
    uint32_t frameLength;
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
    uint32_t millisecond;
    uint32_t timeStamp;
    uint32_t sequence;
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t fieldMode;
    uint32_t encodingDetail;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t channels;
    uint32_t status;
    uint32_t rec93Present;
    uint32_t rec93Bytes[4];
    uint8_t rec94Bytes[2];
    uint16_t rec92Word1;
    uint16_t rec92Word2;
    uint8_t rec96Bytes[2];
    uint32_t extIndex;
    uint32_t extLength;
    uint8_t rec85Bytes[3];
    uint8_t rec85Pad;
    // MPEG time stamps (33 bits, 90 kHz) of formats that carry them, such as
    // PES headers; timeFlags says which are present. 0 elsewhere.
    uint32_t timeFlags;
    uint32_t ptsLow;
    uint32_t ptsHigh;
    uint32_t dtsLow;
    uint32_t dtsHigh;
    // The exact video frame rate, frameRateNum frames per frameRateDen
    // seconds, where the stream tells it (frameRate is its whole part); 0
    // where it does not.
    uint32_t frameRateNum;
    uint32_t frameRateDen;
    // 1 when the stream states no rate and frameRate is the parser's
    // default, which a host's own rate (VT_SetOption "fps") replaces.
    uint32_t frameRateAssumed;
    uint32_t reserved[18];
    // Video of a stream without time stamps: how many frame periods after
    // its decoding the picture is shown, from the stream's picture order; 0
    // where pictures come in the order they are shown.
    int32_t reorderFrames;
};

enum FrameTimeFlags : uint32_t {
    FRAME_HAS_PTS = 1,
    FRAME_HAS_DTS = 2,
};

inline void SetAssumedFrameRate(FrameInfo* f, uint32_t rate)
{
    f->frameRate = rate;
    f->frameRateAssumed = 1;
}

inline void SetStatedFrameRate(FrameInfo* f, uint32_t rate)
{
    f->frameRate = rate;
    f->frameRateAssumed = 0;
}

inline void SetFramePts(FrameInfo* f, uint64_t pts)
{
    f->timeFlags |= FRAME_HAS_PTS;
    f->ptsLow = static_cast<uint32_t>(pts);
    f->ptsHigh = static_cast<uint32_t>(pts >> 32);
}

inline void SetFrameDts(FrameInfo* f, uint64_t dts)
{
    f->timeFlags |= FRAME_HAS_DTS;
    f->dtsLow = static_cast<uint32_t>(dts);
    f->dtsHigh = static_cast<uint32_t>(dts >> 32);
}

inline uint64_t FramePts(const FrameInfo& f)
{
    return static_cast<uint64_t>(f.ptsHigh) << 32 | f.ptsLow;
}

// The decoding time stamp; the presentation time stamp where only that is
// present.
inline uint64_t FrameDts(const FrameInfo& f)
{
    if (!(f.timeFlags & FRAME_HAS_DTS))
        return FramePts(f);
    return static_cast<uint64_t>(f.dtsHigh) << 32 | f.dtsLow;
}

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(FrameInfo) == 252, "FrameInfo is 63 32-bit fields");
#endif

#endif
