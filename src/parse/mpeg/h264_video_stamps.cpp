#include "parse/mpeg/h264_video_stamps.h"

#include <utility>

#include "h264/h264_parser.h"
#include "media/clock.h"
#include "media/diagnostics.h"

CH264VideoStamps::~CH264VideoStamps()
{
    if (m_stream)
        H264_Stream_Close(m_stream);
}

CPresentationOrder::Picture CH264VideoStamps::Order(const FrameInfo& record)
{
    // The counts depend on the pictures before, so one analysis stream
    // reads them all.
    if (!m_stream) {
        m_stream = H264_Stream_Open();
        if (m_stream)
            H264_Stream_AcceptAllFormats(m_stream);
    }
    H264PictureInfo report{};
    const H264Frame frame{record.payload, record.payloadLength};
    // The frame processor has read these bytes and said what is wrong with them.
    const CDiagnosticMute mute;
    if (!m_stream || !record.payload || H264_Stream_GetPictureInfo(m_stream, &frame, &report) != 0)
        return CPresentationOrder::Picture{0, false, false};
    m_order.SetReorderLimit(report.maxReorderFrames);
    m_reorderLimit = report.maxReorderFrames;
    return CPresentationOrder::Picture{report.picOrderCnt, report.orderRestart != 0, true};
}

namespace {

// Pictures stamped by PTS alone that wait for a DTS before the stream counts
// as one without: more than the leading pictures whose DTS lies before zero
// in a stream with a few B-frames.
constexpr uint32_t kProvisionalLimit = 4;

}  // namespace

void CH264VideoStamps::Take(const FrameInfo& record, const PesTimes& times, uint64_t frameTicks,
                            std::deque<Released>* out)
{
    m_order.Push(Order(record));
    Held held{record, times, {}, false, (times.flags & FRAME_HAS_PTS) != 0, false, 0, frameTicks};
    const bool dts = (times.flags & FRAME_HAS_DTS) != 0;
    if (dts && !m_sawDts && m_provisional > 0)
        DateProvisional(times.dts, frameTicks);
    m_sawDts = m_sawDts || dts;
    // A stream whose pictures are never reordered has PTS and DTS alike.
    if (held.stamped && !dts && !m_sawDts && !m_ptsOnly && m_reorderLimit != 0) {
        held.provisional = true;
        ++m_provisional;
    }
    if (held.stamped) {
        held.dts = times.DecodingTime();
        m_haveDts = true;
        m_lastDts = held.dts;
    } else if (m_haveDts && frameTicks != 0) {
        m_lastDts = (m_lastDts + frameTicks) & kClockMask;
        held.dts = m_lastDts;
    } else {
        held.frameTicks = 0;  // nothing to count from: only the order is told
    }
    bool waiting = false;
    for (const Held& h : m_held)
        waiting = waiting || !h.delivered;
    if (held.stamped && !waiting && !held.provisional) {
        held.delivered = true;
        out->push_back(Released{record, times, {}});
    } else if (record.payload && record.payloadLength) {
        held.bytes.assign(record.payload, record.payload + record.payloadLength);
    }
    m_held.push_back(std::move(held));
    if (m_provisional > kProvisionalLimit)
        SettleProvisional();
    Release(out);
}

void CH264VideoStamps::DateProvisional(uint64_t dts, uint64_t frameTicks)
{
    // The period known now: the one the leading stamps implied may be a
    // step between pictures out of decoding order.
    uint64_t back = 0;
    for (auto h = m_held.rbegin(); h != m_held.rend(); ++h) {
        back += frameTicks != 0 ? frameTicks : h->frameTicks;
        if (!h->provisional)
            continue;
        h->provisional = false;
        h->times.flags |= FRAME_HAS_DTS;
        h->times.dts = static_cast<uint64_t>(WrapTicks(static_cast<int64_t>(dts - back)));
        h->dts = h->times.dts;
    }
    m_provisional = 0;
}

void CH264VideoStamps::SettleProvisional()
{
    for (Held& h : m_held)
        h.provisional = false;
    m_provisional = 0;
    m_ptsOnly = true;
}

void CH264VideoStamps::Finish(std::deque<Released>* out)
{
    SettleProvisional();
    m_order.Finish();
    Release(out);
}

void CH264VideoStamps::Release(std::deque<Released>* out)
{
    while (m_order.FrontSettled() && !m_held.empty() && !m_held.front().provisional) {
        const int64_t periods = m_order.Pop();
        Held held = std::move(m_held.front());
        m_held.pop_front();
        const int64_t ticks = static_cast<int64_t>(held.frameTicks);
        if (held.stamped && ticks != 0) {
            const int64_t shown = StampDifference(static_cast<int64_t>(held.times.pts), static_cast<int64_t>(held.dts));
            m_stampLead = shown - periods * ticks;
        }
        if (held.delivered)
            continue;
        Released released{held.record, held.times, std::move(held.bytes)};
        if (!held.stamped && ticks != 0) {
            int64_t shown = periods * ticks + m_stampLead;
            shown = shown < 0 ? 0 : shown;
            released.times.flags = FRAME_HAS_PTS | FRAME_HAS_DTS;
            released.times.dts = held.dts;
            released.times.pts = static_cast<uint64_t>(WrapTicks(static_cast<int64_t>(held.dts) + shown));
        } else if (!held.stamped) {
            released.record.reorderFrames = static_cast<int32_t>(periods);
        }
        out->push_back(std::move(released));
        Released& back = out->back();
        back.record.payload = back.bytes.data();
        back.record.frameData = back.bytes.data();
    }
}
