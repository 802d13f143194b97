#include "media/audio_header.h"

namespace {

// The sampling frequencies of the AAC frequency index; 13 to 15 are reserved.
const uint32_t kAacRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                16000, 12000, 11025, 8000,  7350,  0,     0,     0};

}  // namespace

int32_t AacFrequencyIndex(uint32_t sampleRate)
{
    for (int32_t i = 0; i < 13; ++i) {
        if (kAacRates[i] == sampleRate)
            return i;
    }
    return -1;
}

bool ReadAdtsHeader(const uint8_t* data, size_t length, AdtsHeader* header)
{
    // Sync word 0xFFF and layer 0; the ID bit (MPEG-2 or MPEG-4) may be either.
    if (length < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0)
        return false;
    header->headerLength = (data[1] & 0x01) ? 7 : 9;
    header->frameLength = (static_cast<uint32_t>(data[3] & 0x03) << 11) | (data[4] << 3) | (data[5] >> 5);
    header->audioObjectType = ((data[2] >> 6) & 0x03) + 1;
    header->frequencyIndex = (data[2] >> 2) & 0x0F;
    header->sampleRate = kAacRates[header->frequencyIndex];
    header->channels = ((data[2] & 0x01) << 2) | (data[3] >> 6);
    return header->frameLength >= header->headerLength;
}

namespace {

// Bit rates in kbit/s by bitrate_index 1 to 14: MPEG-1 layers I, II, III,
// then MPEG-2 and 2.5 layer I, and layers II and III.
const uint32_t kMpegBitRates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

}  // namespace

bool ReadMpegAudioHeader(const uint8_t* data, size_t length, MpegAudioHeader* header)
{
    if (length < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0)
        return false;
    const uint32_t version = (data[1] >> 3) & 0x03;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    const uint32_t layer = (data[1] >> 1) & 0x03;    // 3 layer I, 2 layer II, 1 layer III
    const uint32_t bitRateIndex = data[2] >> 4;
    const uint32_t rateIndex = (data[2] >> 2) & 0x03;
    if (version == 1 || layer == 0 || rateIndex == 3 || bitRateIndex == 15)
        return false;
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    uint32_t rate = kRates[rateIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;
    header->sampleRate = rate;
    header->mpeg1 = version == 3;
    header->layer = 4 - layer;
    header->channels = ((data[3] >> 6) & 0x03) == 3 ? 1 : 2;
    if (layer == 3)
        header->frameSamples = 384;
    else if (layer == 1 && version != 3)
        header->frameSamples = 576;
    else
        header->frameSamples = 1152;
    const uint32_t table = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
    const uint32_t padding = (data[2] >> 1) & 0x01;
    header->frameLength = 0;
    if (bitRateIndex != 0) {
        const uint32_t bitRate = kMpegBitRates[table][bitRateIndex - 1] * 1000;
        // A slot is 4 bytes in layer I and 1 byte otherwise.
        if (layer == 3)
            header->frameLength = (12 * bitRate / rate + padding) * 4;
        else
            header->frameLength = header->frameSamples / 8 * bitRate / rate + padding;
    }
    return true;
}
