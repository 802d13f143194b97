// Bytes → the QRPT stream parser, in block sizes taken from the input.
#include <cstddef>
#include <cstdint>

#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedStream(3, data, size);
    return 0;
}
