#include "api/segment_writer.h"

#include <cerrno>
#include <cstdint>

#include "api/audio_split.h"
#include "media/segment_paths.h"

namespace {

bool IsVideo(const WriterFrameParams& params)
{
    return params.kind == WRITER_KEY_VIDEO || params.kind == WRITER_VIDEO;
}

uint32_t Clamp32(uint64_t value)
{
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

}  // namespace

CSegmentWriter::CSegmentWriter(uint32_t type, const std::string& path, int32_t flag, uint64_t segmentTicks,
                               const Settings& settings)
    : m_type(type), m_path(path), m_flag(flag), m_segmentTicks(segmentTicks), m_settings(settings),
      m_model(CreateWriter(type))
{
}

CSegmentWriter::~CSegmentWriter() = default;

int32_t CSegmentWriter::Open(const WriterTarget&, int32_t)
{
    return 0;
}

std::unique_ptr<CSegmentWriter::Part> CSegmentWriter::MakePart(uint64_t origin)
{
    std::unique_ptr<Part> part(new Part);
    part->origin = origin;
    part->writer.reset(CreateWriter(m_type));
    if (!part->writer)
        return nullptr;
    ++m_parts;
    const std::string path = SegmentPath(m_path, m_parts);
    errno = 0;
    if (part->writer->Open(WriterTarget{path.c_str(), nullptr, nullptr}, m_flag) != 0 && m_openError == 0)
        m_openError = errno != 0 ? errno : EIO;
    // The settings the whole output was given, checked against this part's path.
    for (const auto& setting : m_settings)
        part->writer->SetOption(setting.first.c_str(), setting.second.c_str());
    // A cut between key frames shows the first part from its exact start.
    if (m_parts == 1 && m_presentationStart > 0)
        part->writer->SetPresentationStart(m_presentationStart);
    return part;
}

int32_t CSegmentWriter::InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload,
                                   uint32_t payloadLength, const WriterFrameParams* params,
                                   const WriterFrameTiming& timing)
{
    if (!params)
        return WRITER_FRAME_TAKEN;
    const bool video = IsVideo(*params);
    if (m_model && m_model->Refusal(video, params->encoding))
        return WRITER_FRAME_NOT_CARRIED;
    if (!m_current) {
        m_current = MakePart(0);
        m_nextSplit = m_segmentTicks;
        if (!m_current)
            return WRITER_FRAME_NOT_CARRIED;
    }
    // A part begins with a key frame, or with any audio frame of a recording without video.
    const bool audioOnly = !video && (timing.flags & WRITER_AUDIO_ONLY);
    const bool opensPart = params->kind == WRITER_KEY_VIDEO || audioOnly;
    const bool partUsed = m_current->videoSent || m_current->audioSent;
    if (opensPart && partUsed && timing.position >= m_nextSplit) {
        Split(timing.position);
        const int32_t rc = Route(scratch, scratchLength, payload, payloadLength, *params, timing);
        ReleaseAudio(UINT64_MAX, scratch, scratchLength);
        return rc;
    }
    if (!video && !audioOnly && timing.position >= m_nextSplit) {
        if (timing.position < m_nextSplit + kAudioLagTicks) {
            HoldAudio(payload, payloadLength, *params, timing);
            return WRITER_FRAME_TAKEN;
        }
        // Video that stopped coming splits nothing: the audio goes on in the part it is in.
        ReleaseAudio(UINT64_MAX, scratch, scratchLength);
        return Route(scratch, scratchLength, payload, payloadLength, *params, timing);
    }
    // Audio that reaches past where the next part may begin: the part from
    // there on waits with the audio after it.
    if (!video && !audioOnly) {
        const uint8_t* rest = payload;
        uint32_t restLength = payloadLength;
        WriterFrameTiming restTiming = timing;
        if (AudioAfter(&rest, &restLength, *params, m_nextSplit - timing.position, &restTiming) && rest != payload) {
            HoldAudio(rest, restLength, *params, restTiming);
            payloadLength -= restLength;
            ++m_partedAudio;
        }
    }
    // A picture that does not begin a part: the part before it goes on past it.
    if (video)
        ReleaseAudio(timing.position, scratch, scratchLength);
    return Route(scratch, scratchLength, payload, payloadLength, *params, timing);
}

