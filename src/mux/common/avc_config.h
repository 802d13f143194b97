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
    // The High profiles' chroma_format and bit depths, written only for
    // streams that are not 8-bit 4:2:0 (their readers need them).
    bool formatFields = false;
    uint8_t chromaFormat = 1;
    uint8_t bitDepthLumaMinus8 = 0;
    uint8_t bitDepthChromaMinus8 = 0;
};

// The format fields from the record's SPS (a NAL unit from its header byte),
// where it is of a High profile and not 8-bit 4:2:0.
void SetAvcFormatFields(AvcConfigRecord* record);

// 11 bytes, the parameter sets, and the format fields' 4.
uint32_t AvcConfigSize(const AvcConfigRecord& record);

// Writes AvcConfigSize(record) bytes; lengthSizeMinusOne is 3 (four-byte NAL
// unit lengths).
void PutAvcConfig(CByteSink& out, const AvcConfigRecord& record);

#endif
