// Raw AAC frames as RIFF files carry them (WAVE format tag 0x00FF, or the
// HE-AAC tag 0x1610 with raw payloads), given the ADTS header by which the
// rest of the library reads AAC.
#ifndef VINTREL_PARSE_RAW_AAC_H
#define VINTREL_PARSE_RAW_AAC_H

#include <cstdint>

constexpr uint32_t kAdtsHeaderLength = 7;

struct AacConfig {
    uint32_t profile;         // ADTS profile: audio object type − 1
    uint32_t frequencyIndex;
    uint32_t channels;        // channel configuration
};

// The configuration of the raw frames a WAVEFORMATEX of length bytes
// announces: from its AudioSpecificConfig, else from its rate and channel
// count as AAC LC. False when its frames are not raw AAC (they carry ADTS
// headers of their own) or the rate has no AAC index.
bool RawAacConfig(const uint8_t* format, uint32_t length, AacConfig* config);

// Stores the 7-byte ADTS header of a frame of payloadLength bytes.
void PutAdtsHeader(uint8_t* dst, const AacConfig& config, uint32_t payloadLength);

#endif
