// The clock every timeline of the library counts in: MPEG time stamps run at
// 90 kHz and the muxers place frames in the same ticks. A time stamp has 33
// bits and wraps; durations become milliseconds by one rule.
#ifndef VINTREL_MEDIA_CLOCK_H
#define VINTREL_MEDIA_CLOCK_H

#include <cstdint>

constexpr uint32_t kClockRate = 90000;  // ticks per second

constexpr int64_t kClockWrap = int64_t{1} << 33;
constexpr uint64_t kClockMask = static_cast<uint64_t>(kClockWrap) - 1;

// A tick count brought onto the 33-bit clock.
constexpr int64_t WrapTicks(int64_t ticks)
{
    return static_cast<int64_t>(static_cast<uint64_t>(ticks) & kClockMask);
}

// later − earlier on the 33-bit clock, taken the short way round: a step of
// half the wrap or more is a step back.
constexpr int64_t StampDifference(int64_t later, int64_t earlier)
{
    const int64_t step = WrapTicks(later - earlier);
    return step >= kClockWrap / 2 ? step - kClockWrap : step;
}

// units at timeScale per second in milliseconds, rounded to the nearest (a
// half rounds up), so that a duration is never shorter by nearly a
// millisecond than what it measures; 0 for a time scale of 0.
constexpr uint64_t UnitsToMilliseconds(uint64_t units, uint64_t timeScale)
{
    return timeScale ? (units * 1000 + timeScale / 2) / timeScale : 0;
}

#endif
