// The clock of one stream inside a muxer: frames or samples counted at their
// rate, plus the time the input reported lost.
#ifndef VINTREL_MUX_MEDIA_CLOCK_H
#define VINTREL_MUX_MEDIA_CLOCK_H

#include <cstdint>

class CMediaClock {
public:
    // Units counted from here on run at rate per second; a change of rate
    // continues from the current time.
    void SetRate(uint32_t rate);
    // Lost time, or where the stream starts, in kMuxClock ticks.
    void AddGap(uint64_t ticks) { m_gapTicks += ticks; }
    void Advance(uint64_t units) { m_count += units; }

    uint32_t Rate() const { return m_rate; }
    // The time of the next unit in milliseconds, truncated; extraTicks
    // (kMuxClock units, may be negative) moves it, and the result is never
    // below 0.
    uint64_t NowMs(int64_t extraTicks = 0) const;
    // The same in seconds, not truncated.
    double NowSeconds() const;

private:
    // Where the count at the current rate began, in ticks.
    uint64_t m_baseTicks = 0;
    uint64_t m_count = 0;
    uint64_t m_gapTicks = 0;
    uint32_t m_rate = 0;
};

#endif
