// The header of an MPEG-2 PES packet (ISO/IEC 13818-1), read the same way
// for program and transport streams: its length, the payload length it
// states and its time stamps.
#ifndef VINTREL_PARSE_PES_HEADER_H
#define VINTREL_PARSE_PES_HEADER_H

#include <cstdint>

#include "media/frame_info.h"

// 33-bit, 90 kHz values; flags holds FRAME_HAS_PTS and FRAME_HAS_DTS.
struct PesTimes {
    uint32_t flags = 0;
    uint64_t pts = 0;
    uint64_t dts = 0;

    // The decoding time: the DTS when the header carries one, else the PTS.
    uint64_t DecodingTime() const { return (flags & FRAME_HAS_DTS) ? dts : pts; }
};

// The 33-bit value of a 5-byte PTS or DTS field. Bytes 0 and 1 count only
// when the marker bit of byte 0 is set, bytes 2 and 3 only with that of byte
// 2, byte 4 only with its own.
uint64_t ReadMpegTimeStamp(const uint8_t* field);

// PTS and DTS of the PES packet whose start code 00 00 01 xx begins at
// packet, with available bytes from there; none when the PTS_DTS_flags say so
// or the fields lie beyond the available bytes.
PesTimes ReadPesTimes(const uint8_t* packet, uint32_t available);

// Puts the time stamps into the record's time fields.
void SetFrameTimes(FrameInfo* record, const PesTimes& times);

struct PesHeader {
    uint32_t streamId;
    uint32_t headerLength;   // bytes before the PES payload: 9 + PES_header_data_length
    uint32_t packetLength;   // PES_packet_length: the bytes after the field itself
    bool bounded;            // PES_packet_length is not 0
    uint32_t payloadLength;  // from PES_packet_length when bounded; 0 when it is shorter than the header
    PesTimes times;
};

// False when the bytes do not begin with a PES start code or the header does
// not end within them.
bool ReadPesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header);

// The MPEG-1 form (ISO/IEC 11172-1) of the same header: up to 16 stuffing
// bytes, an optional STD buffer field, then a PTS, a PTS and a DTS, or the
// byte 0x0F for none. False for bytes in neither form or cut short.
bool ReadMpeg1PesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header);

// Whether the header after the packet length is of the MPEG-2 form ('10'
// in its first two bits), which MPEG-1 headers never begin with.
inline bool IsMpeg2PesHeader(const uint8_t* bytes, uint32_t length)
{
    return length > 6 && (bytes[6] & 0xC0) == 0x80;
}

#endif
