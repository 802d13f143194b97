// Bytes → a sequence of MuxFrame descriptors fed to the MP4 muxer, then its
// end. Each frame is an 8-byte head followed by its payload:
//   byte 0: bit 0 media type (video / audio), bit 1 non-key, bits 2-7 codec index
//   byte 1: frame rate; byte 2: sample-rate index; byte 3: channels
//   bytes 4-5: width / 4 and height / 4; bytes 6-7: payload length, big-endian
// The output must come front to back and its top-level boxes must tile it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mux/common/mux.h"

namespace {

struct Output {
    std::vector<uint8_t> bytes;
};

int Receive(MuxOutput* record, void* user)
{
    auto* out = static_cast<Output*>(user);
    if (record->offset != out->bytes.size())
        std::abort();
    out->bytes.insert(out->bytes.end(), record->data, record->data + record->length);
    return 0;
}

void CheckTopLevel(const std::vector<uint8_t>& bytes)
{
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 8)
            std::abort();
        size_t size = static_cast<size_t>(bytes[pos]) << 24 | bytes[pos + 1] << 16 | bytes[pos + 2] << 8 |
                      bytes[pos + 3];
        if (size < 8 || size > bytes.size() - pos)
            std::abort();
        pos += size;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kCodecs[] = {1, 2, 3, 4, 7, 12, 16, 26, 31, 0};
    static const uint32_t kRates[] = {8000, 16000, 44100, 48000, 11025, 0, 7350, 96000};
    Output out;
    MuxParams params{20, &out, nullptr, nullptr, &Receive};
    MuxHandle muxer = Mux_Create(MUX_TYPE_MP4, &params);
    if (!muxer)
        return 0;
    Mux_Start(muxer, 0);
    size_t pos = 0;
    while (size - pos >= 8) {
        const uint8_t* head = data + pos;
        pos += 8;
        size_t length = static_cast<size_t>(head[6]) << 8 | head[7];
        if (length > size - pos)
            length = size - pos;
        // An exact-size copy, so that a read past the payload is caught.
        std::vector<uint8_t> payload(data + pos, data + pos + length);
        pos += length;
        MuxFrame frame{};
        frame.size = kMuxFrameSize;
        frame.data = payload.empty() ? nullptr : payload.data();
        frame.length = static_cast<uint32_t>(payload.size());
        frame.mediaType = (head[0] & 1) ? 2 : 1;
        frame.frameKind = (head[0] >> 1) & 1;
        frame.codec = kCodecs[(head[0] >> 2) % (sizeof kCodecs / sizeof kCodecs[0])];
        frame.frameRate = head[1];
        frame.sampleRate = kRates[head[2] % 8];
        frame.bitsPerSample = 16;
        frame.channels = head[3];
        frame.width = head[4] * 4u;
        frame.height = head[5] * 4u;
        Mux_InputFrame(muxer, &frame);
    }
    Mux_End(muxer, 0);
    Mux_Destroy(muxer);
    CheckTopLevel(out.bytes);
    return 0;
}
