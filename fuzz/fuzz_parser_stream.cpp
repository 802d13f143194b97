// Bytes → a stream parser, probed or made for a stream type chosen by the
// input, fed in block sizes taken from the input itself; every frame is
// pulled and its bytes read, then the input is ended and the handle destroyed.
#include <cstddef>
#include <cstdint>

#include "parse/parser_api.h"

namespace {

const uint32_t kTypes[] = {0, 16, 14, 8, 7, 12, 4, 3, 5, 11};

volatile uint32_t g_sink;

void Drain(int32_t handle)
{
    FrameInfo frame;
    uint32_t sum = 0;
    while (Parser_GetFrame(handle, &frame) == PARSER_OK) {
        // Reading every byte lets the sanitizer check the pointers handed out.
        for (uint32_t i = 0; frame.payload != nullptr && i < frame.payloadLength; ++i)
            sum += frame.payload[i];
        for (uint32_t i = 0; frame.frameData != nullptr && i < frame.frameLength; ++i)
            sum += frame.frameData[i];
    }
    g_sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0 picks the stream type, bytes 1 and 2 the block sizes.
    const uint32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const uint32_t largest = 1u + data[1] * 64u;
    const uint32_t step = data[2];
    data += 3;
    size -= 3;
    const int32_t handle = type == 0 ? Parser_CreateStream(0x10000) : Parser_CreateStreamOfType(type, 0x10000);
    if (handle == 0)
        return 0;
    size_t pos = 0;
    uint32_t block = 1u + step % largest;
    while (pos < size) {
        const size_t n = block < size - pos ? block : size - pos;
        Parser_InputData(handle, data + pos, static_cast<uint32_t>(n));
        Drain(handle);
        pos += n;
        block = 1u + (block * 31u + step) % largest;
    }
    Parser_EndInput(handle);
    Drain(handle);
    Parser_Destroy(handle);
    return 0;
}
