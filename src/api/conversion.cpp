#include "api/converter.h"

#include <cstring>

#include "parse/parser_api.h"
#include "platform/platform.h"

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
    if (outputFile)
        std::fclose(outputFile);
}

bool CConversion::OpenStreamFile(const char* path)
{
    std::string native = vt::NativePath(path);
    if (vt::PathExists(native))
        vt::RemoveFile(native);
    outputFile = vt::OpenSharedFile(native, "ab+");
    return outputFile != nullptr;
}

int32_t CConversion::InputData(const uint8_t* data, uint32_t length)
{
    const int32_t rc = Parser_InputData(parser, data, length);
    uint32_t signature = 0;
    Parser_GetFormat(parser, &stats.streamType, &signature);
    // Frames completed before a refusal are still handed on: the parser
    // would discard them with the next block.
    FrameInfo frame;
    for (;;) {
        std::memset(&frame, 0, sizeof frame);
        if (Parser_GetFrame(parser, &frame) != PARSER_OK)
            break;
        Deliver(frame);
    }
    return rc == PARSER_OK ? VT_OK : VT_ERR_FAILED;
}

void CConversion::Deliver(const FrameInfo& frame)
{
    if (frame.type == FRAME_TYPE_VIDEO)
        ++stats.videoFrames;
    else if (frame.type == FRAME_TYPE_AUDIO)
        ++stats.audioFrames;
    else if (frame.type == FRAME_TYPE_DATA)
        ++stats.dataFrames;
    // Any video record shows that the input has video: audio before the first
    // key frame is dropped, as every container drops it.
    if (frame.type == FRAME_TYPE_VIDEO && !m_sawVideo) {
        m_sawVideo = true;
        if (!m_audioOnly) {
            stats.droppedFrames += m_heldAudio.Discard();
            m_timeline.RestartAudio();
        }
    }
    if (frame.status != 0) {
        ++stats.droppedFrames;
        m_timeline.NoteDropped(frame);
        return;
    }
    WriterFrameParams params{};
    if (frame.type == FRAME_TYPE_VIDEO) {
        if (frame.subType == 0 || frame.subType == 8) {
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
        ++stats.droppedFrames;
        return;
    }
    WriterFrameTiming timing = m_timeline.Take(frame);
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
    writer->InputFrame(scratch.get(), &capacity, payload, length, &params, timing);
    ++stats.writtenFrames;
    stats.outputBytes = writer->OutputBytes();
}

void CConversion::StartAudioOnly()
{
    m_audioOnly = true;
    stats.writtenFrames += m_heldAudio.Release(writer.get(), scratch.get(), kBufferSize);
    stats.outputBytes = writer->OutputBytes();
}

void CConversion::EndInput()
{
    // An input that ended within its first seconds of audio has no video.
    if (!m_sawVideo && !m_heldAudio.Empty())
        StartAudioOnly();
    // The FLV stream form has nothing to add at the end.
    if (type != VT_CONTAINER_FLV_STREAM)
        writer->Finish();
    if (outputFile)
        std::fflush(outputFile);
    stats.outputBytes = writer->OutputBytes();
}
