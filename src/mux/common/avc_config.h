// The AVC decoder configuration record that the MP4 avcC box and the FLV
// sequence header carry. Which parameter sets a record holds is each muxer's
// own rule; the writer puts their bytes as they came.
#ifndef VINTREL_MUX_AVC_CONFIG_H
#define VINTREL_MUX_AVC_CONFIG_H

#include <cstdint>

class CByteSink;

struct AvcConfigRecord {
    uint8_t configurationVersion;
    uint8_t profileIndication;
    uint8_t profileCompatibility;
    uint8_t levelIndication;
    uint8_t numSps;
    const uint8_t* sps;
    uint16_t spsLength;
    uint8_t numPps;
    const uint8_t* pps;
    uint16_t ppsLength;
};

// 11 bytes and the parameter sets.
uint32_t AvcConfigSize(const AvcConfigRecord& record);

// Writes AvcConfigSize(record) bytes; lengthSizeMinusOne is 3 (four-byte NAL
// unit lengths).
void PutAvcConfig(CByteSink& out, const AvcConfigRecord& record);

#endif
