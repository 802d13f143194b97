// Bytes → a type-9 stream conversion, fed in block sizes taken from the input
// itself, then finished and closed.
#include <cstddef>
#include <cstdint>

#include "vintrel/vintrel.h"

namespace {

void VT_CALL Discard(const unsigned char*, uint32_t, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the block sizes: a base size and a step.
    uint32_t base = 1u + data[0] * 37u;
    uint32_t step = data[1];
    data += 2;
    size -= 2;
    VT_HANDLE h = nullptr;
    if (VT_Open(VT_CONTAINER_FLV_STREAM, Discard, nullptr, &h) != VT_OK)
        return 0;
    size_t pos = 0;
    uint32_t block = base;
    while (pos < size) {
        size_t n = block < size - pos ? block : size - pos;
        VT_InputData(h, data + pos, static_cast<uint32_t>(n));
        pos += n;
        block = 1u + (block * 7u + step) % 9000u;
    }
    VT_EndInput(h);
    VT_Close(h);
    return 0;
}
