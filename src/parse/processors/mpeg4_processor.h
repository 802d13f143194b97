// MPEG-4 Part 2 video: key frames begin with a sequence, object or layer
// header; picture size and rate come from the video object layer header.
#ifndef VINTREL_PARSE_MPEG4_PROCESSOR_H
#define VINTREL_PARSE_MPEG4_PROCESSOR_H

#include "parse/processors/frame_processor.h"

// The clock of the last video object layer header read.
struct Mpeg4VolClock {
    uint32_t resolution = 0;  // vop_time_increment_resolution; 0 when none was read
    bool fixedRate = false;   // fixed_vop_rate with a non-zero increment
    bool bidirectional = false;  // B-VOPs may follow (low_delay 0, or no Simple object)
    bool delayStated = false;    // by low_delay, or by the Simple object, which has none
};

class CMpeg4Processor : public CFrameProcessor {
public:
    int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) override;
    int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) override;
    int32_t GetEncoding() override { return ENC_MPEG4; }
    // Of the header the last GetPictureInfo read.
    const Mpeg4VolClock& VolClock() const { return m_clock; }

private:
    Mpeg4VolClock m_clock;
};

// Bits of vop_time_increment for a resolution: enough for 0 to resolution - 1,
// at least 1.
uint32_t Mpeg4IncrementWidth(uint32_t resolution);

#endif
