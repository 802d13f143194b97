// Tells MPEG-4 Part 2, H.264, H.265 and MPEG-1/2 video apart by the first
// header their bytes hold.
#ifndef VINTREL_PARSE_DETECT_VIDEO_ENCODING_H
#define VINTREL_PARSE_DETECT_VIDEO_ENCODING_H

#include <cstdint>

enum DetectedVideo : int32_t {
    DETECTED_NONE = -1,
    DETECTED_MPEG4 = 0,  // a visual object sequence header 00 00 01 B0
    DETECTED_H264 = 1,   // a sequence parameter set
    // A sequence header 00 00 01 B3 and after it its extension B5 (MPEG-2),
    // or a group of pictures B8 or a picture 00 (MPEG-1). MPEG-4 Part 2 uses
    // B3 for its group of VOPs, which a VOP B6 follows.
    DETECTED_MPEG2_VIDEO = 2,
    DETECTED_MPEG1_VIDEO = 3,
    DETECTED_H265 = 4,  // an H.265 video or sequence parameter set
};

int32_t DetectVideoEncoding(const uint8_t* bytes, uint32_t length);

#endif