int32_t CSegmentWriter::Route(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t length,
                              const WriterFrameParams& params, const WriterFrameTiming& timing)
{
    const bool video = IsVideo(params);
    if (!m_previous)
        return Send(m_current.get(), scratch, scratchLength, payload, length, params, timing);
    if (video) {
        // Video far enough past the split: no audio of the part before can come any more.
        if (timing.position >= m_current->origin + kAudioLagTicks)
            Close(&m_previous);
        return Send(m_current.get(), scratch, scratchLength, payload, length, params, timing);
    }
    if (timing.position < m_current->origin) {
        // Of audio that reaches past the split, the part before it goes to the part before.
        const uint8_t* rest = payload;
        uint32_t restLength = length;
        WriterFrameTiming restTiming = timing;
        if (!AudioAfter(&rest, &restLength, params, m_current->origin - timing.position, &restTiming) ||
            rest == payload)
            return Send(m_previous.get(), scratch, scratchLength, payload, length, params, timing);
        Send(m_previous.get(), scratch, scratchLength, payload, length - restLength, params, timing);
        ++m_partedAudio;
        payload = rest;
        length = restLength;
        Close(&m_previous);
        return Send(m_current.get(), scratch, scratchLength, payload, length, params, restTiming);
    }
    // Audio past the split: the part before is complete.
    Close(&m_previous);
    return Send(m_current.get(), scratch, scratchLength, payload, length, params, timing);
}

void CSegmentWriter::HoldAudio(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                               const WriterFrameTiming& timing)
{
    m_held.push_back({params, timing, std::vector<uint8_t>(payload, payload + length)});
}

void CSegmentWriter::ReleaseAudio(uint64_t before, uint8_t* scratch, uint32_t* scratchLength)
{
    size_t sent = 0;
    for (; sent < m_held.size() && m_held[sent].timing.position < before; ++sent) {
        const HeldAudio& held = m_held[sent];
        uint32_t capacity = scratchLength ? *scratchLength : 0;
        Route(scratch, &capacity, held.payload.data(), static_cast<uint32_t>(held.payload.size()), held.params,
              held.timing);
    }
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<long>(sent));
}

void CSegmentWriter::Split(uint64_t origin)
{
    if (m_previous)
        Close(&m_previous);
    std::unique_ptr<Part> next = MakePart(origin);
    if (!next)
        return;
    m_previous = std::move(m_current);
    m_current = std::move(next);
    // Splits fall on whole multiples of the length, so that they do not drift.
    m_nextSplit = (origin / m_segmentTicks + 1) * m_segmentTicks;
}

int32_t CSegmentWriter::Send(Part* part, uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload,
                             uint32_t length, const WriterFrameParams& params, const WriterFrameTiming& timing)
{
    WriterFrameTiming shifted = timing;
    shifted.position = timing.position > part->origin ? timing.position - part->origin : 0;
    // Pictures placed by their own stamps are placed on the part's clock.
    if (shifted.flags & WRITER_TIMED)
        shifted.decodeTime = shifted.decodeTime > part->origin ? shifted.decodeTime - part->origin : 0;
    if (IsVideo(params) && !part->videoSent) {
        // Each part starts at time 0; time lost before its first picture is no part of it.
        shifted.gapBefore = 0;
        part->videoSent = true;
    } else if (!IsVideo(params) && !part->audioSent) {
        shifted.gapBefore = Clamp32(shifted.position);
        shifted.leadIn = part->origin == 0 ? timing.leadIn : 0;
        part->audioSent = true;
    }
    const int32_t rc = part->writer->InputFrame(scratch, scratchLength, payload, length, &params, shifted);
    Mirror();
    return rc;
}

