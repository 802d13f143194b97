// Values of FrameInfo::status. 0 means the frame passed every check of its
// format; any other value names the check that failed, and consumers skip it.
#ifndef VINTREL_MEDIA_FRAME_STATUS_H
#define VINTREL_MEDIA_FRAME_STATUS_H

#include <cstdint>

enum FrameStatus : uint32_t {
    FRAME_STATUS_OK = 0,
    // Bad length, unreadable extension bytes or no signature after the frame;
    // the scan resynchronises on the next signature.
    FRAME_STATUS_BROKEN = 2,
    FRAME_STATUS_HEADER_CHECKSUM = 3,
    FRAME_STATUS_PAYLOAD_CHECK = 4,
    FRAME_STATUS_LONE_TRAILER = 5,
    // The recorder lost frames here: a sequence jump or a gap record.
    FRAME_STATUS_GAP = 7,
    FRAME_STATUS_PICTURE_HEADER = 8,
    FRAME_STATUS_TRAILER_MISMATCH = 11,
    // The stream names its coding by a code (a fourcc, a WAVE format tag)
    // that stands for nothing read here; encodingDetail holds that code.
    FRAME_STATUS_UNKNOWN_CODING = 12,
};

#endif
