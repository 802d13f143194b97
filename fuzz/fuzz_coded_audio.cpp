// Compressed audio → the decoder adapter. Byte 0 chooses AAC or MPEG audio;
// then payloads, each a 4-byte head (output capacity in 256-byte steps,
// payload length, both little-endian 16-bit) and its bytes. The decoded
// block must lie within the capacity, in whole sample frames of a rate and
// channel count a decoder can give.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/frame_info.h"
#include "mux_frame_feed.h"
#include "writers/coded_audio_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vfuzz::InputReader in(data, size);
    const uint32_t encoding = in.U8() & 1 ? ENC_MPEG_AUDIO : ENC_AAC;
    CodedAudioDecoder* decoder = nullptr;
    if (CodedAudioOpen(encoding, &decoder) != CODEDAUDIO_OK)
        return 0;
    while (!in.AtEnd()) {
        // An exact-size output buffer, so that a write past its end shows.
        std::vector<uint8_t> out(1 + (in.U16() & 0x3FF) * 256);
        size_t taken = 0;
        const uint8_t* payload = in.Take(in.U16(), &taken);
        const std::vector<uint8_t> copy(payload, payload + taken);
        CodedAudioBlock block{};
        const int32_t rc = CodedAudioDecode(decoder, copy.data(), static_cast<uint32_t>(copy.size()), out.data(),
                                            static_cast<uint32_t>(out.size()), &block);
        if (block.length > out.size())
            std::abort();
        if (block.length > 0) {
            if (block.channels < 1 || block.channels > 64 || block.sampleRate == 0 ||
                block.length % (2 * block.channels) != 0)
                std::abort();
        } else if (rc == CODEDAUDIO_OK) {
            std::abort();
        }
    }
    CodedAudioClose(decoder);
    return 0;
}
