// Transport streams built from their layouts: packets, program association
// and program map sections, PES packets cut into packets, so that a parser
// test reads as a list of packets.
#ifndef VINTREL_TESTS_SUPPORT_TS_BUILDER_H
#define VINTREL_TESTS_SUPPORT_TS_BUILDER_H

#include <cstdint>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace vtest {

constexpr uint16_t kTestPmtPid = 0x1000;
constexpr uint16_t kTestVideoPid = 0x100;
constexpr uint16_t kTestAudioPid = 0x101;

// One 188-byte packet: the payload after the header, padded with an
// adaptation field of stuffing bytes (payloads over 184 bytes are cut).
Bytes TsPacketOf(uint16_t pid, bool unitStart, uint8_t continuity, const Bytes& payload);

// A program association section with pointer field, in one packet.
Bytes PatPacket(const std::vector<std::pair<uint16_t, uint16_t>>& programs);  // number, PMT PID
// A program map section with pointer field, in one packet.
struct PmtStream {
    uint8_t streamType;
    uint16_t pid;
    Bytes info;  // descriptors
};
Bytes PmtPacket(uint16_t pmtPid, const std::vector<PmtStream>& streams, uint8_t tableId = 2,
                uint16_t programNumber = 1);

struct PesOptions {
    uint8_t streamId = 0xE0;
    int64_t pts = -1;       // none when negative
    int64_t dts = -1;
    bool bounded = false;   // PES_packet_length stated instead of 0
};
// A PES packet: its header and payload.
Bytes PesPacket(const Bytes& payload, const PesOptions& options);
// The packets of one PES packet on pid; continuity counts on from *continuity.
std::vector<Bytes> PesPackets(uint16_t pid, const Bytes& payload, const PesOptions& options, uint8_t* continuity);

// The CRC of MPEG-2 sections (polynomial 0x04C11DB7, no reflection).
uint32_t MpegCrc32(const uint8_t* data, size_t size);

}  // namespace vtest

#endif
