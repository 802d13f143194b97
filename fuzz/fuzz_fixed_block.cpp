// Bytes → the fixed-block parser and the picture cutter over its joined
// blocks, in block sizes taken from the input.
#include <cstddef>
#include <cstdint>

#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedStream(5, data, size);
    return 0;
}
