// Bytes → the raw H.265 elementary stream parser, made for its stream type,
// in block sizes taken from the input.
#include <cstddef>
#include <cstdint>

#include "media/stream_types.h"
#include "recorder_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vtfuzz::FeedStream(STREAM_H265_ES, data, size);
    return 0;
}
