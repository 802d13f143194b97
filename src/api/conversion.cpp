#include "api/converter.h"

#include "api/time_bound.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "media/diagnostics.h"
#include "media/frame_status.h"
#include "media/output_formats.h"
#include "parse/core/parser_api.h"

CConverter& CConverter::Instance()
{
    // Function-local statics are constructed once, safely across threads.
    static CConverter converter;
    return converter;
}

CConversion::~CConversion()
{
    if (parser != 0)
        Parser_Destroy(parser);
    writer.reset();
}

void CConversion::UpdateStats()
{
    const uint64_t written = writer->FramesWritten();
    const uint64_t duration = writer->DurationMs();
    stats.writtenFrames = written > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(written);
    stats.outputMilliseconds = duration > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(duration);
    stats.outputBytes = writer->OutputBytes();
    stats.outputError = writer->OutputError();
    // Frames the muxer left out count as dropped once, as they are seen.
    const uint64_t leftOut = writer->VideoFramesLeftOut() + writer->AudioFramesLeftOut();
    stats.droppedFrames += static_cast<uint32_t>(leftOut - m_leftOutCounted);
    m_leftOutCounted = leftOut;
}

void CConversion::FillStatsEx(VT_StatsEx* out)
{
    UpdateStats();
    *out = VT_StatsEx{};
    out->outputCreated = writer->OutputCreated() ? 1 : 0;
    out->stats = stats;
    m_streams.SetRecorderLost(stats.lostFrames);
    out->streamCount = m_streams.Report(*writer, stats.outputError, out->streams, VT_MAX_STREAMS, out->dropped);
    out->recordingStartMs = writer->RecordingStartMs();
    out->recordingEndMs = writer->RecordingEndMs();
    out->outputFiles = m_export.Files();
}

namespace {

// A whole number from low to high written in decimal digits alone; false
// for anything else.
bool ReadWholeNumber(const char* value, unsigned long low, unsigned long high, unsigned long* number)
{
    char* end = nullptr;
    errno = 0;
    *number = std::strtoul(value, &end, 10);
    return errno == 0 && end != value && *end == '\0' && value[0] != '-' && value[0] != '+' && *number >= low &&
           *number <= high;
}

}  // namespace

int32_t CConversion::SetOption(const char* key, const char* value)
{
    const bool fps = std::strcmp(key, "fps") == 0;
    const bool program = std::strcmp(key, "program") == 0;
    const bool audio = std::strcmp(key, "audio") == 0;
    const bool zone = std::strcmp(key, "tz") == 0;
    // HLS takes "segment" as its own segment length.
    if (CExportOptions::Takes(key) && !writer->TakesOption(key)) {
        if (m_hadInput)
            return VT_ERR_OPTION_LATE;
        return m_export.Set(key, value, !path.empty() && !callback);
    }
    if (!fps && !program && !audio && !zone)
        return SetWriterOption(key, value);
    // Options shape the conversion from its first frame on.
    if (m_hadInput)
        return VT_ERR_OPTION_LATE;
    if (zone)
        return m_recording.SetZone(value) ? VT_OK : VT_ERR_OPTION_VALUE;
    if (audio)
        return ChooseAudio(value);
    unsigned long number = 0;
    if (fps) {
        if (!ReadWholeNumber(value, 1, 1000, &number))
            return VT_ERR_OPTION_VALUE;
        m_defaultFrameRate = static_cast<uint32_t>(number);
        return VT_OK;
    }
    // A transport stream's program_number, as its association table names it.
    if (!ReadWholeNumber(value, 1, 65535, &number))
        return VT_ERR_OPTION_VALUE;
    Parser_SelectProgram(parser, static_cast<uint32_t>(number));
    return VT_OK;
}

WriterFrameTiming CConversion::TimingOf(const FrameInfo& frame)
{
    WriterFrameTiming timing = m_timeline.Take(frame);
    timing.recordedUtcMs = m_recording.UtcMsOf(frame);
    if (frame.type == FRAME_TYPE_AUDIO && timing.leadIn != 0)
        m_audioLeadIn = timing.leadIn;
    const uint64_t audioAt = m_timeline.LastAudioStart();
    timing.position = frame.type == FRAME_TYPE_VIDEO ? m_timeline.LastVideoStart()
                      : audioAt > m_audioLeadIn     ? audioAt - m_audioLeadIn
                                                    : 0;
    timing.recorderClockMs = RecorderClockMs(static_cast<int>(frame.year), static_cast<int>(frame.month),
                                             static_cast<int>(frame.day), static_cast<int>(frame.hour),
                                             static_cast<int>(frame.minute), static_cast<int>(frame.second),
                                             static_cast<int>(frame.millisecond));
    return timing;
}

