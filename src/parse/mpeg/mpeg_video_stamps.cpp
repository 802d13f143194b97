/*
 * Fills in the stamps of MPEG-1/2 pictures without a PTS, counting frame periods in display order.
 * Take measures from the latest stamped picture if that lies in the same group, else from the end
 * of the group before. Filled-in times count toward a group's end just as stamped ones do, so
 * groups without a stamp can follow one another.
 */
#include "parse/mpeg/mpeg_video_stamps.h"

#include "media/clock.h"

namespace {

constexpr uint32_t kTemporalModulo = 1024;  // temporal_reference is 10 bits

// The distance in display order from one temporal reference to another,
// taken the short way round the modulo.
int64_t DisplaySteps(uint32_t from, uint32_t to)
{
    // The unsigned difference survives the wrap of the reference: 1022 to 1 gives 3 steps, while 5
    // to 3 gives 1022, which becomes -2.
    int64_t steps = static_cast<int64_t>((to - from) % kTemporalModulo);
    if (steps >= kTemporalModulo / 2)
        steps -= kTemporalModulo;
    return steps;
}

}  // namespace

void CMpegVideoStamps::NoteShown(uint64_t pts)
{
    // B-pictures come after references shown later, so only a later time replaces the one kept.
    if (!m_haveGroupLast || StampDifference(static_cast<int64_t>(pts), static_cast<int64_t>(m_groupLast)) > 0)
        m_groupLast = pts;
    m_haveGroupLast = true;
}

void CMpegVideoStamps::Take(const MpegVideoFrameFacts& facts, PesTimes* times)
{
    if (facts.hasSequence && facts.sequence.rateDen) {
        m_rateNum = facts.sequence.rateNum;
        m_rateDen = facts.sequence.rateDen;
    }
    // Rounded to the nearest tick: 25/1 gives 3600, 30000/1001 gives 3003.
    const uint64_t frameTicks = m_rateNum ? (uint64_t{kClockRate} * m_rateDen + m_rateNum / 2) / m_rateNum : 0;
    if (facts.hasGroup) {
        // A group is shown after the last picture of the one before it.
        ++m_group;
        // Must come before this picture's own time is noted, while the last time still belongs to
        // the previous group.
        m_groupStartKnown = m_haveGroupLast && frameTicks != 0;
        m_groupStart = (m_groupLast + frameTicks) & kClockMask;
        m_haveGroupLast = false;
    }
    const uint32_t temporal = facts.first.temporalReference;
    if (times->flags & FRAME_HAS_PTS) {
        m_haveReference = facts.pictureCount > 0;
        m_referenceGroup = m_group;
        m_referenceTemporal = temporal;
        m_referencePts = times->pts;
        m_haveDts = true;
        m_lastDts = times->DecodingTime();
        NoteShown(times->pts);
        return;
    }
    if (!m_haveDts || frameTicks == 0 || facts.pictureCount == 0)
        return;
    m_lastDts = (m_lastDts + frameTicks) & kClockMask;
    uint64_t pts = 0;
    if (m_haveReference && m_referenceGroup == m_group) {
        const int64_t steps = DisplaySteps(m_referenceTemporal, temporal);
        // Negative steps wrap in unsigned arithmetic, and the mask below brings the result back
        // into range.
        pts = m_referencePts + static_cast<uint64_t>(steps * static_cast<int64_t>(frameTicks));
    } else if (m_groupStartKnown) {
        pts = m_groupStart + uint64_t{temporal} * frameTicks;
    } else {
        return;
    }
    times->flags = FRAME_HAS_PTS | FRAME_HAS_DTS;
    times->pts = pts & kClockMask;
    times->dts = m_lastDts;
    NoteShown(times->pts);
}
