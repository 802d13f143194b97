#include "api/cut_writer.h"

#include "api/audio_split.h"
#include "media/diagnostics.h"

namespace {

bool IsVideo(const WriterFrameParams& params)
{
    return params.kind == WRITER_KEY_VIDEO || params.kind == WRITER_VIDEO;
}

// Video, or audio of a recording without video: the frames a window starts
// and ends at.
bool Leads(const WriterFrameParams& params, const WriterFrameTiming& timing)
{
    return IsVideo(params) || (timing.flags & WRITER_AUDIO_ONLY) != 0;
}

}  // namespace

CCutWriter::CCutWriter(std::unique_ptr<CWriterBase> inner, const CutWindow& window)
    : m_inner(std::move(inner)), m_window(window)
{
    if (window.start.kind != TimeBound::TIME_CLOCK) {
        m_startKnown = true;
        m_startTicks = window.start.kind == TimeBound::TIME_OFFSET ? window.start.ticks : 0;
    }
}

bool CCutWriter::AtOrAfterStart(const WriterFrameTiming& timing) const
{
    if (m_startKnown)
        return timing.position >= m_startTicks;
    return timing.recorderClockMs != 0 && timing.recorderClockMs >= m_window.start.clockMs;
}

bool CCutWriter::AtOrAfterEnd(const WriterFrameTiming& timing) const
{
    switch (m_window.end.kind) {
    case TimeBound::TIME_OFFSET:
        return timing.position >= m_window.end.ticks;
    case TimeBound::TIME_CLOCK:
        // Audio without dates of its own ends where the video did.
        if (timing.recorderClockMs == 0)
            return m_videoPastEnd && timing.position >= m_videoPastEndAt;
        return timing.recorderClockMs >= m_window.end.clockMs;
    default:
        return m_window.durationTicks != 0 && m_startKnown &&
               timing.position >= m_startTicks + m_window.durationTicks;
    }
}

bool CCutWriter::Undated(const WriterFrameTiming& timing)
{
    const bool byClock = m_window.start.kind == TimeBound::TIME_CLOCK || m_window.end.kind == TimeBound::TIME_CLOCK;
    if (!byClock || timing.recorderClockMs != 0)
        return false;
    if (!m_undatedTold) {
        Diagnose(DIAGNOSTIC_WARNING,
                 "the recording carries no dates: a cut at a date and time of its clock leaves nothing to write");
        m_undatedTold = true;
    }
    m_ended = true;
    return true;
}

int32_t CCutWriter::InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload,
                               uint32_t payloadLength, const WriterFrameParams* params,
                               const WriterFrameTiming& timing)
{
    if (!params)
        return WRITER_FRAME_TAKEN;
    m_scratch = scratch;
    m_scratchLength = scratchLength ? *scratchLength : 0;
    const bool video = IsVideo(*params);
    // What the container does not carry is not held back, so it is counted as ever.
    if (m_inner->Refusal(video, params->encoding))
        return WRITER_FRAME_NOT_CARRIED;
    if (!video)
        m_audioSeen = true;
    if (Leads(*params, timing) && Undated(timing))
        return WRITER_FRAME_TAKEN;
    if (m_started)
        return Pass(payload, payloadLength, *params, timing);
    if (Leads(*params, timing) && AtOrAfterEnd(timing)) {
        NoteEnd(*params, timing);
        return WRITER_FRAME_TAKEN;
    }
    return BeforeStart(payload, payloadLength, *params, timing);
}

int32_t CCutWriter::BeforeStart(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                                const WriterFrameTiming& timing)
{
    const bool key = params.kind == WRITER_KEY_VIDEO;
    if (!Leads(params, timing)) {
        // Audio is kept once a key frame may begin the output.
        if (!m_waiting.empty())
            Wait(payload, length, params, timing);
        return WRITER_FRAME_TAKEN;
    }
    if (!AtOrAfterStart(timing)) {
        if (key) {
            m_waiting.clear();
            m_waitingBytes = 0;
            m_sawKey = true;
            Wait(payload, length, params, timing);
        } else if (!m_waiting.empty()) {
            Wait(payload, length, params, timing);
        } else if (!m_sawKey && IsVideo(params)) {
            return WRITER_FRAME_BEFORE_KEY;
        }
        return WRITER_FRAME_TAKEN;
    }
    // The first frame at or after the start; a date becomes its place.
    if (!m_startKnown) {
        m_startKnown = true;
        m_startTicks = timing.position;
    }
    std::vector<Waiting> waiting;
    waiting.swap(m_waiting);
    m_waitingBytes = 0;
    const bool startsHere = !IsVideo(params) || (key && (waiting.empty() || timing.position == m_startTicks));
    if (startsHere) {
        // Audio that came ahead of this picture may belong after it; the
        // waiting pictures lie before it and are left out.
        Begin(timing.position, timing.position);
        const int32_t rc = Pass(payload, length, params, timing);
        for (const Waiting& w : waiting)
            Pass(w.payload.data(), static_cast<uint32_t>(w.payload.size()), w.params, w.timing);
        return rc;
    }
    // A picture after the start without a key frame before it to decode
    // from: the output begins at the next key frame.
    if (waiting.empty())
        return m_sawKey ? WRITER_FRAME_TAKEN : WRITER_FRAME_BEFORE_KEY;
    Begin(waiting.front().timing.position, m_startTicks);
    for (const Waiting& w : waiting)
        Pass(w.payload.data(), static_cast<uint32_t>(w.payload.size()), w.params, w.timing);
    return Pass(payload, length, params, timing);
}

