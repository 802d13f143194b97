// Bytes → the program stream parser, in block sizes taken from the input;
// every delivered frame's bytes are read, and the input is ended so that the
// frames still gathered are delivered as well.
#include <cstddef>
#include <cstdint>

#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedStream(7, data, size);
    return 0;
}
