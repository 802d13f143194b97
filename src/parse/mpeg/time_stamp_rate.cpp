#include "parse/mpeg/time_stamp_rate.h"

#include "media/clock.h"

namespace {

// A run of steps this long gives the rate by its average, which stamps
// that jitter from frame to frame leave right.
constexpr uint64_t kRunTicks = kClockRate;

}  // namespace

void CTimeStampRate::Add(uint64_t frameIndex, uint64_t decodingTime)
{
    decodingTime &= kClockMask;
    if (m_have && frameIndex > m_index) {
        // The clock wraps at 2^33; a step of more than half of that is a step
        // back.
        const uint64_t step = (decodingTime - m_time) & kClockMask;
        const uint64_t frames = frameIndex - m_index;
        if (step == 0 || step >= (kClockMask >> 1)) {
            m_rate = -1;
            m_runFrames = 0;
            m_runTicks = 0;
        } else {
            // A step more than twice or less than half as long per frame as
            // the run's is lost time or another rate: the run starts anew.
            const bool apart = m_runFrames != 0 && (step * m_runFrames > 2 * frames * m_runTicks ||
                                                    2 * step * m_runFrames < frames * m_runTicks);
            if (apart) {
                m_runFrames = 0;
                m_runTicks = 0;
            } else {
                m_runFrames += frames;
                m_runTicks += step;
            }
            const bool averaged = m_runTicks >= kRunTicks;
            const uint64_t count = averaged ? m_runFrames : frames;
            const uint64_t ticks = averaged ? m_runTicks : step;
            const uint64_t rate = kClockRate * count / ticks;
            m_rate = rate > INT32_MAX ? -1 : static_cast<int32_t>(rate);
            m_exact = m_rate > 0 ? FrameRateFromTicks(count, ticks, 90000) : FrameRate{};
        }
        if (m_rate <= 0)
            m_exact = FrameRate{};
    }
    if (m_have && frameIndex <= m_index)
        return;
    m_have = true;
    m_index = frameIndex;
    m_time = decodingTime;
}
