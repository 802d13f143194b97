// Bytes → a type-9 stream conversion, fed in block sizes taken from the input
// itself, then finished and closed. The stream must be the same as that of
// the whole input fed at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parse/core/input_buffer.h"
#include "vintrel/vintrel.h"

namespace {

// The conversions' parsers are made with this input-buffer size.
constexpr size_t kConversionBuffer = 0x100000;

void VT_CALL Collect(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    out->insert(out->end(), data, data + length);
}

// base 0 feeds the input whole.
std::vector<uint8_t> Convert(const uint8_t* data, size_t size, uint32_t base, uint32_t step)
{
    std::vector<uint8_t> out;
    VT_HANDLE h = nullptr;
    if (VT_Open(VT_CONTAINER_FLV_STREAM, Collect, &out, &h) != VT_OK)
        return out;
    size_t pos = 0;
    size_t block = base ? base : size;
    while (pos < size) {
        size_t n = block < size - pos ? block : size - pos;
        VT_InputData(h, data + pos, static_cast<uint32_t>(n));
        pos += n;
        block = 1u + (block * 7u + step) % 9000u;
    }
    VT_EndInput(h);
    VT_Close(h);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the block sizes: a base size and a step.
    const uint32_t base = 1u + data[0] * 37u;
    const uint32_t step = data[1];
    data += 2;
    size -= 2;
    const std::vector<uint8_t> blocks = Convert(data, size, base, step);
    // Beyond the carry buffer, what is dropped depends on where the blocks end.
    if (size <= kConversionBuffer + CInputBuffer::kExtraCapacity && Convert(data, size, 0, 0) != blocks)
        __builtin_trap();
    return 0;
}
