/*
 * Builds a short byte sequence for each key that ProbeSighting knows, with the key in the place
 * where its format has it and enough structure around it to tell the format. Many sequences repeat
 * the key or a related one at the distance that the length field before it gives, so lengths and
 * filler sizes have to be changed together. Keys are written high byte first by KeyBytes, most
 * length fields low byte first by Le32.
 */
#include "support/probe_sightings.h"

#include "parse/core/input_formats.h"
#include "support/bit_writer.h"
#include "support/recorder_builders.h"

namespace vtest {

namespace {

Bytes Le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Copies exactly four characters without the terminator, so s must have at least four; "fmt "
// needs its trailing space.
Bytes Text(const char* s)
{
    return Bytes(s, s + 4);
}

Bytes Filler(size_t n)
{
    return Bytes(n, 0x11);
}

// A 40-byte frame of the QRAV layout: its length at byte 12, the trailer tag
// and the length again at its end.
Bytes QravLayoutFrame(uint32_t key)
{
    Bytes frame = Concat({KeyBytes(key), Filler(8), Le32(40), Filler(16)});
    // The key, 8 filler bytes, the length and 16 filler bytes make 32; the tag and the second
    // length bring the frame to the stated 40.
    return Concat({frame, Text("qrav"), Le32(40)});
}

Bytes QrHeader(uint32_t length)
{
    // The first 8 bytes count towards length, so it must be at least 8; a smaller value would wrap
    // around in the subtraction.
    return Concat({{'Q', 'R', 0x20, 0}, Le32(length), Filler(length - 8)});
}

Bytes TransportPacket()
{
    // Sync byte, PID 0x1FFF (a null packet) and payload only: 4 header bytes and 184 payload bytes
    // make the 188 of a packet.
    Bytes p = Concat({{0x47, 0x1F, 0xFF, 0x10}, Bytes(184, 0xFF)});
    return p;
}

// Baseline profile, 320x240, order counts of type 2, no VUI.
Bytes H264SpsRbsp()
{
    BitWriter w;
    // The size is coded in macroblocks less one: 19 gives 20 * 16 = 320 and 14 gives 15 * 16 =
    // 240.
    w.Bits(66, 8).Bits(0xC0, 8).Bits(30, 8).Ue(0).Ue(0).Ue(2).Ue(1).Flag(false).Ue(19).Ue(14);
    w.Flag(true).Flag(true).Flag(false).Flag(false).TrailingBits();
    return w.Bytes();
}

Bytes H264PpsRbsp()
{
    BitWriter w;
    w.Ue(0).Ue(0).Flag(false).Flag(false).Ue(0).Ue(0).Ue(0).Flag(false).Bits(0, 2).Se(0).Se(0).Se(0);
    w.Flag(true).Flag(false).Flag(false).TrailingBits();
    return w.Bytes();
}

}  // namespace

Bytes H264Opening(uint8_t firstHeader)
{
    const Bytes parameterSets = Concat({NalUnit(0x67, H264SpsRbsp()), NalUnit(0x68, H264PpsRbsp())});
    // Only the start and header of an IDR slice; its start code marks where the parameter set
    // before it ends.
    const Bytes next = {0, 0, 0, 1, 0x65};
    // The low five bits are the NAL unit type. The reference bits above them do not affect the
    // choice, and firstHeader is written out with them unchanged.
    switch (firstHeader & 0x1F) {
    case 9:
        return Concat({NalUnit(firstHeader, {0xF0}), parameterSets, next});
    case 6:
        // one SEI message: a payload of type 5 and two bytes
        return Concat({NalUnit(firstHeader, {0x05, 0x02, 0x11, 0x22, 0x80}), parameterSets, next});
    default:
        return Concat({NalUnit(firstHeader, H264SpsRbsp()), NalUnit(0x68, H264PpsRbsp()), next});
    }
}

Bytes H265Opening(uint8_t firstHeader)
{
    const Bytes vps = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0xFF, 0xFF, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x80};
    const Bytes sps = {0, 0, 0, 1, 0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x80};
    const Bytes pps = {0, 0, 0, 1, 0x44, 0x01, 0xC1, 0x72, 0xB4, 0x62, 0x40};
    const Bytes next = {0, 0, 0, 1, 0x26, 0x01};
    const Bytes parameterSets = Concat({vps, sps, pps, next});
    // The whole byte is compared here. In H.265 the type sits one bit up: 0x46 >> 1 is 35, a
    // delimiter, and 0x4E >> 1 is 39, a prefix SEI.
    switch (firstHeader) {
    case 0x46:
        return Concat({{0, 0, 0, 1, 0x46, 0x01, 0x50}, parameterSets});
    case 0x4E:
        return Concat({{0, 0, 0, 1, 0x4E, 0x01, 0x05, 0x02, 0x11, 0x22, 0x80}, parameterSets});
    default:
        return parameterSets;
    }
}

