// The video of encoding 11: key frames begin with a sequence header unit;
// the picture size comes from that header, the rate is never stated.
#ifndef VINTREL_PARSE_ENCODING11_PROCESSOR_H
#define VINTREL_PARSE_ENCODING11_PROCESSOR_H

#include "parse/processors/frame_processor.h"

class CEncoding11Processor : public CFrameProcessor {
public:
    // Always 0; width and height stay as they were when the header cannot
    // be read.
    int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) override;
    int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) override;
    int32_t GetEncoding() override { return ENC_VIDEO_11; }
};

#endif
