#include "parse/processors/detect_video_encoding.h"

#include "media/start_code.h"

int32_t DetectVideoEncoding(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < 4)
        return DETECTED_NONE;
    for (size_t at = FindStartCode(bytes, length, 0); at + 3 < length; at = FindStartCode(bytes, length, at + 1)) {
        const uint8_t code = bytes[at + 3];
        if (code == 0xB0)
            return DETECTED_MPEG4;
        if ((code & 0x1F) == 7)
            return DETECTED_H264;
    }
    return DETECTED_NONE;
}
