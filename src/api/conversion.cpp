#include "api/converter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "media/frame_status.h"
#include "parse/core/parser_api.h"
#include "platform/platform.h"

namespace {

// The recorder's date of the frame, read as local time as its time stamp is;
// 0 where the frame has none.
int64_t RecordedUtcMs(const FrameInfo& frame)
{
    if (frame.year == 0 || frame.month == 0 || frame.day == 0)
        return 0;
    vt::CalendarTime date;
    date.year = static_cast<int>(frame.year);
    date.month = static_cast<int>(frame.month);
    date.day = static_cast<int>(frame.day);
    date.hour = static_cast<int>(frame.hour);
    date.minute = static_cast<int>(frame.minute);
    date.second = static_cast<int>(frame.second);
    const int64_t seconds = vt::FromLocalTime(date);
    return seconds > 0 ? seconds * 1000 + frame.millisecond % 1000 : 0;
}

}  // namespace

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
}

void CConversion::FillStatsEx(VT_StatsEx* out)
{
    UpdateStats();
    *out = VT_StatsEx{};
    out->outputCreated = writer->OutputCreated() ? 1 : 0;
    out->stats = stats;
    m_streams.SetRecorderLost(stats.lostFrames);
    out->streamCount = m_streams.Report(*writer, stats.outputError, out->streams, VT_MAX_STREAMS, out->dropped);
}

int32_t CConversion::SetOption(const char* key, const char* value)
{
    if (std::strcmp(key, "fps") != 0)
        return SetWriterOption(key, value);
    // Options shape the conversion from its first frame on.
    if (m_hadInput)
        return VT_ERR_OPTION_LATE;
    char* end = nullptr;
    errno = 0;
    const unsigned long rate = std::strtoul(value, &end, 10);
    if (errno != 0 || end == value || *end != '\0' || value[0] == '-' || value[0] == '+' || rate < 1 || rate > 1000)
        return VT_ERR_OPTION_VALUE;
    m_defaultFrameRate = static_cast<uint32_t>(rate);
    return VT_OK;
}

int32_t CConversion::SetWriterOption(const char* key, const char* value)
{
    if (!writer->TakesOption(key))
        return VT_ERR_UNKNOWN_OPTION;
    if (m_hadInput)
        return VT_ERR_OPTION_LATE;
    return writer->SetOption(key, value) == WRITER_OPTION_TAKEN ? VT_OK : VT_ERR_OPTION_VALUE;
}

int32_t CConversion::InputData(const uint8_t* data, uint32_t length)
{
    m_hadInput = true;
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
    FrameInfo frame;
    for (;;) {
        std::memset(&frame, 0, sizeof frame);
        if (Parser_GetFrame(parser, &frame) != PARSER_OK)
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
    if (m_audioOnly || !m_streams.VideoRefused(*writer))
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
        if (!m_audioOnly) {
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
    if (!audio && m_audioOnly) {
        DropNotCarried(frame.type, frame.encoding, kReasonAudioOnlyStart);
        return;
    }
    if (VideoRefused()) {
        DropNotCarried(frame.type, frame.encoding, audio ? kReasonVideoNotCarried : nullptr);
        return;
    }
    if (audio && m_sawVideo && !m_audioOnly && !m_timeline.VideoStarted()) {
        m_timeline.SkipAudio(frame);
        m_streams.Drop(frame.type, frame.encoding, VT_DROP_BEFORE_KEY_FRAME);
        return;
    }
    WriterFrameTiming timing = m_timeline.Take(frame);
    timing.recordedUtcMs = RecordedUtcMs(frame);
    if (audio && !m_sawVideo && !m_audioOnly) {
        if (m_heldAudio.Hold(frame, params, timing))
            StartAudioOnly();
        return;
    }
    if (m_audioOnly)
        timing.flags |= WRITER_AUDIO_ONLY;
    Write(frame.payload, frame.payloadLength, params, timing);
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
    m_audioOnly = true;
    m_heldAudio.Release(writer.get(), scratch.get(), kBufferSize,
                        [this](const WriterFrameParams& params, int32_t result) { CountOutcome(params, result); });
}

int32_t CConversion::EndInput()
{
    // A parser that gathers frames over several packets still holds the last
    // ones; they belong in the container too.
    if (writer->OutputError() == 0 && Parser_EndInput(parser) == PARSER_OK)
        DeliverQueued();
    // An input that ended within its first seconds of audio has no video.
    if (!m_sawVideo && !m_heldAudio.Empty() && writer->OutputError() == 0 && !VideoRefused())
        StartAudioOnly();
    // The FLV stream form adds nothing at the end; finishing it still closes
    // its file, where a failure can be reported.
    writer->Finish();
    UpdateStats();
    return stats.outputError != 0 ? VT_ERR_OUTPUT_WRITE : VT_OK;
}
