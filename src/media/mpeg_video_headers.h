// The headers of MPEG-1 video (ISO/IEC 11172-2) and MPEG-2 video (ISO/IEC
// 13818-2) that the parsers and the muxers need: the sequence header with its
// extension (picture size, aspect ratio, frame rate, profile and level), the
// group of pictures header and the picture header with its coding extension.
// Every read is bounded by the bytes given.
#ifndef VINTREL_MEDIA_MPEG_VIDEO_HEADERS_H
#define VINTREL_MEDIA_MPEG_VIDEO_HEADERS_H

#include <cstddef>
#include <cstdint>

enum MpegVideoStartCode : uint8_t {
    MPEG_VIDEO_PICTURE = 0x00,
    MPEG_VIDEO_SLICE_FIRST = 0x01,
    MPEG_VIDEO_SLICE_LAST = 0xAF,
    MPEG_VIDEO_USER_DATA = 0xB2,
    MPEG_VIDEO_SEQUENCE = 0xB3,
    MPEG_VIDEO_EXTENSION = 0xB5,
    MPEG_VIDEO_SEQUENCE_END = 0xB7,
    MPEG_VIDEO_GROUP = 0xB8,
};

// extension_start_code_identifier values.
enum MpegVideoExtension : uint8_t {
    MPEG_EXT_SEQUENCE = 1,
    MPEG_EXT_PICTURE_CODING = 8,
};

enum MpegPictureCodingType : uint8_t {
    MPEG_PICTURE_I = 1,
    MPEG_PICTURE_P = 2,
    MPEG_PICTURE_B = 3,
    MPEG_PICTURE_D = 4,  // MPEG-1 DC-only pictures; each one stands alone
};

enum MpegPictureStructure : uint8_t {
    MPEG_FIELD_TOP = 1,
    MPEG_FIELD_BOTTOM = 2,
    MPEG_FRAME_PICTURE = 3,
};

struct MpegVideoSequence {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t aspectCode = 0;     // aspect_ratio_information: a pixel ratio in MPEG-1, a display ratio in MPEG-2
    uint32_t frameRateCode = 0;  // 1 to 8
    uint32_t rateNum = 0;        // the frame rate, rateNum frames per rateDen seconds
    uint32_t rateDen = 0;
    bool mpeg2 = false;          // a sequence extension followed the header
    uint32_t profileAndLevel = 0;
    bool progressive = true;
    uint32_t chromaFormat = 1;   // 4:2:0
};

struct MpegVideoPicture {
    uint32_t temporalReference = 0;
    uint32_t codingType = 0;  // MpegPictureCodingType
    uint32_t structure = MPEG_FRAME_PICTURE;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
};

// What one coded frame (an access unit) holds.
struct MpegVideoFrameFacts {
    bool hasSequence = false;
    bool hasGroup = false;
    MpegVideoSequence sequence;  // valid when hasSequence
    uint32_t pictureCount = 0;   // picture headers: 2 for a frame coded as two fields
    MpegVideoPicture first;      // the first picture, valid when pictureCount > 0
};

enum MpegVideoResult : int32_t {
    MPEG_VIDEO_OK = 0,
    MPEG_VIDEO_DAMAGED = -1,     // a header is cut short or states impossible values
    MPEG_VIDEO_NO_PICTURE = -2,  // the bytes hold no picture header
};

// The frame rate of frame_rate_code (1 to 8) with MPEG-2's extension
// factor (n + 1) / (d + 1); false for a forbidden or reserved code.
bool MpegVideoFrameRate(uint32_t code, uint32_t extN, uint32_t extD, uint32_t* num, uint32_t* den);

// Reads every header of one access unit. A damaged header names itself in
// *what (a static text) when what is given.
MpegVideoResult ReadMpegVideoFrame(const uint8_t* bytes, size_t length, MpegVideoFrameFacts* facts,
                                   const char** what = nullptr);

// The bytes of the sequence header and its extensions, up to the next group,
// picture or sequence end start code: the decoder configuration an MP4 sample
// entry carries. false when the bytes hold no whole sequence header.
bool FindMpegSequenceHeaders(const uint8_t* bytes, size_t length, size_t* begin, size_t* end);

// The MPEG-4 systems object type of the video: 0x60 to 0x65 by MPEG-2
// profile, 0x6A for MPEG-1.
uint32_t MpegVideoObjectType(const MpegVideoSequence& sequence);

#endif
