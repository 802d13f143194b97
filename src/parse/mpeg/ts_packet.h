// One 188-byte transport packet: its PID, whether it starts a PES packet or
// table section, and where its payload lies.
#ifndef VINTREL_PARSE_TS_PACKET_H
#define VINTREL_PARSE_TS_PACKET_H

#include <cstdint>

constexpr uint32_t kTsPacketSize = 188;
constexpr uint8_t kTsSyncByte = 0x47;
constexpr uint32_t kTsPatPid = 0;

struct TsPacket {
    uint32_t pid;
    bool unitStart;          // payload_unit_start_indicator
    const uint8_t* payload;  // null when the packet carries none
    uint32_t payloadLength;
};

// Reads the header of the packet at bytes (kTsPacketSize of them). A packet
// with adaptation_field_control 0 or 2, or whose adaptation field fills it,
// has no payload.
void ReadTsPacket(const uint8_t* bytes, TsPacket* packet);

#endif
