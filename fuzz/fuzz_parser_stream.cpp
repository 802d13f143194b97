// Bytes → a stream parser, probed or made for a stream type chosen by the
// input, fed in block sizes taken from the input itself; every frame is
// pulled and its bytes read, then the input is ended and the handle destroyed.
// The frames must be those of the whole input fed at once.
#include <cstddef>
#include <cstdint>

#include "recorder_feed.h"

namespace {

const uint32_t kTypes[] = {0, 16, 14, 8, 7, 12, 4, 3, 5, 11};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0 picks the stream type, bytes 1 and 2 the block sizes.
    const uint32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const uint32_t largest = 1u + data[1] * 64u;
    const uint32_t step = data[2];
    vtfuzz::FeedAndCompare(type, 0x10000, data + 3, size - 3, 1u + step % largest,
                           [=](size_t block) { return 1u + (block * 31u + step) % largest; });
    return 0;
}