int32_t CConversion::SetWriterOption(const char* key, const char* value)
{
    if (!writer->TakesOption(key)) {
        // A library option that only the MP4 file form takes.
        return std::strcmp(key, "faststart") == 0 ? VT_ERR_OPTION_VALUE : VT_ERR_UNKNOWN_OPTION;
    }
    if (m_hadInput)
        return VT_ERR_OPTION_LATE;
    if (writer->SetOption(key, value) != WRITER_OPTION_TAKEN)
        return VT_ERR_OPTION_VALUE;
    m_export.NoteWriterSetting(key, value);
    return VT_OK;
}

int32_t CConversion::ChooseAudio(const char* value)
{
    const bool aac = std::strcmp(value, "aac") == 0;
    if (!aac && std::strcmp(value, "pcm") != 0)
        return VT_ERR_OPTION_VALUE;
    const OutputFormat* current = OutputFormatOfContainer(type);
    if (!current || current->family != OUTPUT_FLV)
        return VT_ERR_OPTION_VALUE;
    const OutputFormat* chosen = OutputFormatNamed(current->name, current->form, aac);
    if (!chosen)
        return VT_ERR_OPTION_VALUE;
    if (chosen == current)
        return VT_OK;
    std::unique_ptr<CWriterBase> replacement(CreateWriter(static_cast<uint32_t>(chosen->containerType)));
    if (!replacement)
        return VT_ERR_NO_MEMORY;
    // Nothing has been written yet: the file, too, is made with the first frame.
    if (opened && replacement->Open(WriterTarget{path.empty() ? nullptr : path.c_str(), callback, user}, flag) != 0)
        return VT_ERR_FAILED;
    writer = std::move(replacement);
    type = chosen->containerType;
    return VT_OK;
}

int32_t CConversion::InputData(const uint8_t* data, uint32_t length)
{
    // The options are settled: the cut and the splitter go in front of the writer.
    if (!m_hadInput)
        writer = m_export.Wrap(std::move(writer), static_cast<uint32_t>(type), path, flag);
    m_hadInput = true;
    if (m_export.Ended())
        return VT_END_PASSED;
    // Once the output failed nothing more is written, so there is nothing to parse for.
    if (writer->OutputError() != 0)
        return VT_ERR_OUTPUT_WRITE;
    const int32_t rc = Parser_InputData(parser, data, length);
    uint32_t signature = 0;
    if (Parser_GetFormat(parser, &stats.streamType, &signature) == PARSER_OK)
        stats.recognised = 1;
    TakeDeclaredStreams();
    // Frames completed before a refusal are still handed on: the parser
    // would discard them with the next block.
    DeliverQueued();
    UpdateStats();
    if (stats.outputError != 0)
        return VT_ERR_OUTPUT_WRITE;
    if (m_export.Ended())
        return VT_END_PASSED;
    return rc == PARSER_OK ? VT_OK : VT_ERR_FAILED;
}

void CConversion::TakeDeclaredStreams()
{
    ParserStream declared[VT_MAX_STREAMS];
    uint32_t count = 0;
    if (Parser_GetStreams(parser, declared, VT_MAX_STREAMS, &count) != PARSER_OK)
        return;
    for (uint32_t i = 0; i < count && i < VT_MAX_STREAMS; ++i)
        m_streams.Declare(declared[i].type, declared[i].encoding);
}

void CConversion::DeliverQueued()
{
    Parser_GetStreamLayout(parser, &m_layout);
    FrameInfo frame;
    for (;;) {
        std::memset(&frame, 0, sizeof frame);
        // Past the end of a cut the rest of the input is not read.
        if (m_export.Ended() || Parser_GetFrame(parser, &frame) != PARSER_OK)
            break;
        Deliver(frame);
    }
}

void CConversion::CountVideoSequence(const FrameInfo& frame)
{
    // A marker has no picture; the frame after it tells how far the numbers jumped.
    const bool marker = frame.payloadLength == 0;
    if (frame.status == FRAME_STATUS_GAP)
        m_gapPending = true;
    if (marker)
        return;
    if (m_gapPending && m_haveSequence && frame.sequence > m_lastSequence + 1)
        stats.lostFrames += frame.sequence - m_lastSequence - 1;
    m_gapPending = false;
    m_haveSequence = true;
    m_lastSequence = frame.sequence;
}

void CConversion::DropNotCarried(uint32_t type, uint32_t encoding, const char* heldBack)
{
    ++stats.droppedFrames;
    m_streams.Drop(type, encoding, VT_DROP_NOT_CARRIED, heldBack);
}

bool CConversion::VideoRefused()
{
    if (m_timeline.AudioOnly() || !m_streams.VideoRefused(*writer))
        return false;
    // Audio held for the decision goes the same way as the rest.
    m_heldAudio.Discard([this](const WriterFrameParams& params, int32_t) {
        DropNotCarried(FRAME_TYPE_AUDIO, params.encoding, kReasonVideoNotCarried);
    });
    return true;
}