Bytes KeyBytes(uint32_t key)
{
    return {static_cast<uint8_t>(key >> 24), static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
            static_cast<uint8_t>(key)};
}

Bytes ProbeSighting(uint32_t key)
{
    const Bytes picture = {0, 0, 1, 0xB6, 0x10, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    switch (key) {
    case kKeyFixedBlock:
        // The key comes back at offset 4 + 1036 = 1040.
        return Concat({KeyBytes(key), Filler(1036), KeyBytes(key)});
    case kKeyQrpt:
        // 4 key bytes, 4 length bytes and the 16 bytes that the length counts put the second key
        // at offset 24.
        return Concat({KeyBytes(key), Le32(16), Filler(16), KeyBytes(key), Le32(0)});
    case kKeyAvi:
    case kKeyWave:
        return Concat({Text("RIFF"), Le32(1000), KeyBytes(key), Text(key == kKeyAvi ? "LIST" : "fmt "), Le32(4)});
    case kKeyProgramStream:
        // An MPEG-2 pack header without stuffing, then the end code.
        return Concat({KeyBytes(key), {0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8}, {0, 0, 1, 0xB9}});
    case kKeyTransportStream:
        return Concat({TransportPacket(), TransportPacket(), TransportPacket()});
    case kKeyFtyp:
        // The box size 0x18 is 24: 8 header bytes, the major brand, the minor version and two
        // compatible brands. An empty free box follows right after it.
        return Concat({{0, 0, 0, 0x18}, Text("ftyp"), Text("isom"), {0, 0, 2, 0}, Text("isom"), Text("mp41"),
                       {0, 0, 0, 8}, Text("free")});
    case kKeyQrav:
    case kKeyQrii:
        return Concat({QravLayoutFrame(key), QravLayoutFrame(kKeyQrav)});
    case kKeyQravTrailer:
        // Opens with the trailer of an earlier frame, as when reading starts in the middle of a
        // stream, and a complete frame follows.
        return Concat({Text("qrav"), Le32(40), QravLayoutFrame(kKeyQrav)});
    case kKeyPrivateFA:
    case kKeyPrivateFC:
        // The length comes right after the key, so the next key is at 4 + 4 + 8 = 16. In the next
        // case 8 more bytes stand before the length, which moves it to 24.
        return Concat({KeyBytes(key), Le32(8), Filler(8), KeyBytes(kKeyPrivateFC)});
    case kKeyPrivateFB:
    case kKeyPrivateFD:
        return Concat({KeyBytes(key), Filler(8), Le32(8), Filler(8), KeyBytes(kKeyPrivateFC)});
    case kKeyMpeg4Vop:
        return Concat({picture, picture, picture});
    case kKeyAudioFrame:
        return Concat({EsAudioFrame(14, 0, Filler(40)), EsAudioFrame(14, 0, Filler(40)), KeyBytes(key)});
    case kKeyAsfProperties:
        // The key is the first 4 bytes of the 16-byte identifier. The size is 64 bits, written as
        // two halves, and counts the whole object: 16 + 8 + 80 = 104.
        return Concat({KeyBytes(key), {0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65},
                       Le32(104), Le32(0), Filler(80)});
    case kKeyQrPrefix:
        // Three different lengths put the headers at offsets 0, 40 and 104, so the second and
        // third are found only by following the lengths.
        return Concat({QrHeader(40), QrHeader(64), QrHeader(20)});
    case kKeyH264Delimiter:
    case kKeyH264Sei:
    case kKeyH264SpsHigh:
    case kKeyH264SpsMiddle:
    case kKeyH264SpsLow:
        // The cast keeps the lowest byte of the key, which becomes the header byte of the first
        // NAL unit.
        return H264Opening(static_cast<uint8_t>(key));
    case kKeyH265Vps:
    case kKeyH265Delimiter:
    case kKeyH265Sei:
        return H265Opening(static_cast<uint8_t>(key));
    default:
        return {};
    }
}

}  // namespace vtest
