#include "api/converter.h"

#include <cstring>

#include "media/diagnostics.h"
#include "media/frame_status.h"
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
    Parser_GetStreamLayout(parser, &m_layout);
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
        if (!m_timeline.AudioOnly() && !m_layout.startTogether) {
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
    if (params.kind == WRITER_AUDIO) {
        DeliverAudio(frame, params);
        return;
    }
    if (m_timeline.AudioOnly()) {
        ++stats.droppedFrames;
        return;
    }
    Write(frame.payload, frame.payloadLength, params, m_timeline.Take(frame));
    if (m_timeline.VideoStarted())
        DrainAudioQueue(false);
}

void CConversion::DeliverAudio(const FrameInfo& frame, const WriterFrameParams& params)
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
        return;
    }
    if (VideoDeclared() && m_heldAudio.Full()) {
        // Declared video that is long in coming: the audio before it is
        // dropped, as it would be once the video came.
        ++stats.droppedFrames;
        m_timeline.SkipAudio(frame);
        return;
    }
    // Without headers that say, enough audio without any video decides.
    if (m_heldAudio.Hold(frame, params, m_timeline.Take(frame)) && !VideoDeclared())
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
        ++stats.droppedFrames;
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
    WriterFrameTiming timing = m_timeline.Take(frame);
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
    m_timeline.DecideAudioOnly();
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
    // Audio that waited for video is written: after the pictures, or as the
    // recording's only stream when no video came at all. Video that came
    // but could not be carried leaves no recording to play it with.
    if (!m_audioQueue.Empty() && !m_timeline.VideoStarted()) {
        if (!m_sawVideo)
            m_timeline.DecideAudioOnly();
        else
            m_audioQueue.Clear();
    }
    DrainAudioQueue(true);
    // The FLV stream form adds nothing at the end; finishing it still closes
    // its file, where a failure can be reported.
    writer->Finish();
    UpdateStats();
    return stats.outputError != 0 ? VT_ERR_OUTPUT_WRITE : VT_OK;
}
