#include "api/converter.h"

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

int32_t CConversion::InputData(const uint8_t* data, uint32_t length)
{
    // Once the output failed nothing more is written, so there is nothing to parse for.
    if (writer->OutputError() != 0)
        return VT_ERR_OUTPUT_WRITE;
    const int32_t rc = Parser_InputData(parser, data, length);
    uint32_t signature = 0;
    if (Parser_GetFormat(parser, &stats.streamType, &signature) == PARSER_OK)
        stats.recognised = 1;
    // Frames completed before a refusal are still handed on: the parser
    // would discard them with the next block.
    DeliverQueued();
    UpdateStats();
    if (stats.outputError != 0)
        return VT_ERR_OUTPUT_WRITE;
    return rc == PARSER_OK ? VT_OK : VT_ERR_FAILED;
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

void CConversion::Deliver(const FrameInfo& frame)
{
    if (frame.type == FRAME_TYPE_VIDEO)
        CountVideoSequence(frame);
    // The recorder's gap marker stands for frames that never arrived.
    if (frame.status == FRAME_STATUS_GAP && frame.payloadLength == 0)
        return;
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
            m_heldAudio.Discard();
            m_timeline.RestartAudio();
        }
    }
    if (frame.status != FRAME_STATUS_OK) {
        ++stats.droppedFrames;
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
    WriterFrameParams params{};
    if (frame.type == FRAME_TYPE_VIDEO) {
        if (IsKeySubType(frame.subType)) {
            params.kind = WRITER_KEY_VIDEO;
            params.frameRate = frame.frameRate;
            params.width = frame.width;
            params.height = frame.height;
        } else {
            params.kind = WRITER_VIDEO;
        }
    } else if (frame.type == FRAME_TYPE_AUDIO) {
        params.kind = WRITER_AUDIO;
        params.sampleRate = frame.sampleRate;
        params.bitsPerSample = frame.bitsPerSample;
        params.channels = frame.channels;
    } else {
        return;
    }
    params.encoding = frame.encoding;
    if (params.kind != WRITER_AUDIO && m_audioOnly) {
        ++stats.droppedFrames;
        return;
    }
    if (params.kind == WRITER_AUDIO && m_sawVideo && !m_audioOnly && !m_timeline.VideoStarted()) {
        m_timeline.SkipAudio(frame);
        return;
    }
    WriterFrameTiming timing = m_timeline.Take(frame);
    timing.recordedUtcMs = RecordedUtcMs(frame);
    if (params.kind == WRITER_AUDIO && !m_sawVideo && !m_audioOnly) {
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
    const uint32_t droppedBefore = writer->DroppedFrames();
    writer->InputFrame(scratch.get(), &capacity, payload, length, &params, timing);
    if (writer->DroppedFrames() != droppedBefore)
        ++stats.droppedFrames;
}

void CConversion::StartAudioOnly()
{
    m_audioOnly = true;
    const uint32_t droppedBefore = writer->DroppedFrames();
    m_heldAudio.Release(writer.get(), scratch.get(), kBufferSize);
    stats.droppedFrames += writer->DroppedFrames() - droppedBefore;
}

int32_t CConversion::EndInput()
{
    // A parser that gathers frames over several packets still holds the last
    // ones; they belong in the container too.
    if (writer->OutputError() == 0 && Parser_EndInput(parser) == PARSER_OK)
        DeliverQueued();
    // An input that ended within its first seconds of audio has no video.
    if (!m_sawVideo && !m_heldAudio.Empty() && writer->OutputError() == 0)
        StartAudioOnly();
    // The FLV stream form adds nothing at the end; finishing it still closes
    // its file, where a failure can be reported.
    writer->Finish();
    UpdateStats();
    return stats.outputError != 0 ? VT_ERR_OUTPUT_WRITE : VT_OK;
}
