#include "api/frame_timeline.h"

#include "media/audio_header.h"
#include "media/clock.h"
#include "media/stream_types.h"

namespace {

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
        *ticks = static_cast<int64_t>(FrameDts(frame) & kClockMask);
        *step = 1;
        *wraps = true;
        return true;
    }
    const bool dated = frame.streamType == STREAM_PRIVATE_FRAMES || frame.streamType == STREAM_FIXED_BLOCKS;
    if (!dated || frame.timeStamp == 0 || frame.timeStamp == 0xFFFFFFFFu)
        return false;
    *ticks = static_cast<int64_t>(frame.timeStamp) * kClockRate;
    *step = kClockRate;
    *wraps = false;
    return true;
}

// Presentation time stamp on the 33-bit PES clock; false without one.
bool PresentationStamp(const FrameInfo& frame, int64_t* ticks)
{
    if (!(frame.timeFlags & FRAME_HAS_PTS))
        return false;
    *ticks = static_cast<int64_t>(FramePts(frame) & kClockMask);
    return true;
}

// How long after its decoding a picture is shown, from its PES time stamps;
// 0 without both (a PES states only the PTS where the two are equal).
// Offsets no real stream has are taken for damaged stamps.
int32_t CompositionOffset(const FrameInfo& frame)
{
    if ((frame.timeFlags & (FRAME_HAS_PTS | FRAME_HAS_DTS)) != (FRAME_HAS_PTS | FRAME_HAS_DTS))
        return 0;
    const int64_t offset =
        StampDifference(static_cast<int64_t>(FramePts(frame)), static_cast<int64_t>(FrameDts(frame)));
    if (offset < 0 || offset > static_cast<int64_t>(CFrameTimeline::kMaxGapTicks))
        return 0;
    return static_cast<int32_t>(offset);
}

