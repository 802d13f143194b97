#include "parse/mpeg/pes_header.h"

#include "media/byte_reader.h"

uint64_t ReadMpegTimeStamp(const uint8_t* f)
{
    uint64_t value = 0;
    if (f[0] & 1)
        value |= uint64_t{static_cast<uint8_t>(f[0] >> 1) & 7u} << 30 | uint64_t{f[1]} << 22;
    if (f[2] & 1)
        value |= uint64_t{static_cast<uint8_t>(f[2] >> 1)} << 15 | uint64_t{f[3]} << 7;
    if (f[4] & 1)
        value |= uint64_t{static_cast<uint8_t>(f[4] >> 1)};
    return value;
}

PesTimes ReadPesTimes(const uint8_t* packet, uint32_t available)
{
    PesTimes times;
    if (available < 9)
        return times;
    const uint32_t flags = packet[7] >> 6;
    if ((flags == 2 || flags == 3) && available >= 14) {
        times.flags |= FRAME_HAS_PTS;
        times.pts = ReadMpegTimeStamp(packet + 9);
    }
    if (flags == 3 && available >= 19) {
        times.flags |= FRAME_HAS_DTS;
        times.dts = ReadMpegTimeStamp(packet + 14);
    }
    return times;
}

void SetFrameTimes(FrameInfo* record, const PesTimes& times)
{
    if (times.flags & FRAME_HAS_PTS)
        SetFramePts(record, times.pts);
    if (times.flags & FRAME_HAS_DTS)
        SetFrameDts(record, times.dts);
}

bool ReadPesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header)
{
    *header = PesHeader{};
    if (length < 9 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1)
        return false;
    header->streamId = bytes[3];
    header->headerLength = 9u + bytes[8];
    if (header->headerLength > length)
        return false;
    // PES_packet_length counts the bytes after itself: 3 of flags and header
    // length, the header data, then the payload.
    header->packetLength = Be16(bytes + 4);
    header->bounded = header->packetLength != 0;
    if (header->bounded && header->packetLength + 6 > header->headerLength)
        header->payloadLength = header->packetLength + 6 - header->headerLength;
    // Time stamps are read only where the header data holds them.
    header->times = ReadPesTimes(bytes, header->headerLength);
    return true;
}