void CConversion::CountDelivered(const FrameInfo& frame)
{
    if (frame.type == FRAME_TYPE_VIDEO)
        ++stats.videoFrames;
    else if (frame.type == FRAME_TYPE_AUDIO)
        ++stats.audioFrames;
    else if (frame.type == FRAME_TYPE_DATA)
        ++stats.dataFrames;
    // Any video record shows that the input has video: audio before the first
    // key frame is not written, as no container takes it (and, as ever, not
    // counted as dropped for a failed check).
    if (frame.type == FRAME_TYPE_VIDEO && !m_sawVideo) {
        m_sawVideo = true;
        // Audio that waits for the video of a format whose streams start
        // together plays with it.
        if (!m_timeline.AudioOnly() && !m_layout.startTogether) {
            m_heldAudio.Discard([this](const WriterFrameParams& params, int32_t) {
                m_streams.Drop(FRAME_TYPE_AUDIO, params.encoding, VT_DROP_BEFORE_KEY_FRAME);
            });
            m_timeline.RestartAudio();
        }
    }
}

WriterFrameParams CConversion::ParamsOf(const FrameInfo& frame) const
{
    WriterFrameParams params{};
    params.encoding = frame.encoding;
    if (frame.type == FRAME_TYPE_AUDIO) {
        params.kind = WRITER_AUDIO;
        params.sampleRate = frame.sampleRate;
        params.bitsPerSample = frame.bitsPerSample;
        params.channels = frame.channels;
        return params;
    }
    if (!IsKeySubType(frame.subType)) {
        params.kind = WRITER_VIDEO;
        return params;
    }
    params.kind = WRITER_KEY_VIDEO;
    const bool stated = frame.frameRate != 0 && !frame.frameRateAssumed;
    params.frameRate = stated || m_defaultFrameRate == 0 ? frame.frameRate : m_defaultFrameRate;
    params.width = frame.width;
    params.height = frame.height;
    return params;
}

void CConversion::Deliver(const FrameInfo& frame)
{
    if (frame.type == FRAME_TYPE_VIDEO)
        CountVideoSequence(frame);
    // The recorder's gap marker stands for frames that never arrived.
    if (frame.status == FRAME_STATUS_GAP && frame.payloadLength == 0)
        return;
    CountDelivered(frame);
    const bool media = frame.type == FRAME_TYPE_VIDEO || frame.type == FRAME_TYPE_AUDIO;
    if (frame.status != FRAME_STATUS_OK) {
        ++stats.droppedFrames;
        if (media)
            m_streams.CountFailed(frame.type, frame.encoding);
        m_timeline.NoteDropped(frame);
        return;
    }
    // An empty video frame (an AVI chunk of size 0, which writers put where
    // the rate has more frames than the stream) shows the picture before it
    // for one more frame: its time goes before the next picture.
    if (frame.type == FRAME_TYPE_VIDEO && frame.payloadLength == 0) {
        m_timeline.NoteDropped(frame);
        return;
    }
    if (!media)
        return;
    m_streams.Count(frame.type, frame.encoding);
    Route(frame, ParamsOf(frame));
}

void CConversion::Route(const FrameInfo& frame, const WriterFrameParams& params)
{
    const bool audio = params.kind == WRITER_AUDIO;
    if (!audio && m_timeline.AudioOnly()) {
        DropNotCarried(frame.type, frame.encoding, kReasonAudioOnlyStart);
        return;
    }
    if (VideoRefused()) {
        DropNotCarried(frame.type, frame.encoding, audio ? kReasonVideoNotCarried : nullptr);
        return;
    }
    if (audio) {
        RouteAudio(frame, params);
        return;
    }
    // Video whose stream states no rate counts at the host's, as the writer
    // is told.
    FrameInfo timed = frame;
    if (frame.frameRateAssumed && m_defaultFrameRate != 0) {
        timed.frameRate = m_defaultFrameRate;
        timed.frameRateNum = 0;
        timed.frameRateDen = 0;
    }
    Write(frame.payload, frame.payloadLength, params, TimingOf(timed));
    if (m_timeline.VideoStarted())
        DrainAudioQueue(false);
}

