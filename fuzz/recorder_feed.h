// Shared by the recorder-format harnesses: the first two input bytes choose
// the block sizes, the rest is fed to one stream parser, and every delivered
// frame's bytes are read so that a pointer or length out of bounds shows.
#ifndef VINTREL_FUZZ_RECORDER_FEED_H
#define VINTREL_FUZZ_RECORDER_FEED_H

#include <cstddef>
#include <cstdint>

#include <memory>

#include "media/frame_info.h"
#include "parse/parser_api.h"
#include "parse/stream_parser.h"

namespace vtfuzz {

inline uint32_t ReadFrameBytes(const FrameInfo& f)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; f.payload && i < f.payloadLength; ++i)
        sum += f.payload[i];
    for (uint32_t i = 0; f.frameData && i < f.frameLength; ++i)
        sum ^= f.frameData[i];
    return sum;
}

// streamType 0 probes the format.
inline void FeedStream(uint32_t streamType, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    uint32_t block = 1u + data[0] * 61u;
    const uint32_t step = data[1];
    data += 2;
    size -= 2;
    const int32_t handle =
        streamType ? Parser_CreateStreamOfType(streamType, 0x100000) : Parser_CreateStream(0x100000);
    if (handle == 0)
        return;
    volatile uint32_t seen = 0;
    FrameInfo frame;
    auto drain = [&] {
        while (Parser_GetFrame(handle, &frame) == PARSER_OK)
            seen = seen + ReadFrameBytes(frame);
    };
    for (size_t pos = 0; pos < size;) {
        const size_t n = block < size - pos ? block : size - pos;
        Parser_InputData(handle, data + pos, static_cast<uint32_t>(n));
        drain();
        pos += n;
        block = 1u + (block * 7u + step) % 20000u;
    }
    Parser_EndInput(handle);
    drain();
    Parser_Destroy(handle);
}

// The same through a stream parser that uses the given format parser, for
// parsers that the probe only reaches after more than one sighting.
inline void FeedParser(std::unique_ptr<CParserBase> parser, const uint8_t* data, size_t size)
{
    if (size < 2 || !parser)
        return;
    uint32_t block = 1u + data[0] * 61u;
    const uint32_t step = data[1];
    data += 2;
    size -= 2;
    CStreamParser stream(0x100000);
    if (stream.Allocate() != PARSER_OK)
        return;
    stream.UseFormatParser(std::move(parser));
    volatile uint32_t seen = 0;
    FrameInfo frame;
    auto drain = [&] {
        while (stream.GetFrame(&frame) == PARSER_OK)
            seen = seen + ReadFrameBytes(frame);
    };
    for (size_t pos = 0; pos < size;) {
        const size_t n = block < size - pos ? block : size - pos;
        stream.InputData(data + pos, static_cast<uint32_t>(n));
        drain();
        pos += n;
        block = 1u + (block * 7u + step) % 20000u;
    }
    stream.EndInput();
    drain();
}

}  // namespace vtfuzz

#endif
