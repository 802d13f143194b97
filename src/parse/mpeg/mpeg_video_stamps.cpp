#include "parse/mpeg/mpeg_video_stamps.h"

#include "media/clock.h"

namespace {

constexpr uint32_t kTemporalModulo = 1024;  // temporal_reference is 10 bits

}  // namespace

void CMpegVideoStamps::Take(const MpegVideoFrameFacts& facts, PesTimes* times)
{
    if (facts.hasSequence && facts.sequence.rateDen) {
        m_rateNum = facts.sequence.rateNum;
        m_rateDen = facts.sequence.rateDen;
    }
    if (facts.hasGroup)
        ++m_group;
    const uint32_t temporal = facts.first.temporalReference;
    const uint64_t frameTicks = m_rateNum ? (uint64_t{kClockRate} * m_rateDen + m_rateNum / 2) / m_rateNum : 0;
    if (times->flags & FRAME_HAS_PTS) {
        m_haveReference = facts.pictureCount > 0;
        m_referenceGroup = m_group;
        m_referenceTemporal = temporal;
        m_referencePts = times->pts;
        m_haveDts = true;
        m_lastDts = times->DecodingTime();
        return;
    }
    if (!m_haveDts || frameTicks == 0 || facts.pictureCount == 0)
        return;
    m_lastDts = (m_lastDts + frameTicks) & kClockMask;
    if (!m_haveReference || m_referenceGroup != m_group)
        return;
    // The distance in display order, taken the short way round the modulo.
    int64_t steps = static_cast<int64_t>((temporal - m_referenceTemporal) % kTemporalModulo);
    if (steps >= kTemporalModulo / 2)
        steps -= kTemporalModulo;
    const uint64_t pts = (m_referencePts + static_cast<uint64_t>(steps * static_cast<int64_t>(frameTicks))) & kClockMask;
    times->flags = FRAME_HAS_PTS | FRAME_HAS_DTS;
    times->pts = pts;
    times->dts = m_lastDts;
}
