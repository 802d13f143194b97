// AVI (RIFF) files written from their layout, and the fixed 0x1F2-block
// recorder format, so that a test reads as a table of chunks or blocks.
#ifndef VINTREL_TESTS_SUPPORT_AVI_BUILDER_H
#define VINTREL_TESTS_SUPPORT_AVI_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

struct AviStream {
    std::string type = "vids";  // "vids" or "auds"
    uint32_t handler = 0;       // strh fccHandler as stored (little-endian word)
    uint32_t scale = 1;
    uint32_t rate = 25;
    uint32_t sampleSize = 0;
    Bytes format;               // strf body
};

// A four-character code as the little-endian word that holds it.
uint32_t AviFourcc(const std::string& code);
Bytes BitmapInfo(uint32_t width, uint32_t height, const std::string& compression);
Bytes WaveFormatEx(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

struct AviChunk {
    std::string id;  // "00dc", "01wb", …
    Bytes body;      // odd bodies get a pad byte
};

struct AviFile {
    uint32_t width = 352;
    uint32_t height = 288;
    std::vector<AviStream> streams;
    std::vector<AviChunk> chunks;  // the first movi list
    bool index = true;             // an idx1 after the first movi list
    // Further RIFF lists of type AVIX, each with one movi list.
    std::vector<std::vector<AviChunk>> extensions;
};

Bytes AviChunkBytes(const AviChunk& chunk);
Bytes BuildAvi(const AviFile& file);

// An AVI written by ffmpeg: 320x240 test pictures and a 440 Hz tone, mono.
struct FfmpegAviOptions {
    std::string video = "h264";     // "h264" (libx264, no B-frames) or "mpeg4"
    std::string tag = "H264";       // the fourcc ffmpeg writes
    std::string audio = "pcm_s16le";  // "pcm_s16le", "pcm_alaw", "pcm_mulaw"
    int sampleRate = 8000;
    int seconds = 2;
};
Bytes MakeFfmpegAvi(const FfmpegAviOptions& options, std::string* path = nullptr);
// Offset of the first byte after "movi", or 0 when there is none.
size_t MoviStart(const Bytes& avi);

// Fixed-block format: 00 00 01 F2, byte 5 = rate << 3, 16-bit size word,
// time, block number, then exactly 1024 stream bytes.
struct FixedBlockHeader {
    uint8_t frameRate = 25;
    uint32_t width = 352;  // multiples of 16
    uint32_t height = 288;
    uint32_t time = 0;     // seconds since 1970, UTC
    uint32_t sequence = 1;
};
Bytes FixedBlock(const FixedBlockHeader& header, const Bytes& payload);
// 00 00 01 F0 with a 16-byte header: encoding, rate index, length.
Bytes FixedBlockAudio(uint8_t encoding, uint8_t rateIndex, const Bytes& payload);
// The stream cut into 1024-byte block payloads, the last one padded with
// zero bytes.
std::vector<Bytes> CutIntoBlockPayloads(const Bytes& stream);

// Start offsets of the pictures of an MPEG-4 Part 2 elementary stream: a
// picture begins at its VOP start code, or at the first header (00 00 01 B0)
// before it.
std::vector<size_t> Mpeg4PictureStarts(const Bytes& es);

}  // namespace vtest

#endif
