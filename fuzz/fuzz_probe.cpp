// Bytes → the probe over every input format and the parser it selects, in
// block sizes taken from the input. Its seeds are those of every format.
#include <cstddef>
#include <cstdint>

#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedStream(0, data, size);
    return 0;
}
