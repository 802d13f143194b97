// MPEG-4 Part 2 video: key frames begin with a sequence, object or layer
// header; picture size and rate come from the video object layer header.
#ifndef VINTREL_PARSE_MPEG4_PROCESSOR_H
#define VINTREL_PARSE_MPEG4_PROCESSOR_H

#include "parse/processors/frame_processor.h"

class CMpeg4Processor : public CFrameProcessor {
public:
    int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) override;
    int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) override;
    int32_t GetEncoding() override { return ENC_MPEG4; }
};

#endif
