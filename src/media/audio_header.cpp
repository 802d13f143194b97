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

namespace {

// Kilobits per second of frmsizecod / 2.
constexpr uint32_t kAc3BitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint32_t kAc3Rates[3] = {48000, 44100, 32000};
// Full-bandwidth channels of each audio coding mode.
constexpr uint32_t kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

// 16-bit words in a sync frame of 1536 samples; at 44.1 kHz odd codes carry
// one word of padding.
uint32_t Ac3FrameWords(uint32_t fscod, uint32_t frmsizecod)
{
    const uint32_t rate = kAc3BitRates[frmsizecod / 2];
    if (fscod == 0)
        return rate * 2;
    if (fscod == 2)
        return rate * 3;
    return rate * 320 / 147 + (frmsizecod & 1);
}

}  // namespace

bool ReadAc3Header(const uint8_t* data, size_t length, Ac3Header* header)
{
    if (!data || length < 8 || data[0] != 0x0B || data[1] != 0x77)
        return false;
    const uint32_t fscod = data[4] >> 6;
    const uint32_t frmsizecod = data[4] & 0x3F;
    const uint32_t bsid = data[5] >> 3;
    if (fscod == 3 || frmsizecod > 37 || bsid > 8)
        return false;
    const uint32_t acmod = data[6] >> 5;
    // cmixlev, surmixlev and dsurmod take two bits each where the mode has them.
    uint32_t bit = 3;
    if ((acmod & 1) && acmod != 1)
        bit += 2;
    if (acmod & 4)
        bit += 2;
    if (acmod == 2)
        bit += 2;
    const uint32_t bits = (uint32_t{data[6]} << 8 | data[7]) << (bit);
    const uint32_t lfeon = (bits >> 15) & 1;
    header->fscod = fscod;
    header->frmsizecod = frmsizecod;
    header->bsid = bsid;
    header->bsmod = data[5] & 7;
    header->acmod = acmod;
    header->lfeon = lfeon;
    header->sampleRate = kAc3Rates[fscod];
    header->channels = kAc3Channels[acmod] + lfeon;
    header->frameLength = Ac3FrameWords(fscod, frmsizecod) * 2;
    return true;
}
