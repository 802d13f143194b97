// The frame rate that the decoding time stamps of a video stream imply.
#ifndef VINTREL_PARSE_TIME_STAMP_RATE_H
#define VINTREL_PARSE_TIME_STAMP_RATE_H

#include <cstdint>

#include "media/frame_rate.h"

class CTimeStampRate {
public:
    // The 90 kHz decoding time of the frame numbered frameIndex (counted in
    // stream order). Frames between two stamped ones count, so a stamp that
    // only every other frame carries still gives the right rate; once the
    // stamps have run evenly for a second, their average counts.
    void Add(uint64_t frameIndex, uint64_t decodingTime);
    // Whole frames per second; -1 until two stamps differ, and after a stamp
    // that did not move forward.
    int32_t Rate() const { return m_rate; }
    // The same as a fraction, unknown when Rate is -1.
    FrameRate Exact() const { return m_exact; }

private:
    bool m_have = false;
    uint64_t m_index = 0;
    uint64_t m_time = 0;
    int32_t m_rate = -1;
    FrameRate m_exact;
    // The steps since lost time or a change of rate.
    uint64_t m_runFrames = 0;
    uint64_t m_runTicks = 0;
};

#endif
