#include "parse/mpeg/pes_header.h"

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
