/*
 * Expands G.711 and PCM payloads to linear samples. G.711 codes are looked up in two tables of 256
 * entries, each computed on first use and then shared by the plain converters, the decoder class
 * and DecodeToPcm16. Where samples are written as bytes, the low byte comes first on any host.
 * None of the functions is told how large out is, so the caller must provide the room, two bytes
 * for each G.711 code.
 */
#include "audio_decoder.h"

#include <array>
#include <cstring>

namespace {

using ExpansionTable = std::array<int16_t, 256>;

// The XOR undoes the inversion of every other bit that A-law applies for transmission. Code 0xD5
// becomes 0x80, segment 0, and gives 8; code 0xAA becomes 0xFF, segment 7, and gives (240 + 264)
// << 6 = 32256.
int16_t ExpandAlaw(uint8_t code)
{
    const uint8_t value = static_cast<uint8_t>(code ^ 0x55u);
    int32_t magnitude = static_cast<int32_t>(value & 0x0Fu) << 4;
    const int32_t segment = (value & 0x70) >> 4;
    if (segment == 0) {
        magnitude += 8;
    } else {
        // 0x108 is the implied leading bit, 0x100, plus half a step, which puts the result in the
        // middle of its interval.
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    // In A-law a set sign bit means positive, the opposite of the inverted u-law value below.
    return static_cast<int16_t>((value & 0x80u) != 0 ? magnitude : -magnitude);
}

int16_t ExpandUlaw(uint8_t code)
{
    // These two codes decode to zero by the rule; they are kept apart so that
    // the signal's sign survives.
    if (code == 0x7F) {
        return -2;
    }
    if (code == 0xFF) {
        return 2;
    }
    // u-law codes are sent inverted. Code 0x80 becomes 0x7F, and (120 + 132) << 7 less the bias of
    // 132 gives 32124, so the largest magnitude fits 16 bits.
    const uint8_t value = static_cast<uint8_t>(~code);
    int32_t magnitude = ((static_cast<int32_t>(value & 0x0Fu) << 3) + 0x84) << ((value & 0x70) >> 4);
    magnitude -= 0x84;
    return static_cast<int16_t>((value & 0x80u) != 0 ? -magnitude : magnitude);
}

const ExpansionTable& AlawTable()
{
    // A local static is initialised once even when several threads arrive together, and the table
    // is only read afterwards.
    static const ExpansionTable table = [] {
        ExpansionTable t{};
        for (uint32_t i = 0; i < 256; ++i) {
            t[i] = ExpandAlaw(static_cast<uint8_t>(i));
        }
        return t;
    }();
    return table;
}

const ExpansionTable& UlawTable()
{
    static const ExpansionTable table = [] {
        ExpansionTable t{};
        for (uint32_t i = 0; i < 256; ++i) {
            t[i] = ExpandUlaw(static_cast<uint8_t>(i));
        }
        return t;
    }();
    return table;
}

void ExpandInto(const ExpansionTable& table, const uint8_t* codes, uint8_t* out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        // The unsigned copy keeps the two's complement bits: -8 becomes 0xFFF8 and is stored as F8
        // FF.
        const uint16_t sample = static_cast<uint16_t>(table[codes[i]]);
        out[2 * i] = static_cast<uint8_t>(sample & 0xFFu);
        out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
    }
}

}  // namespace

int32_t AlawToLinear(const uint8_t* codes, int16_t* out, uint32_t count, uint32_t* outLength)
{
    const ExpansionTable& table = AlawTable();
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = table[codes[i]];
    }
    *outLength = 2 * count;
    return 1;
}

int32_t UlawToLinear(const uint8_t* codes, int16_t* out, uint32_t count, uint32_t* outLength)
{
    const ExpansionTable& table = UlawTable();
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = table[codes[i]];
    }
    *outLength = 2 * count;
    return 1;
}

// outLength is left untouched for a refused encoding, while a missing payload counts as success
// with 0 bytes.
int32_t CG711Decoder::Decode(const FrameInfo* frame, uint8_t* out, uint32_t* outLength)
{
    if (frame->encoding != ENC_G711_ALAW && frame->encoding != ENC_G711_ULAW) {
        return -1;
    }
    const ExpansionTable& table = frame->encoding == ENC_G711_ALAW ? AlawTable() : UlawTable();
    if (frame->payload != nullptr) {
        ExpandInto(table, frame->payload, out, frame->payloadLength);
    }
    *outLength = frame->payload != nullptr ? 2 * frame->payloadLength : 0;
    return 1;
}

// Copies the payload as it is, so 8-bit and 24-bit samples keep their width here, unlike in
// DecodeToPcm16. Success is 0, where the G.711 decoder returns 1.
int32_t CPcmDecoder::Decode(const FrameInfo* frame, uint8_t* out, uint32_t* outLength)
{
    if (frame->payload != nullptr && frame->payloadLength > 0) {
        std::memcpy(out, frame->payload, frame->payloadLength);
    }
    *outLength = frame->payload != nullptr ? frame->payloadLength : 0;
    return 0;
}

// The caller owns the decoder and deletes it.
CAudioDecoder* CreateAudioDecoder(uint32_t encoding)
{
    switch (encoding) {
    case ENC_G711_ALAW:
    case ENC_G711_ULAW:
        return new CG711Decoder();
    case ENC_PCM8:
    case ENC_PCM16:
        return new CPcmDecoder();
    default:
        return nullptr;
    }
}

uint32_t PcmSampleBytes(uint32_t encoding, uint32_t bitsPerSample)
{
    switch (encoding) {
    case ENC_G711_ALAW:
    case ENC_G711_ULAW:
    case ENC_PCM8:
        return 1;
    case ENC_PCM16:
        // 32 is not taken for 32-bit samples: AVI states the bits of a whole
        // sample frame, and 16-bit stereo comes as 32.
        return bitsPerSample == 24 ? 3 : 2;
    default:
        return 0;
    }
}

uint32_t DecodeToPcm16(const FrameInfo* frame, uint8_t* out)
{
    if (frame->payload == nullptr) {
        return 0;
    }
    const uint32_t length = frame->payloadLength;
    switch (frame->encoding) {
    case ENC_G711_ALAW:
        ExpandInto(AlawTable(), frame->payload, out, length);
        return 2 * length;
    case ENC_G711_ULAW:
        ExpandInto(UlawTable(), frame->payload, out, length);
        return 2 * length;
    case ENC_PCM16: {
        const uint32_t width = PcmSampleBytes(ENC_PCM16, frame->bitsPerSample);
        if (width == 2) {
            // An odd last byte is half a sample and is dropped: 5 bytes give 4.
            const uint32_t even = length & ~1u;
            if (even > 0) {
                std::memcpy(out, frame->payload, even);
            }
            return even;
        }
        // Little-endian samples: the two bytes that matter come last.
        const uint32_t count = length / width;
        // The lowest byte of each sample is skipped, so 56 34 12 becomes 34 12, the sample 0x1234.
        // One or two bytes left over at the end are not read.
        for (uint32_t i = 0; i < count; ++i) {
            out[2 * i] = frame->payload[i * width + width - 2];
            out[2 * i + 1] = frame->payload[i * width + width - 1];
        }
        return 2 * count;
    }
    case ENC_PCM8:
        for (uint32_t i = 0; i < length; ++i) {
            // 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
            const uint16_t sample = static_cast<uint16_t>((static_cast<int32_t>(frame->payload[i]) - 128) * 256);
            out[2 * i] = static_cast<uint8_t>(sample & 0xFFu);
            out[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
        return 2 * length;
    default:
        return 0;
    }
}
