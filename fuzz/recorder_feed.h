// Shared by the stream-parser harnesses: the input is fed to one stream
// parser in block sizes taken from the input itself, every delivered frame is
// copied out (so that a pointer or length out of bounds shows), and the frames
// must be the same as those of the whole input fed at once.
#ifndef VINTREL_FUZZ_RECORDER_FEED_H
#define VINTREL_FUZZ_RECORDER_FEED_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <memory>

#include "media/frame_info.h"
#include "parse/core/input_buffer.h"
#include "parse/core/parser_api.h"
#include "parse/core/stream_parser.h"

namespace vtfuzz {

// A delivered frame: the record without its pointers, and the bytes they
// pointed to.
struct CopiedFrame {
    FrameInfo info;
    bool hasPayload;
    bool hasFrameData;
    std::vector<uint8_t> payload;
    std::vector<uint8_t> frame;
};

inline CopiedFrame CopyFrame(const FrameInfo& f)
{
    CopiedFrame c{f, f.payload != nullptr, f.frameData != nullptr, {}, {}};
    if (f.payload)
        c.payload.assign(f.payload, f.payload + f.payloadLength);
    if (f.frameData)
        c.frame.assign(f.frameData, f.frameData + f.frameLength);
    return c;
}

// Every field but the two pointers; the gap before frameData is padding on
// 64-bit builds and not compared.
inline bool SameFields(const FrameInfo& a, const FrameInfo& b)
{
    const auto same = [&](size_t from, size_t to) {
        return std::memcmp(reinterpret_cast<const char*>(&a) + from, reinterpret_cast<const char*>(&b) + from,
                           to - from) == 0;
    };
    return same(0, offsetof(FrameInfo, payload)) &&
           same(offsetof(FrameInfo, payloadLength), offsetof(FrameInfo, payloadLength) + sizeof a.payloadLength) &&
           same(offsetof(FrameInfo, frameLength), offsetof(FrameInfo, reserved) + sizeof a.reserved);
}

inline bool SameFrames(const std::vector<CopiedFrame>& a, const std::vector<CopiedFrame>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!SameFields(a[i].info, b[i].info) || a[i].hasPayload != b[i].hasPayload ||
            a[i].hasFrameData != b[i].hasFrameData || a[i].payload != b[i].payload || a[i].frame != b[i].frame)
            return false;
    }
    return true;
}

// streamType 0 probes the format. next(block) gives the size of the block
// after one of the given size; SIZE_MAX as the first block feeds the input
// whole.
template <typename NextBlock>
std::vector<CopiedFrame> FeedInBlocks(uint32_t streamType, uint32_t bufferSize, const uint8_t* data, size_t size,
                                      size_t block, NextBlock next)
{
    std::vector<CopiedFrame> frames;
    const int32_t handle =
        streamType ? Parser_CreateStreamOfType(streamType, bufferSize) : Parser_CreateStream(bufferSize);
    if (handle == 0)
        return frames;
    FrameInfo frame;
    auto drain = [&] {
        while (Parser_GetFrame(handle, &frame) == PARSER_OK)
            frames.push_back(CopyFrame(frame));
    };
    for (size_t pos = 0; pos < size;) {
        const size_t n = block < size - pos ? block : size - pos;
        Parser_InputData(handle, data + pos, static_cast<uint32_t>(n));
        drain();
        pos += n;
        block = next(block);
    }
    Parser_EndInput(handle);
    drain();
    Parser_Destroy(handle);
    return frames;
}

// Feeds the input in blocks and then whole, and stops the run when the frames
// differ. Only an input that fits the carry buffer whole is compared: beyond
// it, what is dropped depends on where the blocks end.
template <typename NextBlock>
void FeedAndCompare(uint32_t streamType, uint32_t bufferSize, const uint8_t* data, size_t size, size_t firstBlock,
                    NextBlock next)
{
    const std::vector<CopiedFrame> blocks = FeedInBlocks(streamType, bufferSize, data, size, firstBlock, next);
    if (size > static_cast<size_t>(bufferSize) + CInputBuffer::kExtraCapacity)
        return;
    const std::vector<CopiedFrame> whole =
        FeedInBlocks(streamType, bufferSize, data, size, SIZE_MAX, [](size_t n) { return n; });
    if (!SameFrames(blocks, whole))
        __builtin_trap();
}

// The recorder-format harnesses: the first two input bytes choose the block
// sizes, the rest is the stream.
inline void FeedStream(uint32_t streamType, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint32_t step = data[1];
    FeedAndCompare(streamType, 0x100000, data + 2, size - 2, 1u + data[0] * 61u,
                   [step](size_t block) { return 1u + (block * 7u + step) % 20000u; });
}

// The same through a stream parser that uses a format parser of make(), for
// parsers that the probe only reaches after more than one sighting.
template <typename MakeParser>
std::vector<CopiedFrame> FeedParserInBlocks(MakeParser make, const uint8_t* data, size_t size, size_t block,
                                            uint32_t step)
{
    std::vector<CopiedFrame> frames;
    std::unique_ptr<CParserBase> parser = make();
    CStreamParser stream(0x100000);
    if (!parser || stream.Allocate() != PARSER_OK)
        return frames;
    stream.UseFormatParser(std::move(parser));
    FrameInfo frame;
    auto drain = [&] {
        while (stream.GetFrame(&frame) == PARSER_OK)
            frames.push_back(CopyFrame(frame));
    };
    for (size_t pos = 0; pos < size;) {
        const size_t n = block < size - pos ? block : size - pos;
        stream.InputData(data + pos, static_cast<uint32_t>(n));
        drain();
        pos += n;
        if (block != SIZE_MAX)
            block = 1u + (block * 7u + step) % 20000u;
    }
    stream.EndInput();
    drain();
    return frames;
}

template <typename MakeParser>
void FeedParser(MakeParser make, const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const std::vector<CopiedFrame> blocks = FeedParserInBlocks(make, data + 2, size - 2, 1u + data[0] * 61u, data[1]);
    if (size - 2 > 0x100000u + CInputBuffer::kExtraCapacity)
        return;
    const std::vector<CopiedFrame> whole = FeedParserInBlocks(make, data + 2, size - 2, SIZE_MAX, 0);
    if (!SameFrames(blocks, whole))
        __builtin_trap();
}

}  // namespace vtfuzz

#endif
