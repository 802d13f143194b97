#include "mux/common/media_clock.h"

#include "mux/common/mux.h"

void CMediaClock::SetRate(uint32_t rate, uint32_t per)
{
    if (per == 0)
        per = 1;
    if (rate == m_rate && per == m_per)
        return;
    if (m_rate != 0) {
        m_baseTicks += m_count * kMuxClock * m_per / m_rate + m_gapTicks;
        m_count = 0;
        m_gapTicks = 0;
    }
    m_rate = rate;
    m_per = per;
}

void CMediaClock::PlaceAt(uint64_t ticks)
{
    // Where the count already puts the unit, it goes on unchanged, so that
    // stamps that agree with the rate leave the exact count as it was.
    if (ticks == NowTicks())
        return;
    m_baseTicks = ticks;
    m_count = 0;
    m_gapTicks = 0;
}

uint64_t CMediaClock::NowTicks() const
{
    const uint64_t counted = m_rate ? m_count * kMuxClock * m_per / m_rate : 0;
    return m_baseTicks + m_gapTicks + counted;
}

uint64_t CMediaClock::NowMs(int64_t extraTicks) const
{
    // Worked out in ticks × rate, so that lost whole frames land exactly where
    // the frames themselves would have.
    const int64_t rate = m_rate ? m_rate : 1;
    const int64_t counted = m_rate ? static_cast<int64_t>(m_count) * kMuxClock * m_per : 0;
    const int64_t scaled =
        counted + (static_cast<int64_t>(m_baseTicks) + static_cast<int64_t>(m_gapTicks) + extraTicks) * rate;
    if (scaled <= 0)
        return 0;
    return static_cast<uint64_t>(scaled / (static_cast<int64_t>(kMuxClock / 1000) * rate));
}

double CMediaClock::NowSeconds() const
{
    const double counted = m_rate ? static_cast<double>(m_count) * m_per / m_rate : 0;
    return counted + static_cast<double>(m_baseTicks + m_gapTicks) / kMuxClock;
}

int64_t TicksToUnits(int64_t ticks, uint32_t timeScale)
{
    const int64_t scaled = ticks * timeScale;
    const int64_t half = kMuxClock / 2;
    return scaled >= 0 ? (scaled + half) / kMuxClock : -((-scaled + half) / kMuxClock);
}

uint32_t CLostTime::Add(uint32_t gapTicks, uint32_t timeScale)
{
    m_ticks += gapTicks;
    const uint64_t total = static_cast<uint64_t>(TicksToUnits(static_cast<int64_t>(m_ticks), timeScale));
    const uint64_t extra = total - m_units;
    m_units = total;
    return extra > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(extra);
}
