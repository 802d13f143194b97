/*
 * Reads PES headers of the MPEG-2 and MPEG-1 forms into the same PesHeader, so that callers can
 * treat both alike. Both readers clear the header first, check the start code, find where the
 * payload begins and derive its length from the packet length. They share one decoder for the
 * 5-byte time stamp fields.
 */
#include "parse/mpeg/pes_header.h"

#include "media/byte_reader.h"

uint64_t ReadMpegTimeStamp(const uint8_t* f)
{
    uint64_t value = 0;
    // The fields carry 3, 8, 7, 8 and 7 bits, the lowest bit of bytes 0, 2 and 4 being a marker.
    // 21 00 05 BF 21 gives 2 << 15 | 191 << 7 | 16 = 90000.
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
    // The value 2 announces a PTS alone and 3 both stamps. The PTS fills bytes 9 to 13 and the DTS
    // bytes 14 to 18, hence the limits 14 and 19; a header that ends between them yields the PTS
    // alone.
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
    // The comparison keeps the unsigned subtraction from wrapping. A packet length of 100 with 5
    // bytes of header data leaves 106 - 14 = 92 bytes of payload.
    if (header->bounded && header->packetLength + 6 > header->headerLength)
        header->payloadLength = header->packetLength + 6 - header->headerLength;
    // Time stamps are read only where the header data holds them.
    header->times = ReadPesTimes(bytes, header->headerLength);
    return true;
}

namespace {

constexpr uint32_t kMaxMpeg1Stuffing = 16;

// Where the time stamp fields end, from their first byte at i; 0 when the
// bytes hold no field of the MPEG-1 form there.
uint32_t ReadMpeg1Times(const uint8_t* bytes, uint32_t length, uint32_t i, PesTimes* times)
{
    const uint8_t b = bytes[i];
    if (b == 0x0F)
        return i + 1;
    // The upper four bits tell a lone PTS (2) from a PTS with DTS (3). A field cut short falls
    // through to 0, like an unknown form.
    if ((b & 0xF0) == 0x20 && i + 5 <= length) {
        times->flags = FRAME_HAS_PTS;
        times->pts = ReadMpegTimeStamp(bytes + i);
        return i + 5;
    }
    if ((b & 0xF0) == 0x30 && i + 10 <= length) {
        times->flags = FRAME_HAS_PTS | FRAME_HAS_DTS;
        times->pts = ReadMpegTimeStamp(bytes + i);
        times->dts = ReadMpegTimeStamp(bytes + i + 5);
        return i + 10;
    }
    return 0;
}

}  // namespace

bool ReadMpeg1PesHeader(const uint8_t* bytes, uint32_t length, PesHeader* header)
{
    *header = PesHeader{};
    if (length < 7 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1)
        return false;
    uint32_t i = 6;
    // Stuffing beyond the limit leaves i on another 0xFF, which ReadMpeg1Times rejects.
    while (i < length && bytes[i] == 0xFF && i < 6 + kMaxMpeg1Stuffing)
        ++i;
    if (i < length && (bytes[i] & 0xC0) == 0x40)
        i += 2;  // STD_buffer_scale and STD_buffer_size
    // The buffer field may have moved i past the end, and ReadMpeg1Times reads the byte at i
    // unchecked.
    if (i >= length)
        return false;
    PesTimes times;
    const uint32_t end = ReadMpeg1Times(bytes, length, i, &times);
    if (end == 0)
        return false;
    // The header is filled only now, so a failed read leaves it all zero. The shortest form, 0x0F
    // at byte 6, gives a header length of 7.
    header->streamId = bytes[3];
    header->headerLength = end;
    header->packetLength = Be16(bytes + 4);
    header->bounded = header->packetLength != 0;
    if (header->bounded && header->packetLength + 6 > end)
        header->payloadLength = header->packetLength + 6 - end;
    header->times = times;
    return true;
}
