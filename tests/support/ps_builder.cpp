/*
 * Builds MPEG-2 program streams byte by byte, or has ffmpeg write one. Small functions each return
 * one unit as its own byte vector: a time field, a pack header, a PES packet or a stream map. The
 * camera builder wraps each picture and audio chunk in a pack with its time, sorts the packs by
 * that time and closes with the end code. The ffmpeg path shares none of this and only turns its
 * options into a cache key and an argument string.
 */
#include "support/ps_builder.h"

#include <algorithm>
#include <sstream>

#include "support/media.h"

namespace vtest {

namespace {

void PutBe16(Bytes* out, uint32_t v)
{
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

}  // namespace

// The 33-bit value is split into 3, 15 and 15 bits, each group followed by a marker bit of 1.
// Prefix 2 with 90000 gives 21 00 05 BF 21.
Bytes MpegTimeField(uint8_t prefix, uint64_t v)
{
    return {static_cast<uint8_t>(prefix << 4 | ((v >> 30) & 7) << 1 | 1), static_cast<uint8_t>(v >> 22),
            static_cast<uint8_t>(((v >> 15) & 0x7F) << 1 | 1), static_cast<uint8_t>(v >> 7),
            static_cast<uint8_t>((v & 0x7F) << 1 | 1)};
}

Bytes PackHeader(uint64_t scr)
{
    // '01', SCR base with its marker bits, SCR extension 0, mux rate, no
    // stuffing.
    const uint64_t b = scr;
    Bytes h = {0, 0, 1, 0xBA};
    // SCR bits 32 to 30, a marker, then bits 29 and 28; the bytes below go on in the same way. An
    // scr of 90000 gives 44 00 16 FC 84 01 for the six bytes.
    h.push_back(static_cast<uint8_t>(0x44 | ((b >> 27) & 0x38) | ((b >> 28) & 3)));
    h.push_back(static_cast<uint8_t>(b >> 20));
    h.push_back(static_cast<uint8_t>(((b >> 12) & 0xF8) | 4 | ((b >> 13) & 3)));
    h.push_back(static_cast<uint8_t>(b >> 5));
    h.push_back(static_cast<uint8_t>(((b << 3) & 0xF8) | 4));
    h.push_back(0x01);
    // In units of 50 bytes per second. The 22 bits are followed by two marker bits, which gives 01
    // 86 A3.
    const uint32_t muxRate = 25000;
    h.push_back(static_cast<uint8_t>(muxRate >> 14));
    h.push_back(static_cast<uint8_t>(muxRate >> 6));
    h.push_back(static_cast<uint8_t>((muxRate << 2) | 3));
    h.push_back(0xF8);
    return h;
}

Bytes PesPacket(const PesFields& s)
{
    Bytes header;
    uint8_t flags = 0;
    // A DTS without a PTS matches neither branch, so no time is written and the flags stay 0.
    if (s.pts >= 0 && s.dts >= 0) {
        flags = 0xC0;
        Append(&header, MpegTimeField(3, static_cast<uint64_t>(s.pts)));
        Append(&header, MpegTimeField(1, static_cast<uint64_t>(s.dts)));
    } else if (s.pts >= 0) {
        flags = 0x80;
        Append(&header, MpegTimeField(2, static_cast<uint64_t>(s.pts)));
    }
    // Stuffing counts towards the header data length, which is written as one byte below, so times
    // and stuffing together must stay within 255 bytes.
    header.insert(header.end(), static_cast<size_t>(s.headerDataExtra), 0xFF);
    Bytes out = {0, 0, 1, s.streamId};
    // Counts all that follows the length field: two flag bytes, the header length byte, header
    // data and payload. A 4000-byte payload with a PTS gives 3 + 5 + 4000 = 4008. A lengthField of
    // 0 also replaces it.
    const size_t length = 3 + header.size() + s.payload.size();
    PutBe16(&out, s.lengthField >= 0 ? static_cast<uint32_t>(s.lengthField) : static_cast<uint32_t>(length));
    out.push_back(0x80);
    out.push_back(flags);
    out.push_back(static_cast<uint8_t>(header.size()));
    Append(&out, header);
    Append(&out, s.payload);
    return out;
}

Bytes StreamMapPacket(const std::vector<std::pair<uint8_t, uint8_t>>& entries)
{
    Bytes body = {0xE0, 0xFF};  // current_next_indicator, version; marker bits
    PutBe16(&body, 0);          // program_stream_info_length
    // Each entry takes 4 bytes: type, stream id and a zero descriptor length. Two entries give 8
    // here and a body of 18 bytes.
    PutBe16(&body, static_cast<uint32_t>(4 * entries.size()));
    for (const auto& e : entries) {
        body.push_back(e.first);
        body.push_back(e.second);
        PutBe16(&body, 0);
    }
    Append(&body, {0, 0, 0, 0});  // CRC_32, not checked by the readers
    Bytes out = {0, 0, 1, 0xBC};
    PutBe16(&out, static_cast<uint32_t>(body.size()));
    Append(&out, body);
    return out;
}

Bytes MakeCameraProgramStream(const CameraStream& s)
{
    // One second on the 90 kHz clock.
    const uint64_t start = 90000;
    struct Pack {
        uint64_t time;
        Bytes bytes;
    };
    std::vector<Pack> packs;
    for (size_t i = 0; i < s.pictures.size(); ++i) {
        const uint64_t pts = start + i * s.ticksPerPicture;
        Bytes pack = PackHeader(pts);
        // Pictures beyond the end of keys count as not key. The map names the audio stream even
        // when there is no audio.
        if (i < s.keys.size() && s.keys[i])
            Append(&pack, StreamMapPacket({{s.videoType, 0xE0}, {0x90, 0xC0}}));
        const Bytes& picture = s.pictures[i];
        // maxPesPayload must be above 0 or pos never advances. With 4000, a picture of 9000 bytes
        // becomes packets of 4000, 4000 and 1000.
        for (size_t pos = 0; pos < picture.size(); pos += s.maxPesPayload) {
            PesFields pes;
            pes.payload.assign(picture.begin() + static_cast<long>(pos),
                               picture.begin() + static_cast<long>(std::min(picture.size(), pos + s.maxPesPayload)));
            if (pos == 0)
                pes.pts = static_cast<int64_t>(pts);
            Append(&pack, PesPacket(pes));
        }
        packs.push_back({pts, pack});
    }
    for (size_t pos = 0, k = 0; pos < s.audio.size(); pos += s.audioChunk, ++k) {
        // Multiplying before dividing keeps the ticks exact: chunk 1 of 320 bytes falls at 90000 +
        // 3600 = 93600, level with picture 1 at the default rate.
        const uint64_t pts = start + k * 90000 * s.audioChunk / 8000;
        Bytes pack = PackHeader(pts);
        PesFields pes;
        pes.streamId = 0xC0;
        pes.pts = static_cast<int64_t>(pts);
        pes.payload.assign(s.audio.begin() + static_cast<long>(pos),
                           s.audio.begin() + static_cast<long>(std::min(s.audio.size(), pos + s.audioChunk)));
        Append(&pack, PesPacket(pes));
        packs.push_back({pts, pack});
    }
    // Stability matters for equal times: pictures were added first, so a picture stays ahead of
    // the audio of the same instant.
    std::stable_sort(packs.begin(), packs.end(), [](const Pack& a, const Pack& b) { return a.time < b.time; });
    Bytes out;
    for (const Pack& p : packs)
        Append(&out, p.bytes);
    Append(&out, {0, 0, 1, 0xB9});  // program end code
    return out;
}

Bytes MakeFfmpegProgramStream(const FfmpegPsOptions& o)
{
    std::ostringstream key, args;
    // Every option used in the arguments must also be in the key, or a stream cached for other
    // options could be taken for this one.
    key << "ps_" << o.muxer << "_" << o.profile << "_" << o.width << "x" << o.height << "_r" << o.rate << "_"
        << o.seconds << "s_g" << o.gop << "_b" << o.bframes << "_" << (o.audioCodec.empty() ? "none" : o.audioCodec)
        << "_" << o.sampleRate << "_" << o.channels;
    args << "-f lavfi -i testsrc=size=" << o.width << "x" << o.height << ":rate=" << o.rate;
    if (!o.audioCodec.empty())
        args << " -f lavfi -i sine=frequency=440:sample_rate=" << o.sampleRate;
    args << " -t " << o.seconds << " -c:v libx264 -threads 1 -pix_fmt yuv420p -profile:v " << o.profile << " -g "
         << o.gop << " -bf " << o.bframes;
    // Tested a second time because ffmpeg wants all inputs named before the options of the output.
    if (!o.audioCodec.empty())
        args << " -c:a " << o.audioCodec << " -ac " << o.channels;
    args << " -f " << o.muxer;
    return FfmpegCached(key.str(), args.str(), o.muxer);
}

}  // namespace vtest
