// Tells MPEG-4 Part 2, H.264 and H.265 video apart by the first header its bytes hold.
#ifndef VINTREL_PARSE_DETECT_VIDEO_ENCODING_H
#define VINTREL_PARSE_DETECT_VIDEO_ENCODING_H

#include <cstdint>

enum DetectedVideo : int32_t {
    DETECTED_NONE = -1,
    DETECTED_MPEG4 = 0,  // a visual object sequence header 00 00 01 B0
    DETECTED_H264 = 1,   // a sequence parameter set
    DETECTED_H265 = 2,   // an H.265 video or sequence parameter set
};

int32_t DetectVideoEncoding(const uint8_t* bytes, uint32_t length);

#endif
