// H.264 video: key frames carry a sequence parameter set; picture size and
// rate come from the H.264 analysis library.
#ifndef VINTREL_PARSE_H264_PROCESSOR_H
#define VINTREL_PARSE_H264_PROCESSOR_H

#include "parse/processors/frame_processor.h"

struct H264Stream;

class CH264Processor : public CFrameProcessor {
public:
    CH264Processor() = default;
    ~CH264Processor() override;
    CH264Processor(const CH264Processor&) = delete;
    CH264Processor& operator=(const CH264Processor&) = delete;

    int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) override;
    int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) override;
    int32_t GetEncoding() override { return ENC_H264; }

private:
    // One analysis stream for the processor's life, reset before every frame
    // so that each frame is described as on a fresh stream: opening one is
    // far dearer than a reset, and this runs for every video frame.
    H264Stream* m_stream = nullptr;
};

#endif
