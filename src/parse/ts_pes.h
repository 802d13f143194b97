// The header of a PES packet as it opens the payload of a transport packet.
#ifndef VINTREL_PARSE_TS_PES_H
#define VINTREL_PARSE_TS_PES_H

#include <cstdint>

struct PesHeader {
    uint32_t streamId;
    uint32_t headerLength;   // bytes before the PES payload: 9 + PES_header_data_length
    bool bounded;            // PES_packet_length is not 0
    uint32_t payloadLength;  // from PES_packet_length when bounded
    uint32_t ptsDtsFlags;
    bool hasPts;
    bool hasDts;
    uint64_t pts;  // 33 bits, 90 kHz
    uint64_t dts;
};

// False when the bytes do not begin with a PES start code or the header does
// not end within them.
bool ReadPesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header);

// The time stamp that orders video frames evenly: the decoding time stamp
// when the header has one (with B-frames the presentation time stamps are
// out of order), else the presentation time stamp.
inline bool PesDecodingTime(const PesHeader& header, uint64_t* time)
{
    if (header.hasDts)
        *time = header.dts;
    else if (header.hasPts)
        *time = header.pts;
    else
        return false;
    return true;
}

#endif
