#include "parse/riff/raw_aac.h"

#include <algorithm>

#include "media/audio_header.h"
#include "media/byte_reader.h"

namespace {

constexpr uint32_t kTagRawAac = 0x00FF;
constexpr uint32_t kTagHeAac = 0x1610;
constexpr uint32_t kExtraOffset = 18;       // after cbSize
constexpr uint32_t kHeAacInfoLength = 12;   // HEAACWAVEINFO before its AudioSpecificConfig
constexpr uint32_t kPayloadRaw = 0;

// Object type, frequency index and channel configuration of an
// AudioSpecificConfig; false when it is too short or uses an escape.
bool ReadAudioSpecificConfig(const uint8_t* p, uint32_t length, AacConfig* config)
{
    if (length < 2)
        return false;
    const uint32_t bits = Be16(p);
    const uint32_t objectType = bits >> 11;
    const uint32_t frequencyIndex = (bits >> 7) & 0xF;
    if (objectType == 0 || objectType == 31 || frequencyIndex == 15)
        return false;
    // ADTS names the four first object types only; SBR and PS streams
    // decode as their AAC LC core.
    config->profile = objectType <= 4 ? objectType - 1 : 1;
    config->frequencyIndex = frequencyIndex;
    config->channels = (bits >> 3) & 0xF;
    return true;
}

}  // namespace

bool RawAacConfig(const uint8_t* format, uint32_t length, AacConfig* config)
{
    if (length < 16)
        return false;
    const uint32_t tag = Le16(format);
    const uint32_t extra = length >= kExtraOffset ? Le16(format + 16) : 0;
    uint32_t configAt = kExtraOffset;
    if (tag == kTagHeAac) {
        if (extra < kHeAacInfoLength || length < kExtraOffset + kHeAacInfoLength ||
            Le16(format + kExtraOffset) != kPayloadRaw)
            return false;
        configAt += kHeAacInfoLength;
    } else if (tag != kTagRawAac) {
        return false;
    }
    const uint32_t end = std::min(length, kExtraOffset + extra);
    if (end > configAt && ReadAudioSpecificConfig(format + configAt, end - configAt, config))
        return true;
    const int32_t index = AacFrequencyIndex(Le32(format + 4));
    if (index < 0)
        return false;
    config->profile = 1;
    config->frequencyIndex = static_cast<uint32_t>(index);
    config->channels = Le16(format + 2);
    return true;
}

void PutAdtsHeader(uint8_t* dst, const AacConfig& config, uint32_t payloadLength)
{
    const uint32_t frameLength = payloadLength + kAdtsHeaderLength;
    dst[0] = 0xFF;
    dst[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    dst[2] = static_cast<uint8_t>((config.profile & 3) << 6 | (config.frequencyIndex & 0xF) << 2 |
                                  (config.channels >> 2 & 1));
    dst[3] = static_cast<uint8_t>((config.channels & 3) << 6 | (frameLength >> 11 & 3));
    dst[4] = static_cast<uint8_t>(frameLength >> 3);
    dst[5] = static_cast<uint8_t>((frameLength & 7) << 5 | 0x1F);  // buffer fullness 0x7FF: variable rate
    dst[6] = 0xFC;
}
