// Arbitrary MuxFrame sequences → the FLV muxer, file or stream form.
#include "mux_frame_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vfuzz::RunMuxer(data, size, MUX_TYPE_FLV, MUX_TYPE_FLV_STREAM);
    return 0;
}
