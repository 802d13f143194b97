// H.265 video: key frames are random-access (IRAP) pictures; picture size
// and rate come from the H.265 analysis.
#ifndef VINTREL_PARSE_H265_PROCESSOR_H
#define VINTREL_PARSE_H265_PROCESSOR_H

#include <memory>

#include "parse/processors/frame_processor.h"

class CH265Stream;

class CH265Processor : public CFrameProcessor {
public:
    CH265Processor();
    ~CH265Processor() override;
    CH265Processor(const CH265Processor&) = delete;
    CH265Processor& operator=(const CH265Processor&) = delete;

    int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) override;
    int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) override;
    int32_t GetEncoding() override { return ENC_H265; }

private:
    // Parameter sets carry over between frames: an H.265 picture is
    // described by the sets its stream gave before it, often only at the
    // key frames.
    std::unique_ptr<CH265Stream> m_stream;
};

#endif
