/*
 * Builds transport stream packets from the inside out. A table body gets its CRC and pointer
 * field, a PES payload its header and time stamps, and both end in the step that brings each
 * packet to 188 bytes. Tables take exactly one packet with continuity counter 0, while a PES
 * packet is spread over as many as it needs and advances the caller's counter.
 */
#include "support/ts_builder.h"

namespace vtest {

namespace {

void PutBe(Bytes* out, uint64_t value, int bytes)
{
    for (int k = bytes - 1; k >= 0; --k)
        out->push_back(static_cast<uint8_t>(value >> (8 * k)));
}

// A section with its CRC, after a zero pointer field.
Bytes SectionPayload(Bytes section)
{
    // The CRC covers the section alone, so it is taken before the pointer field goes in front.
    const uint32_t crc = MpegCrc32(section.data(), section.size());
    PutBe(&section, crc, 4);
    section.insert(section.begin(), 0);
    return section;
}

// Spreads 33 bits over five bytes as 3, 15 and 15 bits, each group closed by a marker bit of 1.
// With prefix 2, t = 90000 gives 21 00 05 BF 21 in hex.
void PutTimeStamp(Bytes* out, uint8_t prefix, uint64_t t)
{
    out->push_back(static_cast<uint8_t>(prefix << 4 | ((t >> 30) & 0x07) << 1 | 1));
    out->push_back(static_cast<uint8_t>(t >> 22));
    out->push_back(static_cast<uint8_t>(((t >> 15) & 0x7F) << 1 | 1));
    out->push_back(static_cast<uint8_t>(t >> 7));
    out->push_back(static_cast<uint8_t>((t & 0x7F) << 1 | 1));
}

}  // namespace

// Nothing is inverted at the end, so running this over a section with its CRC appended gives 0.
uint32_t MpegCrc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

Bytes TsPacketOf(uint16_t pid, bool unitStart, uint8_t continuity, const Bytes& payload)
{
    const size_t used = payload.size() < 184 ? payload.size() : 184;
    Bytes packet = {0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F)),
                    static_cast<uint8_t>(pid)};
    if (used == 184) {
        packet.push_back(static_cast<uint8_t>(0x10 | (continuity & 0x0F)));
    } else {
        // adaptation_field_control 3: the adaptation field fills the rest.
        packet.push_back(static_cast<uint8_t>(0x30 | (continuity & 0x0F)));
        // Header 4, length byte 1, this field and the payload make 188: 100 payload bytes leave
        // 83, a flags byte and 82 of stuffing. At 183 payload bytes the length byte alone fills
        // the gap.
        const size_t adaptation = 183 - used;
        packet.push_back(static_cast<uint8_t>(adaptation));
        if (adaptation > 0) {
            packet.push_back(0x00);
            packet.insert(packet.end(), adaptation - 1, 0xFF);
        }
    }
    packet.insert(packet.end(), payload.begin(), payload.begin() + static_cast<long>(used));
    return packet;
}

Bytes PatPacket(const std::vector<std::pair<uint16_t, uint16_t>>& programs)
{
    Bytes s = {0x00};
    // The length counts what follows it, CRC included: 5 fixed bytes, 4 per program and 4 of CRC.
    // Up to 42 programs fit the packet.
    PutBe(&s, 0xB000 | (9 + 4 * programs.size()), 2);
    PutBe(&s, 1, 2);  // transport_stream_id
    s.insert(s.end(), {0xC1, 0x00, 0x00});
    for (const auto& p : programs) {
        PutBe(&s, p.first, 2);
        PutBe(&s, 0xE000 | p.second, 2);
    }
    return TsPacketOf(0, true, 0, SectionPayload(s));
}

Bytes PmtPacket(uint16_t pmtPid, const std::vector<PmtStream>& streams, uint8_t tableId, uint16_t programNumber)
{
    Bytes loop;
    for (const PmtStream& e : streams) {
        loop.push_back(e.streamType);
        PutBe(&loop, 0xE000 | e.pid, 2);
        PutBe(&loop, 0xF000 | e.info.size(), 2);
        loop.insert(loop.end(), e.info.begin(), e.info.end());
    }
    Bytes s = {tableId};
    // 13 is 9 fixed bytes after the length plus 4 of CRC.
    PutBe(&s, 0xB000 | (13 + loop.size()), 2);
    PutBe(&s, programNumber, 2);
    s.insert(s.end(), {0xC1, 0x00, 0x00});
    PutBe(&s, 0xE000 | kTestVideoPid, 2);  // PCR_PID
    PutBe(&s, 0xF000, 2);                  // no program descriptors
    s.insert(s.end(), loop.begin(), loop.end());
    return TsPacketOf(pmtPid, true, 0, SectionPayload(s));
}

Bytes PesPacket(const Bytes& payload, const PesOptions& o)
{
    Bytes times;
    uint8_t flags = 0;
    // The prefix nibble tells the stamps apart: 3 and 1 for a pair, 2 for a lone PTS. A DTS
    // without a PTS is not written.
    if (o.pts >= 0 && o.dts >= 0) {
        flags = 0xC0;
        PutTimeStamp(&times, 3, static_cast<uint64_t>(o.pts));
        PutTimeStamp(&times, 1, static_cast<uint64_t>(o.dts));
    } else if (o.pts >= 0) {
        flags = 0x80;
        PutTimeStamp(&times, 2, static_cast<uint64_t>(o.pts));
    }
    Bytes pes = {0x00, 0x00, 0x01, o.streamId};
    // 3 counts the two flag bytes and the header length byte; a PTS and 100 payload bytes give
    // 108.
    PutBe(&pes, o.bounded ? 3 + times.size() + payload.size() : 0, 2);
    pes.insert(pes.end(), {0x80, flags, static_cast<uint8_t>(times.size())});
    pes.insert(pes.end(), times.begin(), times.end());
    pes.insert(pes.end(), payload.begin(), payload.end());
    return pes;
}

std::vector<Bytes> PesPackets(uint16_t pid, const Bytes& payload, const PesOptions& options, uint8_t* continuity)
{
    const Bytes pes = PesPacket(payload, options);
    std::vector<Bytes> packets;
    for (size_t pos = 0; pos < pes.size(); pos += 184) {
        const size_t n = pes.size() - pos < 184 ? pes.size() - pos : 184;
        // A 400-byte PES packet becomes 184, 184 and 32 bytes, with only the first marked as a
        // unit start.
        packets.push_back(TsPacketOf(pid, pos == 0, (*continuity)++,
                                     Bytes(pes.begin() + static_cast<long>(pos), pes.begin() + static_cast<long>(pos + n))));
    }
    return packets;
}

}  // namespace vtest
