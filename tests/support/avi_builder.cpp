/*
 * Assembles AVI files in memory, has ffmpeg make others, and packs elementary streams into
 * 1040-byte blocks. An AVI is built from the inside out: a RIFF size comes before its body, so
 * each chunk or list is finished before its parent wraps it. BuildAvi does this for the headers,
 * the media chunks, the optional index and any further RIFF parts. The block functions stand apart
 * from it: a stream cut into 1024-byte payloads gets one 16-byte header per payload. Nothing is
 * kept between calls.
 */
#include "support/avi_builder.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "support/media.h"

namespace vtest {
namespace {

// Writes exactly four bytes: a short code is filled up with spaces, a long one cut.
void PutCode(Bytes* out, const std::string& code)
{
    for (size_t i = 0; i < 4; ++i)
        out->push_back(i < code.size() ? static_cast<uint8_t>(code[i]) : ' ');
}

Bytes List(const std::string& type, const Bytes& body)
{
    Bytes out;
    PutCode(&out, "LIST");
    // The size counts the type code as well as the body. No pad byte is needed, as the bodies
    // passed in consist of chunks already padded to even length.
    PutLe(&out, body.size() + 4, 4);
    PutCode(&out, type);
    Append(&out, body);
    return out;
}

Bytes Riff(const std::string& form, const Bytes& body)
{
    Bytes out;
    PutCode(&out, "RIFF");
    PutLe(&out, body.size() + 4, 4);
    PutCode(&out, form);
    Append(&out, body);
    return out;
}

Bytes Movi(const std::vector<AviChunk>& chunks)
{
    Bytes body;
    for (const AviChunk& c : chunks)
        Append(&body, AviChunkBytes(c));
    return List("movi", body);
}

}  // namespace

// The first character lands in the lowest byte, so a little-endian write restores the text: "H264"
// gives 0x34363248. Unlike PutCode, a short code leaves zero bytes.
uint32_t AviFourcc(const std::string& code)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && i < code.size(); ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(code[i])) << (8 * i);
    return v;
}

Bytes BitmapInfo(uint32_t width, uint32_t height, const std::string& compression)
{
    Bytes out;
    PutLe(&out, 40, 4);
    PutLe(&out, width, 4);
    PutLe(&out, height, 4);
    PutLe(&out, 1, 2);
    PutLe(&out, 24, 2);
    PutCode(&out, compression);
    PutLe(&out, width * height * 3, 4);
    out.resize(40, 0);
    return out;
}

Bytes WaveFormatEx(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample)
{
    Bytes out;
    // Bytes per sample frame across all channels: 16-bit stereo gives 4. The division rounds down,
    // so 4-bit mono gives 0, and the byte rate with it.
    const uint32_t align = channels * bitsPerSample / 8;
    PutLe(&out, formatTag, 2);
    PutLe(&out, channels, 2);
    PutLe(&out, sampleRate, 4);
    PutLe(&out, sampleRate * align, 4);
    PutLe(&out, align, 2);
    PutLe(&out, bitsPerSample, 2);
    PutLe(&out, 0, 2);
    return out;
}

Bytes AviChunkBytes(const AviChunk& chunk)
{
    Bytes out;
    PutCode(&out, chunk.id);
    PutLe(&out, chunk.body.size(), 4);
    Append(&out, chunk.body);
    // RIFF chunks start at even offsets. The pad byte is not in the size field: a 5-byte body
    // declares 5 but takes 14 bytes with its header.
    if (chunk.body.size() % 2)
        out.push_back(0);
    return out;
}

Bytes BuildAvi(const AviFile& file)
{
    Bytes avih;
    PutLe(&avih, 40000, 4);  // 25 frames a second
    PutLe(&avih, 0, 4);
    PutLe(&avih, 0, 4);
    PutLe(&avih, file.index ? 0x10 : 0, 4);
    PutLe(&avih, file.chunks.size(), 4);
    PutLe(&avih, 0, 4);
    PutLe(&avih, file.streams.size(), 4);
    PutLe(&avih, 0, 4);
    PutLe(&avih, file.width, 4);
    PutLe(&avih, file.height, 4);
    avih.resize(56, 0);
    Bytes hdrl = AviChunkBytes({"avih", avih});
    for (const AviStream& s : file.streams) {
        Bytes strh;
        PutCode(&strh, s.type);
        PutLe(&strh, s.handler, 4);
        PutLe(&strh, 0, 4);
        PutLe(&strh, 0, 4);
        PutLe(&strh, 0, 4);
        PutLe(&strh, s.scale, 4);
        PutLe(&strh, s.rate, 4);
        PutLe(&strh, 0, 4);
        PutLe(&strh, 0, 4);
        PutLe(&strh, 0, 4);
        PutLe(&strh, 0xFFFFFFFFu, 4);
        PutLe(&strh, s.sampleSize, 4);
        strh.resize(56, 0);
        Bytes strl = AviChunkBytes({"strh", strh});
        Append(&strl, AviChunkBytes({"strf", s.format}));
        Append(&hdrl, List("strl", strl));
    }
    Bytes body = List("hdrl", hdrl);
    Append(&body, Movi(file.chunks));
    if (file.index) {
        Bytes idx;
        // Index offsets count from the "movi" code itself, so the first chunk is at 4. After a
        // 5-byte body the next is at 4 + 8 + 6 = 18.
        uint32_t offset = 4;
        for (const AviChunk& c : file.chunks) {
            PutCode(&idx, c.id);
            PutLe(&idx, 0x10, 4);
            PutLe(&idx, offset, 4);
            PutLe(&idx, c.body.size(), 4);
            offset += 8 + static_cast<uint32_t>((c.body.size() + 1) & ~size_t{1});
        }
        Append(&body, AviChunkBytes({"idx1", idx}));
    }
    Bytes out = Riff("AVI ", body);
    // Each extension is a RIFF of its own after the first, outside that one's size and its index.
    for (const std::vector<AviChunk>& extension : file.extensions)
        Append(&out, Riff("AVIX", Movi(extension)));
    return out;
}

