// Bytes → H264_Stream_GetPictureInfo. The first byte chooses the mode: even,
// the rest is one frame on a fresh stream; odd, the rest is a series of
// frames, each behind a two-byte big-endian length, all on one stream so that
// parameter sets and frame_num carry over from frame to frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "h264/h264_parser.h"

namespace {

void Describe(H264Stream* stream, const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the frame is caught.
    std::vector<uint8_t> frame(data, data + size);
    H264Frame input{frame.data(), static_cast<uint32_t>(frame.size())};
    H264PictureInfo info{};
    if (H264_Stream_GetPictureInfo(stream, &input, &info) == 0) {
        volatile uint8_t sink = 0;
        for (int32_t i = 0; i < info.spsLength; ++i)
            sink = sink + info.spsCopy[i];
        for (int32_t i = 0; i < info.ppsLength; ++i)
            sink = sink + info.ppsCopy[i];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    bool series = data[0] & 1;
    ++data;
    --size;
    H264Stream* stream = H264_Stream_Open();
    if (!stream)
        return 0;
    if (!series) {
        Describe(stream, data, size);
    } else {
        size_t pos = 0;
        while (size - pos >= 2) {
            size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (length > size - pos)
                length = size - pos;
            Describe(stream, data + pos, length);
            pos += length;
        }
    }
    H264_Stream_Close(stream);
    return 0;
}
