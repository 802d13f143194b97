// Per-encoding analysis of one video frame's bytes: the encoding it serves,
// whether the frame is a key frame, and the picture size and frame rate its
// sequence header states.
#ifndef VINTREL_PARSE_FRAME_PROCESSOR_H
#define VINTREL_PARSE_FRAME_PROCESSOR_H

#include <cstdint>

#include "media/frame_info.h"
#include "media/frame_status.h"

// Results of GetFrameKind; the value goes to FrameInfo::subType.
enum FrameKind : int32_t {
    FRAME_KIND_UNKNOWN = -1,
    FRAME_KIND_KEY = 0,
    FRAME_KIND_PREDICTED = 1,
};

class CFrameProcessor {
public:
    virtual ~CFrameProcessor() = default;
    // Writes frameRate, width and height of the record; 0 on success,
    // negative on failure.
    virtual int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) = 0;
    virtual int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) = 0;
    virtual int32_t GetEncoding() = 0;
    // A FrameStatus for the frame: the encodings whose analysis can tell a
    // damaged frame say so here, so that it never reaches a container.
    virtual uint32_t GetFrameStatus(const uint8_t*, uint32_t) { return FRAME_STATUS_OK; }
};

#endif
