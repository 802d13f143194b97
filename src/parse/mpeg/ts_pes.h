// The header of a PES packet as it opens the payload of a transport packet.
#ifndef VINTREL_PARSE_TS_PES_H
#define VINTREL_PARSE_TS_PES_H

#include <cstdint>

#include "parse/mpeg/pes_header.h"

struct PesHeader {
    uint32_t streamId;
    uint32_t headerLength;   // bytes before the PES payload: 9 + PES_header_data_length
    bool bounded;            // PES_packet_length is not 0
    uint32_t payloadLength;  // from PES_packet_length when bounded
    PesTimes times;
};

// False when the bytes do not begin with a PES start code or the header does
// not end within them.
bool ReadPesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header);

#endif
