#include "parse/processors/detect_video_encoding.h"

#include "media/start_code.h"

int32_t DetectVideoEncoding(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 4)
        return DETECTED_NONE;
    for (size_t at = FindStartCode(bytes, length, 0); at + 3 < length; at = FindStartCode(bytes, length, at + 1)) {
        const uint8_t code = bytes[at + 3];
        // An H.265 VPS or SPS header of the base layer (40 01, 42 01): as
        // H.264 headers these would be types 0 and 2, which no stream opens with.
        if ((code == 0x40 || code == 0x42) && at + 4 < length && bytes[at + 4] == 0x01)
            return DETECTED_H265;
        if (code == 0xB0)
            return DETECTED_MPEG4;
        if ((code & 0x1F) == 7)
            return DETECTED_H264;
    }
    return DETECTED_NONE;
}
