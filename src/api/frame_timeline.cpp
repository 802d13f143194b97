#include "api/frame_timeline.h"

#include "media/stream_types.h"
#include "mux/mp4_box_audio.h"
#include "mux/mux.h"

namespace {

constexpr int64_t kPesClockWrap = int64_t{1} << 33;

// Formats whose frame headers number the frames, video and audio apart;
// elsewhere the sequence is the parser's own count and never jumps.
bool NumbersFrames(uint32_t streamType)
{
    return streamType == STREAM_QRAV || streamType == STREAM_QRAV_EXT94 || streamType == STREAM_QR_PREFIX;
}

// The frame's own time stamp in ticks and the step it is counted in; false
// when the frame has none with a known unit. PES time stamps count the 90 kHz
// clock; the formats that stamp their frames with a wall-clock date count
// whole seconds. The recorder formats' 16-bit stamps have no stated unit.
bool FrameStamp(const FrameInfo& frame, int64_t* ticks, int64_t* step, bool* wraps)
{
    if (frame.timeFlags & (FRAME_HAS_PTS | FRAME_HAS_DTS)) {
        *ticks = static_cast<int64_t>(FrameDts(frame) & (kPesClockWrap - 1));
        *step = 1;
        *wraps = true;
        return true;
    }
    const bool dated = frame.streamType == STREAM_PRIVATE_FRAMES || frame.streamType == STREAM_FIXED_BLOCKS;
    if (!dated || frame.timeStamp == 0 || frame.timeStamp == 0xFFFFFFFFu)
        return false;
    *ticks = static_cast<int64_t>(frame.timeStamp) * kMuxClock;
    *step = kMuxClock;
    *wraps = false;
    return true;
}

// PTS minus DTS of a reordered picture; 0 unless both are present.
int32_t CompositionOffset(const FrameInfo& frame)
{
    if ((frame.timeFlags & (FRAME_HAS_PTS | FRAME_HAS_DTS)) != (FRAME_HAS_PTS | FRAME_HAS_DTS))
        return 0;
    int64_t offset = static_cast<int64_t>((FramePts(frame) - FrameDts(frame)) & (kPesClockWrap - 1));
    if (offset >= kPesClockWrap / 2)
        offset -= kPesClockWrap;
    // A reorder delay of seconds is a broken stamp, not a picture order.
    const int64_t limit = static_cast<int64_t>(CFrameTimeline::kMaxGapTicks);
    return offset > limit || offset < -limit ? 0 : static_cast<int32_t>(offset);
}

}  // namespace

uint32_t AudioFrameSamples(const FrameInfo& frame)
{
    const uint32_t channels = frame.channels ? frame.channels : 1;
    switch (frame.encoding) {
    case ENC_G711_ALAW:
    case ENC_G711_ULAW:
    case ENC_PCM8:
    case ENC_AUDIO8_RAW:
        return frame.payloadLength / channels;
    case ENC_PCM16:
        return frame.payloadLength / 2 / channels;
    case ENC_AAC: {
        uint32_t samples = 0;
        AdtsHeader adts;
        for (uint32_t pos = 0; frame.payload && ReadAdtsHeader(frame.payload + pos, frame.payloadLength - pos, &adts) &&
                               adts.frameLength <= frame.payloadLength - pos;
             pos += adts.frameLength)
            samples += 1024;
        return samples;
    }
    case ENC_MPEG_AUDIO: {
        MpegAudioHeader mpeg;
        return frame.payload && ReadMpegAudioHeader(frame.payload, frame.payloadLength, &mpeg) ? mpeg.frameSamples : 0;
    }
    default:
        return 0;
    }
}

void CFrameTimeline::NoteDropped(const FrameInfo& frame)
{
    if (frame.type == FRAME_TYPE_VIDEO)
        ++m_video.dropped;
    else if (frame.type == FRAME_TYPE_AUDIO)
        ++m_audio.dropped;
}

