// Bytes → the "QR"-prefixed frame parser made for its stream type, in block
// sizes taken from the input.
#include <cstddef>
#include <cstdint>

#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedStream(16, data, size);
    return 0;
}