Bytes MakeFfmpegAvi(const FfmpegAviOptions& o, std::string* path)
{
    std::ostringstream key, args;
    key << "avi_" << o.video << "_" << o.tag << "_" << o.audio << "_" << o.sampleRate << "_" << o.seconds;
    args << "-f lavfi -i testsrc=size=320x240:rate=25:duration=" << o.seconds
         << " -f lavfi -i sine=frequency=440:sample_rate=" << o.sampleRate << ":duration=" << o.seconds
         << " -c:v " << (o.video == "h264" ? "libx264 -bf 0 -pix_fmt yuv420p" : "mpeg4 -flags +bitexact")
         << " -g 25 -vtag " << o.tag << " -c:a " << o.audio << " -ac 1 -f avi";
    if (path)
        *path = FfmpegCachedPath(key.str(), "avi");
    return FfmpegCached(key.str(), args.str(), "avi");
}

// Returns the offset just past the first "movi" bytes, where the chunks begin. A hit is at least
// 4, so 0 can only mean none was found.
size_t MoviStart(const Bytes& avi)
{
    for (size_t i = 0; i + 4 <= avi.size(); ++i) {
        if (std::memcmp(avi.data() + i, "movi", 4) == 0)
            return i + 4;
    }
    return 0;
}

Bytes FixedBlock(const FixedBlockHeader& header, const Bytes& payload)
{
    Bytes out = {0, 0, 1, 0xF2, 0, static_cast<uint8_t>(header.frameRate << 3)};
    // Both dimensions are stored in units of 16 pixels: 320x240 gives 20 << 3 | 15 << 9 = 0x1EA0.
    PutLe(&out, ((header.width / 16) & 63) << 3 | (header.height / 16) << 9, 2);
    PutLe(&out, header.time, 4);
    PutLe(&out, header.sequence, 4);
    Append(&out, payload);
    // Short payloads are filled with zeros; anything beyond 1024 bytes is cut off.
    out.resize(1040, 0);
    return out;
}

Bytes FixedBlockAudio(uint8_t encoding, uint8_t rateIndex, const Bytes& payload)
{
    Bytes out = {0, 0, 1, 0xF0, encoding, rateIndex};
    PutLe(&out, payload.size(), 2);
    // Fills the header up to 16 bytes, so it must come before the payload is appended.
    out.resize(16, 0);
    Append(&out, payload);
    return out;
}

// The last payload is zero-filled: 2500 bytes give three, the third with 452 bytes of the stream.
// An empty stream gives none.
std::vector<Bytes> CutIntoBlockPayloads(const Bytes& stream)
{
    std::vector<Bytes> out;
    for (size_t pos = 0; pos < stream.size(); pos += 1024) {
        const size_t end = std::min(stream.size(), pos + 1024);
        Bytes block(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(end));
        block.resize(1024, 0);
        out.push_back(block);
    }
    return out;
}

// A picture starts at the sequence header (0xB0) before it, or else at its own start code (0xB6).
// The flag keeps a picture from being listed twice: B0 at 0 and B6 at 40 and 900 give 0 and 900.
std::vector<size_t> Mpeg4PictureStarts(const Bytes& es)
{
    std::vector<size_t> starts;
    bool inHeaders = false;
    for (size_t i = 0; i + 4 <= es.size(); ++i) {
        if (es[i] || es[i + 1] || es[i + 2] != 1)
            continue;
        if (es[i + 3] == 0xB0 && !inHeaders) {
            starts.push_back(i);
            inHeaders = true;
        } else if (es[i + 3] == 0xB6) {
            if (!inHeaders)
                starts.push_back(i);
            inHeaders = false;
        }
    }
    return starts;
}

}  // namespace vtest
