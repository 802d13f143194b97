// The clock of one stream inside a muxer: frames or samples counted at their
// rate, plus the time the input reported lost; and lost time in the units of
// a track's time scale, for the muxers that count in those.
#ifndef VINTREL_MUX_MEDIA_CLOCK_H
#define VINTREL_MUX_MEDIA_CLOCK_H

#include <cstdint>

class CMediaClock {
public:
    // Units counted from here on run at rate units in per seconds (30000 in
    // 1001 for NTSC video); a change of rate continues from the current time.
    void SetRate(uint32_t rate, uint32_t per = 1);
    // Lost time, or where the stream starts, in kMuxClock ticks.
    void AddGap(uint64_t ticks) { m_gapTicks += ticks; }
    void Advance(uint64_t units) { m_count += units; }
    // The next unit starts at ticks (kMuxClock units), where its own time
    // stamp puts it; counting goes on from there. Converting from that time,
    // not from a sum of rounded durations, keeps every time within one unit
    // of the exact one.
    void PlaceAt(uint64_t ticks);
    // The time of the next unit in kMuxClock ticks, truncated.
    uint64_t NowTicks() const;

    // Whole units per second, truncated.
    uint32_t Rate() const { return m_rate / m_per; }
    uint32_t RateNum() const { return m_rate; }
    uint32_t RateDen() const { return m_per; }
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
    uint32_t m_per = 1;
};

// kMuxClock ticks in units of timeScale, rounded to the nearest (also when
// negative).
int64_t TicksToUnits(int64_t ticks, uint32_t timeScale);

// Lost time turned into whole units of a track's time scale, rounded over the
// whole recording so that many small gaps do not drift.
class CLostTime {
public:
    // The units by which gapTicks more of lost time move the track on.
    uint32_t Add(uint32_t gapTicks, uint32_t timeScale);

private:
    uint64_t m_ticks = 0;
    uint64_t m_units = 0;
};

#endif