// More frame periods between decoding and showing than a decoder holds
// pictures are taken for a damaged count.
constexpr int32_t kMostReorderedFrames = 64;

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
    case ENC_AC3: {
        uint32_t samples = 0;
        Ac3Header ac3;
        for (uint32_t pos = 0; frame.payload && ReadAc3Header(frame.payload + pos, frame.payloadLength - pos, &ac3) &&
                               ac3.frameLength <= frame.payloadLength - pos;
             pos += ac3.frameLength)
            samples += kAc3FrameSamples;
        return samples;
    }
    case ENC_MPEG_AUDIO: {
        // A payload may hold several frames; a free-format frame states no
        // length and takes the rest.
        uint32_t samples = 0;
        MpegAudioHeader mpeg;
        for (uint32_t pos = 0; frame.payload && pos < frame.payloadLength &&
                               ReadMpegAudioHeader(frame.payload + pos, frame.payloadLength - pos, &mpeg);) {
            samples += mpeg.frameSamples;
            if (mpeg.frameLength == 0 || mpeg.frameLength > frame.payloadLength - pos)
                break;
            pos += mpeg.frameLength;
        }
        return samples;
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

int64_t CFrameTimeline::StampShift(Medium* medium, const FrameInfo& frame, uint64_t duration, bool place,
                                   bool* hole)
{
    *hole = false;
    int64_t stamp = 0;
    int64_t step = 0;
    bool wraps = false;
    if (!FrameStamp(frame, &stamp, &step, &wraps))
        return 0;
    if (wraps && medium->anchored) {
        stamp = medium->stamp + StampDifference(stamp, medium->stamp);
    }
    medium->stamp = stamp;
    const int64_t elapsed = stamp - medium->anchorStamp;
    const int64_t covered = static_cast<int64_t>(medium->position - medium->anchorPosition);
    const int64_t lag = elapsed - covered;
    // The first stamp, or a clock that went back or leapt ahead: measure
    // from this frame on. A frame placed by its stamp must also come after
    // the one before it.
    const bool before = place && medium->started && lag <= -static_cast<int64_t>(medium->duration);
    if (!medium->anchored || elapsed < 0 || lag > static_cast<int64_t>(kMaxGapTicks) || before) {
        medium->anchored = true;
        medium->anchorStamp = stamp;
        medium->anchorPosition = medium->position;
        return 0;
    }
    // Stamps in whole seconds run up to a second ahead of the frames they
    // stamp without anything being lost.
    *hole = lag > step + static_cast<int64_t>(duration / 2);
    if (place)
        return lag;
    return *hole ? lag : 0;
}

uint32_t CFrameTimeline::Advance(Medium* medium, const FrameInfo& frame, uint64_t gap, uint64_t numerator,
                                 uint32_t denominator, bool place)
{
    if (!medium->started || gap > kMaxGapTicks)
        gap = 0;
    medium->position += gap;
    const uint64_t duration = denominator ? numerator / denominator : 0;
    bool hole = false;
    const int64_t shift = StampShift(medium, frame, duration, place, &hole);
    medium->position = static_cast<uint64_t>(static_cast<int64_t>(medium->position) + shift);
    if (hole)
        gap += static_cast<uint64_t>(shift);
    // Durations are summed exactly, so that a rate like 7 per second does
    // not drift; a frame at its own stamp starts the sum afresh.
    if (denominator != medium->denominator || shift != 0) {
        medium->denominator = denominator;
        medium->carry = 0;
    }
    medium->start = medium->position;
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
        // A frame that states its rate exactly counts at that rate; one that
        // states a whole number counts at it. An exact rate whose whole part
        // is not frameRate is one a parser's later rule replaced.
        const uint32_t num = frame.frameRateNum;
        const uint32_t den = frame.frameRateDen;
        const bool exact = num != 0 && den != 0 &&
                           (num / den == frame.frameRate || (uint64_t{num} + den / 2) / den == frame.frameRate);
        if (exact) {
            m_rateNum = frame.frameRateNum;
            m_rateDen = frame.frameRateDen;
        } else if (frame.frameRate != 0) {
            m_rateNum = frame.frameRate;
            m_rateDen = 1;
        }
        if (!m_video.started && !IsKeySubType(frame.subType))
            return timing;
        const uint32_t rateNum = m_rateNum ? m_rateNum : kDefaultFrameRate;
        const uint32_t rateDen = m_rateNum ? m_rateDen : 1;
        const uint64_t lost = LostFrames(m_video, frame);
        // A picture with PES stamps is decoded where they say, under the
        // rules for holes and jumps; others a frame period after the one
        // before.
        const bool stamped = (frame.timeFlags & (FRAME_HAS_PTS | FRAME_HAS_DTS)) != 0;
        timing.gapBefore = Advance(&m_video, frame, lost * kClockRate * rateDen / rateNum,
                                   uint64_t{kClockRate} * rateDen, rateNum, stamped);
        if (m_rateNum != 0) {
            timing.rateNum = rateNum;
            timing.rateDen = rateDen;
        }
        m_lastVideoStart = m_video.position - m_video.duration;
        if (stamped) {
            timing.flags |= WRITER_TIMED;
            timing.decodeTime = m_video.start;
        }
        timing.compositionOffset = CompositionOffset(frame);
        // A stream without time stamps counts its reordered pictures in
        // frame periods.
        if (frame.reorderFrames > 0 && frame.reorderFrames <= kMostReorderedFrames)
            timing.compositionOffset = static_cast<int32_t>(uint64_t{kClockRate} * rateDen *
                                                            static_cast<uint32_t>(frame.reorderFrames) / rateNum);
        // The stamp the output's time 0 would carry, from the first stamped
        // picture and its place on the timeline.
        int64_t pts = 0;
        if (!m_videoStamped && PresentationStamp(frame, &pts)) {
            m_videoStamped = true;
            m_videoZeroPts = WrapTicks(pts - static_cast<int64_t>(m_lastVideoStart));
        }
    } else if (frame.type == FRAME_TYPE_AUDIO) {
        const bool first = !m_audio.started;
        int64_t audioPts = 0;
        const bool audioStamped = FollowAudioStamp(frame, &audioPts);
        // Lost audio frames are taken to be as long as the one before them.
        const uint64_t lost = LostFrames(m_audio, frame);
        timing.gapBefore = Advance(&m_audio, frame, lost * m_audio.duration,
                                   uint64_t{AudioFrameSamples(frame)} * kClockRate, frame.sampleRate, false);
        if (first) {
            // Audio begins with the picture on screen when its first frame
            // came; with time stamps on both, where its stamp lies after the
            // first picture's. Of audio stamped before the first picture the
            // part before it is lead-in.
            uint64_t start = m_video.started ? m_lastVideoStart : 0;
            if (m_video.started && m_videoStamped && audioStamped) {
                const int64_t after = StampDifference(audioPts, m_videoZeroPts);
                const int64_t limit = static_cast<int64_t>(kMaxGapTicks);
                start = after > 0 && after <= limit ? static_cast<uint64_t>(after) : 0;
                if (after < 0 && after >= -limit)
                    timing.leadIn = static_cast<uint32_t>(-after);
            }
            timing.gapBefore = start > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(start);
            m_audioStart = timing.gapBefore;
        }
        if (m_audioOnly)
            timing.flags |= WRITER_AUDIO_ONLY;
    }
    return timing;
}

void CFrameTimeline::SkipAudio(const FrameInfo& frame)
{
    int64_t pts = 0;
    FollowAudioStamp(frame, &pts);
}

bool CFrameTimeline::FollowAudioStamp(const FrameInfo& frame, int64_t* pts)
{
    // A frame without a stamp of its own (the later frames of one PES
    // packet) starts where the audio before it ended.
    int64_t own = 0;
    if (PresentationStamp(frame, &own)) {
        m_audioPtsKnown = true;
        m_nextAudioPts = own;
    }
    if (!m_audioPtsKnown)
        return false;
    *pts = m_nextAudioPts;
    if (frame.sampleRate != 0)
        m_nextAudioPts = WrapTicks(m_nextAudioPts +
                                   static_cast<int64_t>(uint64_t{AudioFrameSamples(frame)} * kClockRate / frame.sampleRate));
    return true;
}
