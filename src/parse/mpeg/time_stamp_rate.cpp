#include "parse/mpeg/time_stamp_rate.h"

#include "media/clock.h"

void CTimeStampRate::Add(uint64_t frameIndex, uint64_t decodingTime)
{
    decodingTime &= kClockMask;
    if (m_have && frameIndex > m_index) {
        // The clock wraps at 2^33; a step of more than half of that is a step
        // back.
        const uint64_t step = (decodingTime - m_time) & kClockMask;
        if (step == 0 || step >= (kClockMask >> 1)) {
            m_rate = -1;
        } else {
            const uint64_t rate = kClockRate * (frameIndex - m_index) / step;
            m_rate = rate > INT32_MAX ? -1 : static_cast<int32_t>(rate);
        }
        m_exact = m_rate > 0 ? FrameRateFromTicks(frameIndex - m_index, step, 90000) : FrameRate{};
    }
    if (m_have && frameIndex <= m_index)
        return;
    m_have = true;
    m_index = frameIndex;
    m_time = decodingTime;
}