void CSegmentWriter::Close(std::unique_ptr<Part>* part)
{
    CWriterBase* writer = (*part)->writer.get();
    writer->Finish();
    m_done.bytes += writer->OutputBytes();
    m_done.videoWritten += writer->VideoFramesWritten();
    m_done.audioWritten += writer->AudioFramesWritten();
    m_done.videoLeftOut += writer->VideoFramesLeftOut();
    m_done.audioLeftOut += writer->AudioFramesLeftOut();
    m_done.durationMs += writer->DurationMs();
    m_done.files += writer->OutputCreated() ? 1 : 0;
    if (m_done.error == 0)
        m_done.error = writer->OutputError();
    if (m_done.recordingStartMs == 0)
        m_done.recordingStartMs = writer->RecordingStartMs();
    if (writer->RecordingEndMs() != 0)
        m_done.recordingEndMs = writer->RecordingEndMs();
    part->reset();
    Mirror();
}

void CSegmentWriter::Finish()
{
    if (m_current)
        ReleaseAudio(UINT64_MAX, nullptr, nullptr);
    if (m_previous)
        Close(&m_previous);
    if (m_current)
        Close(&m_current);
}

void CSegmentWriter::Mirror()
{
    m_outputBytes = m_done.bytes;
    m_videoWritten = m_done.videoWritten;
    m_audioWritten = m_done.audioWritten;
    m_videoLeftOut = m_done.videoLeftOut;
    m_audioLeftOut = m_done.audioLeftOut;
    // The recording runs from the first part's first frame to the latest part's last.
    m_recordingStartMs = m_done.recordingStartMs;
    m_recordingEndMs = m_done.recordingEndMs;
    for (const Part* part : {m_previous.get(), m_current.get()}) {
        if (!part)
            continue;
        if (m_recordingStartMs == 0)
            m_recordingStartMs = part->writer->RecordingStartMs();
        if (part->writer->RecordingEndMs() != 0)
            m_recordingEndMs = part->writer->RecordingEndMs();
        m_outputBytes += part->writer->OutputBytes();
        m_videoWritten += part->writer->VideoFramesWritten();
        m_audioWritten += part->writer->AudioFramesWritten();
        m_videoLeftOut += part->writer->VideoFramesLeftOut();
        m_audioLeftOut += part->writer->AudioFramesLeftOut();
    }
    // A frame parted between two files is still one frame of the input.
    m_audioWritten -= m_partedAudio < m_audioWritten ? m_partedAudio : m_audioWritten;
}

uint32_t CSegmentWriter::Files() const
{
    uint32_t files = m_done.files;
    for (const Part* part : {m_previous.get(), m_current.get()})
        files += part && part->writer->OutputCreated() ? 1 : 0;
    return files;
}

const char* CSegmentWriter::Refusal(bool video, uint32_t encoding) const
{
    return m_model ? m_model->Refusal(video, encoding) : nullptr;
}

const char* CSegmentWriter::LeftOutReason(bool video) const
{
    return m_model ? m_model->LeftOutReason(video) : CWriterBase::LeftOutReason(video);
}

uint64_t CSegmentWriter::DurationMs() const
{
    uint64_t duration = m_done.durationMs;
    for (const Part* part : {m_previous.get(), m_current.get()})
        duration += part ? part->writer->DurationMs() : 0;
    return duration;
}

int CSegmentWriter::OutputError() const
{
    if (m_done.error != 0)
        return m_done.error;
    if (m_openError != 0)
        return m_openError;
    for (const Part* part : {m_previous.get(), m_current.get()}) {
        if (part && part->writer->OutputError() != 0)
            return part->writer->OutputError();
    }
    return 0;
}
