#include "parse/mpeg/ts_pes.h"

#include "media/byte_reader.h"

bool ReadPesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header)
{
    *header = PesHeader{};
    if (length < 9 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1)
        return false;
    header->streamId = bytes[3];
    header->headerLength = 9u + bytes[8];
    if (header->headerLength > length)
        return false;
    const uint32_t packetLength = Be16(bytes + 4);
    // PES_packet_length counts the bytes after itself: 3 of flags and header
    // length, the header data, then the payload.
    header->bounded = packetLength != 0;
    if (header->bounded && packetLength + 6 > header->headerLength)
        header->payloadLength = packetLength + 6 - header->headerLength;
    // Time stamps are read only where the header data holds them.
    header->times = ReadPesTimes(bytes, header->headerLength);
    return true;
}
