#include "parse/processors/detect_video_encoding.h"

#include "media/start_code.h"

namespace {

// What follows a B3 start code at at; DETECTED_NONE for an MPEG-4 group of
// VOPs or when the next start code is not there yet.
int32_t AfterSequenceHeader(const uint8_t* bytes, uint32_t length, size_t at)
{
    const size_t next = FindStartCode(bytes, length, at + 4);
    if (next + 3 >= length)
        return DETECTED_NONE;
    const uint8_t code = bytes[next + 3];
    if (code == 0xB5)
        return DETECTED_MPEG2_VIDEO;
    if (code == 0xB8 || code == 0x00)
        return DETECTED_MPEG1_VIDEO;
    return DETECTED_NONE;
}

}  // namespace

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
        // Its slices' start codes (01 to AF) would pass for H.264 headers.
        if (code == 0xB3) {
            const int32_t sequence = AfterSequenceHeader(bytes, length, at);
            if (sequence != DETECTED_NONE)
                return sequence;
            continue;
        }
        if ((code & 0x1F) == 7)
            return DETECTED_H264;
    }
    return DETECTED_NONE;
}
