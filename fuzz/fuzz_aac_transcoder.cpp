// Audio frames of arbitrary encoding, rate, channel count and payload → the
// AAC transcoder, opened as the MP4 writer opens it: at the first frame's
// rate and channel count. Byte 0 chooses that rate, byte 1 the channels; then
// frames, each a 6-byte head (encoding, rate, channels, output capacity in
// 256-byte steps, payload length little-endian) and its payload. Encoded output must be whole ADTS frames
// within the capacity; AAC must come out as it went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mux_frame_feed.h"
#include "writers/aac_transcoder.h"

namespace {

void CheckAdts(const uint8_t* out, uint32_t length)
{
    uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 7 || out[pos] != 0xFF || (out[pos + 1] & 0xF6) != 0xF0)
            std::abort();
        const uint32_t frame = (out[pos + 3] & 3u) << 11 | out[pos + 4] << 3 | out[pos + 5] >> 5;
        if (frame < 7 || frame > length - pos)
            std::abort();
        pos += frame;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kRates[] = {8000, 16000, 44100, 48000, 11025, 22050, 32000, 7350};
    static const uint32_t kEncodings[] = {ENC_G711_ALAW, ENC_G711_ULAW, ENC_PCM16, ENC_PCM8, ENC_AAC, 0, ENC_H264};
    vfuzz::InputReader in(data, size);
    const uint32_t rate = kRates[in.U8() % 8];
    const uint32_t channels = 1 + in.U8() % 2;
    CAacTranscoder transcoder;
    if (transcoder.Init() != 0)
        return 0;
    AacEncoderConfig config{rate, channels, 2 * rate};
    transcoder.Configure(&config);
    while (!in.AtEnd()) {
        FrameInfo frame{};
        frame.type = FRAME_TYPE_AUDIO;
        frame.encoding = kEncodings[in.U8() % 7];
        const uint8_t rateByte = in.U8();
        frame.sampleRate = rateByte & 0x80 ? kRates[rateByte % 8] : rate;
        frame.bitsPerSample = 16;
        frame.channels = in.U8() % 4;
        // An exact-size output buffer, so that a write past its end shows.
        std::vector<uint8_t> out(1 + (in.U8() << 8));
        size_t taken = 0;
        const uint8_t* payload = in.Take(in.U16(), &taken);
        const std::vector<uint8_t> copy(payload, payload + taken);
        frame.payload = copy.empty() ? nullptr : copy.data();
        frame.payloadLength = static_cast<uint32_t>(copy.size());
        uint32_t length = 0;
        const int32_t result =
            transcoder.Convert(frame, out.data(), static_cast<uint32_t>(out.size()), &length);
        if (length > out.size())
            std::abort();
        if (result == 0 && frame.encoding == ENC_AAC &&
            (length != copy.size() || std::memcmp(out.data(), copy.data(), length) != 0))
            std::abort();
        if (result == 0 && frame.encoding != ENC_AAC)
            CheckAdts(out.data(), length);
    }
    std::vector<uint8_t> tail(1u << 16);
    uint32_t length = 0;
    if (transcoder.Flush(tail.data(), static_cast<uint32_t>(tail.size()), &length) == 0)
        CheckAdts(tail.data(), length);
    transcoder.Shutdown();
    return 0;
}
