#include "parse/ts_pes.h"

namespace {

// A 33-bit time stamp in its 5 bytes: 3 bits, then 15 and 15, each group
// followed by a marker bit.
uint64_t ReadTimeStamp(const uint8_t* p)
{
    return static_cast<uint64_t>((p[0] >> 1) & 0x07) << 30 | static_cast<uint64_t>(p[1]) << 22 |
           static_cast<uint64_t>(p[2] >> 1) << 15 | static_cast<uint64_t>(p[3]) << 7 | (p[4] >> 1);
}

}  // namespace

bool ReadPesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header)
{
    *header = PesHeader{};
    if (length < 9 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1)
        return false;
    header->streamId = bytes[3];
    header->headerLength = 9u + bytes[8];
    if (header->headerLength > length)
        return false;
    const uint32_t packetLength = static_cast<uint32_t>(bytes[4]) << 8 | bytes[5];
    // PES_packet_length counts the bytes after itself: 3 of flags and header
    // length, the header data, then the payload.
    header->bounded = packetLength != 0;
    if (header->bounded && packetLength + 6 > header->headerLength)
        header->payloadLength = packetLength + 6 - header->headerLength;
    header->ptsDtsFlags = bytes[7] >> 6;
    if (header->ptsDtsFlags >= 2 && bytes[8] >= 5) {
        header->hasPts = true;
        header->pts = ReadTimeStamp(bytes + 9);
    }
    if (header->ptsDtsFlags == 3 && bytes[8] >= 10) {
        header->hasDts = true;
        header->dts = ReadTimeStamp(bytes + 14);
    }
    return true;
}
