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
    DeliverQueued();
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

void CConversion::Deliver(const FrameInfo& frame)
{
    if (frame.type == FRAME_TYPE_VIDEO)
        ++stats.videoFrames;
    else if (frame.type == FRAME_TYPE_AUDIO)
        ++stats.audioFrames;
    else if (frame.type == FRAME_TYPE_DATA)
        ++stats.dataFrames;
    if (frame.status != 0) {
        ++stats.droppedFrames;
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
    uint32_t capacity = kBufferSize;
    writer->InputFrame(scratch.get(), &capacity, frame.payload, frame.payloadLength, &params);
    ++stats.writtenFrames;
    stats.outputBytes = writer->OutputBytes();
}

void CConversion::EndInput()
{
    // A parser that gathers frames over several packets still holds the last
    // ones; they belong in the container too.
    if (Parser_EndInput(parser) == PARSER_OK)
        DeliverQueued();
    // The FLV stream form has nothing to add at the end.
    if (type != VT_CONTAINER_FLV_STREAM)
        writer->Finish();
    if (outputFile)
        std::fflush(outputFile);
    stats.outputBytes = writer->OutputBytes();
}
