// Frame rates as fractions: 30000/1001 is what NTSC-region cameras send, and
// a whole number of frames per second would drift from it by two minutes an
// hour.
#ifndef VINTREL_MEDIA_FRAME_RATE_H
#define VINTREL_MEDIA_FRAME_RATE_H

#include <cstdint>

struct FrameRate {
    uint32_t num = 0;  // frames ...
    uint32_t den = 0;  // ... per den seconds; 0/0 when unknown

    bool Known() const { return num != 0 && den != 0; }
    // Whole frames per second, truncated (29 for 30000/1001).
    uint32_t Whole() const { return Known() ? num / den : 0; }
};

// num/den in lowest terms; unknown when either is 0 or the reduced terms do
// not fit 32 bits.
FrameRate ReducedFrameRate(uint64_t num, uint64_t den);

// The rate that time stamps imply: frames over ticks of a clock of
// clockRate. Rounding of the stamps (a tick either way) leaves the rate
// within a few hundredths of a percent of the true one, so a rate that close
// to a whole number or to a whole number of thousands per 1001 seconds is
// taken for that one.
FrameRate FrameRateFromTicks(uint64_t frames, uint64_t ticks, uint32_t clockRate);

#endif
