/*
 * Samples are read and written byte by byte as signed little-endian 16-bit values, so neither the
 * host's byte order nor the buffer's alignment matters. Both functions work inside the caller's
 * buffer: widening runs from the end to the front and narrowing from the front, so no sample is
 * overwritten before it is read. Where a conversion happens, an incomplete sample or frame at the
 * end is dropped from the returned length.
 */
#include "channels.h"

namespace {

int32_t ReadSample(const uint8_t* p)
{
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void WriteSample(uint8_t* p, int32_t value)
{
    const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(value));
    p[0] = static_cast<uint8_t>(bits & 0xFFu);
    p[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

uint32_t ConvertChannels(uint8_t* samples, uint32_t length, uint32_t inChannels, uint32_t outChannels)
{
    if (inChannels == 1 && outChannels == 2) {
        const uint32_t count = length / 2;
        // Walking backwards lets the doubled samples overwrite only what was already read.
        for (uint32_t i = count; i-- > 0;) {
            const uint8_t lo = samples[2 * i];
            const uint8_t hi = samples[2 * i + 1];
            samples[4 * i] = lo;
            samples[4 * i + 1] = hi;
            samples[4 * i + 2] = lo;
            samples[4 * i + 3] = hi;
        }
        return 4 * count;
    }
    if (inChannels == 2 && outChannels == 1) {
        const uint32_t pairs = length / 4;
        for (uint32_t i = 0; i < pairs; ++i) {
            int32_t sum = ReadSample(samples + 4 * i) + ReadSample(samples + 4 * i + 2);
            // Two loud channels can leave the 16-bit range: 30000 + 10000 gives 40000, stored as
            // 32767.
            sum = sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum);
            WriteSample(samples + 2 * i, sum);
        }
        return 2 * pairs;
    }
    if (inChannels > 2 && outChannels == 1)
        return MixToMono(samples, length, inChannels);
    return length;
}

uint32_t MixToMono(uint8_t* samples, uint32_t length, uint32_t channels)
{
    if (channels <= 1)
        return length;
    const uint32_t frames = length / (2 * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c)
            sum += ReadSample(samples + 2 * (i * channels + c));
        // The cast keeps the division signed; an unsigned divisor would turn a negative sum into a
        // huge positive one.
        WriteSample(samples + 2 * i, sum / static_cast<int32_t>(channels));
    }
    return 2 * frames;
}