void CCutWriter::Wait(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                      const WriterFrameTiming& timing)
{
    if (m_waitingBytes + length > kMaxWaitingBytes) {
        Diagnose(DIAGNOSTIC_WARNING,
                 "the key frame before the cut's start lies more than %u MiB back; the output starts at the next key "
                 "frame",
                 static_cast<unsigned>(kMaxWaitingBytes >> 20));
        m_waiting.clear();
        m_waitingBytes = 0;
        return;
    }
    m_waiting.push_back({params, timing, std::vector<uint8_t>(payload, payload + length)});
    m_waitingBytes += length;
}

void CCutWriter::Begin(uint64_t origin, uint64_t start)
{
    m_started = true;
    m_origin = origin;
    if (start > origin)
        m_inner->SetPresentationStart(start - origin);
}

bool CCutWriter::EndTicks(uint64_t* ticks) const
{
    if (m_window.end.kind == TimeBound::TIME_OFFSET)
        *ticks = m_window.end.ticks;
    else if (m_window.end.kind == TimeBound::TIME_NONE && m_window.durationTicks != 0 && m_startKnown)
        *ticks = m_startTicks + m_window.durationTicks;
    else if (m_videoPastEnd)
        *ticks = m_videoPastEndAt;
    else
        return false;
    return true;
}

int32_t CCutWriter::Pass(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                         const WriterFrameTiming& timing)
{
    if (AtOrAfterEnd(timing)) {
        NoteEnd(params, timing);
        return WRITER_FRAME_TAKEN;
    }
    WriterFrameTiming shifted = timing;
    // Pictures before the output's first one wait in vain.
    if (IsVideo(params) && timing.position < m_origin)
        return WRITER_FRAME_TAKEN;
    if (!IsVideo(params)) {
        // Audio from before the output's first picture has no place in it;
        // of a payload that reaches into it, the part from there on has.
        if (timing.position < m_origin &&
            !AudioAfter(&payload, &length, params, m_origin - timing.position, &shifted))
            return WRITER_FRAME_TAKEN;
        if (shifted.position < m_origin)
            return WRITER_FRAME_TAKEN;
        // Of a payload that reaches past the end, the part before it.
        uint64_t end = 0;
        if (EndTicks(&end) && end > shifted.position)
            length = AudioBoundaryAt(payload, length, params, end - shifted.position).offset;
        if (length == 0)
            return WRITER_FRAME_TAKEN;
    }
    shifted.position -= m_origin;
    // Pictures placed by their own stamps are placed on the output's clock.
    if (shifted.flags & WRITER_TIMED)
        shifted.decodeTime = shifted.decodeTime > m_origin ? shifted.decodeTime - m_origin : 0;
    if (IsVideo(params) && !m_videoSent) {
        shifted.gapBefore = 0;
        m_videoSent = true;
    } else if (!IsVideo(params) && !m_audioSent) {
        // The first audio's gap is where it starts after the first picture.
        shifted.gapBefore = shifted.position > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(shifted.position);
        shifted.leadIn = m_origin == 0 ? timing.leadIn : 0;
        m_audioSent = true;
    }
    uint32_t capacity = m_scratchLength;
    const int32_t rc = m_inner->InputFrame(m_scratch, &capacity, payload, length, &params, shifted);
    Mirror();
    return rc;
}

void CCutWriter::NoteEnd(const WriterFrameParams& params, const WriterFrameTiming& timing)
{
    if (Leads(params, timing) && !m_videoPastEnd) {
        m_videoPastEnd = true;
        m_videoPastEndAt = timing.position;
    }
    if (!IsVideo(params))
        m_audioPastEnd = true;
    // Audio that lags the video may still belong before the end.
    const bool audioDone = m_audioPastEnd || !m_audioSeen || timing.position >= m_videoPastEndAt + kAudioLagTicks;
    m_ended = m_ended || (m_videoPastEnd && audioDone);
}

void CCutWriter::Finish()
{
    m_inner->Finish();
    Mirror();
}

void CCutWriter::Mirror()
{
    m_outputBytes = m_inner->OutputBytes();
    m_videoWritten = m_inner->VideoFramesWritten();
    m_audioWritten = m_inner->AudioFramesWritten();
    m_videoLeftOut = m_inner->VideoFramesLeftOut();
    m_audioLeftOut = m_inner->AudioFramesLeftOut();
    m_recordingStartMs = m_inner->RecordingStartMs();
    m_recordingEndMs = m_inner->RecordingEndMs();
}
