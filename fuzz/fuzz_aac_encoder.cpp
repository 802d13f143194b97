// Bytes → the AAC encoder adapter. Byte 0 chooses the sample rate, byte 1
// the channel count (0 to 7), byte 2 the bit rate in kbit/s; then blocks, each
// a 4-byte head (channels, blockAlign, length big-endian) and its samples;
// the last byte's low bit asks for a flush. ADTS output must chain exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "writers/aac_encoder.h"

namespace {

void CheckAdts(const uint8_t* out, uint32_t length)
{
    uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 7 || out[pos] != 0xFF || out[pos + 1] != 0xF1)
            std::abort();
        uint32_t frame = (out[pos + 3] & 3u) << 11 | out[pos + 4] << 3 | out[pos + 5] >> 5;
        if (frame < 7 || frame > length - pos)
            std::abort();
        pos += frame;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kRates[] = {8000, 16000, 44100, 48000, 22050, 12345, 7350, 96000};
    if (size < 3)
        return 0;
    AacEncoderContext* context = nullptr;
    if (AacEncCreate(&context) != 0)
        return 0;
    AacEncoderConfig config{kRates[data[0] % 8], data[1] % 8u, data[2] * 1000u};
    AacEncOpen(&config, context);
    std::vector<uint8_t> out(1u << 16);
    size_t pos = 3;
    while (size - pos >= 4) {
        const uint8_t* head = data + pos;
        pos += 4;
        size_t length = static_cast<size_t>(head[2]) << 8 | head[3];
        if (length > size - pos)
            length = size - pos;
        std::vector<uint8_t> samples(data + pos, data + pos + length);
        pos += length;
        PcmBlock block{samples.empty() ? nullptr : samples.data(), static_cast<int32_t>(config.sampleRate),
                       static_cast<uint32_t>(samples.size()), 16, head[1] % 16, head[0] % 8};
        uint32_t produced = 0;
        if (AacEncEncode(context, &block, out.data(), static_cast<uint32_t>(out.size()), &produced) == 0)
            CheckAdts(out.data(), produced);
    }
    if (data[size - 1] & 1) {
        uint32_t produced = 0;
        if (AacEncFlush(context, out.data(), static_cast<uint32_t>(out.size()), &produced) == 0)
            CheckAdts(out.data(), produced);
    }
    AacEncClose(context);
    return 0;
}