void CConversion::RouteAudio(const FrameInfo& frame, const WriterFrameParams& params)
{
    // Headers that declare no video decide at once.
    if (!m_timeline.AudioOnly() && !m_sawVideo && NoVideoDeclared())
        StartAudioOnly();
    if (QueueForVideo(frame, params))
        return;
    if (m_timeline.AudioOnly() || m_timeline.VideoStarted()) {
        WriteAudio(frame, params);
        return;
    }
    // Audio before the first key frame of video that has shown itself.
    if (m_sawVideo) {
        m_timeline.SkipAudio(frame);
        m_streams.Drop(frame.type, frame.encoding, VT_DROP_BEFORE_KEY_FRAME);
        return;
    }
    if (VideoDeclared() && m_heldAudio.Full()) {
        // Declared video that is long in coming: the audio before it is
        // dropped, as it would be once the video came.
        m_timeline.SkipAudio(frame);
        m_streams.Drop(frame.type, frame.encoding, VT_DROP_BEFORE_KEY_FRAME);
        return;
    }
    // Without headers that say, enough audio without any video decides.
    if (m_heldAudio.Hold(frame, params, TimingOf(frame)) && !VideoDeclared())
        StartAudioOnly();
}

bool CConversion::QueueForVideo(const FrameInfo& frame, const WriterFrameParams& params)
{
    if (!m_layout.startTogether || m_timeline.AudioOnly() || !(VideoDeclared() || m_sawVideo))
        return false;
    // Once audio waits, the audio after it waits too, to stay in order.
    if (m_timeline.VideoStarted() && m_audioQueue.Empty())
        return false;
    if (!m_audioQueue.Add(frame, params)) {
        DropNotCarried(frame.type, frame.encoding);
        Diagnose(DIAGNOSTIC_WARNING,
                 "audio ahead of the video passes the %u MiB the conversion holds; the audio beyond is dropped",
                 static_cast<unsigned>(CAudioQueue::kMaxBytes >> 20));
    }
    return true;
}

void CConversion::DrainAudioQueue(bool all)
{
    while (!m_audioQueue.Empty() && writer->OutputError() == 0) {
        if (!all && m_timeline.AudioStarted() && m_timeline.AudioEnd() > m_timeline.VideoEnd())
            return;
        CAudioQueue::Entry& entry = m_audioQueue.Front();
        WriteAudio(entry.frame, entry.params);
        m_audioQueue.PopFront();
    }
}

void CConversion::WriteAudio(const FrameInfo& frame, const WriterFrameParams& params)
{
    Write(frame.payload, frame.payloadLength, params, TimingOf(frame));
}

void CConversion::Write(const uint8_t* payload, uint32_t length, const WriterFrameParams& params,
                        const WriterFrameTiming& timing)
{
    uint32_t capacity = kBufferSize;
    CountOutcome(params, writer->InputFrame(scratch.get(), &capacity, payload, length, &params, timing));
}

void CConversion::CountOutcome(const WriterFrameParams& params, int32_t result)
{
    const uint32_t type = params.kind == WRITER_AUDIO ? FRAME_TYPE_AUDIO : FRAME_TYPE_VIDEO;
    if (result == WRITER_FRAME_NOT_CARRIED)
        DropNotCarried(type, params.encoding);
    else if (result == WRITER_FRAME_BEFORE_KEY)
        m_streams.Drop(type, params.encoding, VT_DROP_BEFORE_KEY_FRAME);
}

void CConversion::StartAudioOnly()
{
    m_timeline.DecideAudioOnly();
    m_heldAudio.Release(writer.get(), scratch.get(), kBufferSize,
                        [this](const WriterFrameParams& params, int32_t result) { CountOutcome(params, result); });
}

int32_t CConversion::EndInput()
{
    // A parser that gathers frames over several packets still holds the last
    // ones; they belong in the container too.
    if (writer->OutputError() == 0 && !m_export.Ended() && Parser_EndInput(parser) == PARSER_OK)
        DeliverQueued();
    // An input that ended within its first seconds of audio has no video.
    if (!m_sawVideo && !m_heldAudio.Empty() && writer->OutputError() == 0 && !VideoRefused())
        StartAudioOnly();
    // Audio that waited for video is written: after the pictures, or as the
    // recording's only stream when no video came at all. Video that came
    // but could not be carried leaves no recording to play it with.
    if (!m_audioQueue.Empty() && !m_timeline.VideoStarted()) {
        if (!m_sawVideo && !VideoRefused()) {
            m_timeline.DecideAudioOnly();
        } else {
            while (!m_audioQueue.Empty()) {
                const CAudioQueue::Entry& entry = m_audioQueue.Front();
                m_streams.Drop(FRAME_TYPE_AUDIO, entry.params.encoding, VT_DROP_BEFORE_KEY_FRAME);
                m_audioQueue.PopFront();
            }
        }
    }
    DrainAudioQueue(true);
    // The FLV stream form adds nothing at the end; finishing it still closes
    // its file, where a failure can be reported.
    writer->Finish();
    UpdateStats();
    return stats.outputError != 0 ? VT_ERR_OUTPUT_WRITE : VT_OK;
}