uint64_t CFrameTimeline::LostFrames(const Medium& medium, const FrameInfo& frame)
{
    uint64_t lost = medium.dropped;
    if (!medium.started || !NumbersFrames(frame.streamType))
        return lost;
    if (frame.sequence < medium.sequence)
        return 0;
    const uint64_t skipped = frame.sequence - medium.sequence;
    return skipped > 1 && skipped - 1 > lost ? skipped - 1 : lost;
}

uint64_t CFrameTimeline::StampGap(Medium* medium, const FrameInfo& frame, uint64_t duration)
{
    int64_t stamp = 0;
    int64_t step = 0;
    bool wraps = false;
    if (!FrameStamp(frame, &stamp, &step, &wraps))
        return 0;
    if (wraps && medium->anchored) {
        int64_t diff = (stamp - medium->stamp) & (kPesClockWrap - 1);
        if (diff >= kPesClockWrap / 2)
            diff -= kPesClockWrap;
        stamp = medium->stamp + diff;
    }
    medium->stamp = stamp;
    const int64_t elapsed = stamp - medium->anchorStamp;
    const int64_t covered = static_cast<int64_t>(medium->position - medium->anchorPosition);
    const int64_t lag = elapsed - covered;
    // The first stamp, or a clock that went back or leapt ahead: measure
    // from this frame on.
    if (!medium->anchored || elapsed < 0 || lag > static_cast<int64_t>(kMaxGapTicks)) {
        medium->anchored = true;
        medium->anchorStamp = stamp;
        medium->anchorPosition = medium->position;
        return 0;
    }
    // Stamps in whole seconds run up to a second ahead of the frames they
    // stamp without anything being lost.
    if (lag <= step + static_cast<int64_t>(duration / 2))
        return 0;
    return static_cast<uint64_t>(lag);
}

uint32_t CFrameTimeline::Advance(Medium* medium, const FrameInfo& frame, uint64_t gap, uint64_t numerator,
                                 uint32_t denominator)
{
    if (!medium->started || gap > kMaxGapTicks)
        gap = 0;
    medium->position += gap;
    const uint64_t duration = denominator ? numerator / denominator : 0;
    const uint64_t stampGap = StampGap(medium, frame, duration);
    medium->position += stampGap;
    gap += stampGap;
    // Durations are summed exactly, so that a rate like 7 per second does not drift.
    if (denominator != medium->denominator) {
        medium->denominator = denominator;
        medium->carry = 0;
    }
    if (denominator) {
        const uint64_t total = medium->carry + numerator;
        medium->position += total / denominator;
        medium->carry = total % denominator;
    }
    medium->duration = duration;
    medium->sequence = frame.sequence;
    medium->dropped = 0;
    medium->started = true;
    return gap > kMaxGapTicks ? 0 : static_cast<uint32_t>(gap);
}

WriterFrameTiming CFrameTimeline::Take(const FrameInfo& frame)
{
    WriterFrameTiming timing{};
    if (frame.type == FRAME_TYPE_VIDEO) {
        if (frame.frameRate != 0)
            m_frameRate = frame.frameRate;
        if (!m_video.started && !IsKeySubType(frame.subType))
            return timing;
        const uint32_t rate = m_frameRate ? m_frameRate : 25;
        const uint64_t lost = LostFrames(m_video, frame);
        timing.gapBefore = Advance(&m_video, frame, lost * kMuxClock / rate, kMuxClock, rate);
        m_lastVideoStart = m_video.position - m_video.duration;
        timing.compositionOffset = CompositionOffset(frame);
    } else if (frame.type == FRAME_TYPE_AUDIO) {
        const bool first = !m_audio.started;
        // Lost audio frames are taken to be as long as the one before them.
        const uint64_t lost = LostFrames(m_audio, frame);
        timing.gapBefore = Advance(&m_audio, frame, lost * m_audio.duration,
                                   uint64_t{AudioFrameSamples(frame)} * kMuxClock, frame.sampleRate);
        if (first) {
            // Audio begins with the picture on screen when its first frame came.
            const uint64_t start = m_video.started ? m_lastVideoStart : 0;
            timing.gapBefore = start > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(start);
        }
    }
    return timing;
}
