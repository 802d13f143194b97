// MPEG-2 program streams built from their layout (ISO/IEC 13818-1), as
// cameras write them: a program stream map, video pictures split over PES
// packets, audio packets between them.
#ifndef VINTREL_TESTS_SUPPORT_PS_BUILDER_H
#define VINTREL_TESTS_SUPPORT_PS_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace vtest {

// A 5-byte PTS or DTS field; prefix 2 for a PTS alone, 3 and 1 for a PTS
// and DTS pair.
Bytes MpegTimeField(uint8_t prefix, uint64_t value);

// An MPEG-2 pack header (14 bytes, no stuffing).
Bytes PackHeader(uint64_t scr);

struct PesFields {
    uint8_t streamId = 0xE0;
    Bytes payload;
    int64_t pts = -1;  // -1: none
    int64_t dts = -1;  // -1: none (only with a PTS)
    int headerDataExtra = 0;  // stuffing bytes in the PES header
    int64_t lengthField = -1;  // instead of the true PES_packet_length
};
Bytes PesPacket(const PesFields& fields);

// A program stream map of (stream_type, elementary_stream_id) entries.
Bytes StreamMapPacket(const std::vector<std::pair<uint8_t, uint8_t>>& entries);

struct CameraStream {
    std::vector<Bytes> pictures;  // access units, in decoding order
    std::vector<bool> keys;       // the key frames, before which the map is repeated
    uint8_t videoType = 0x1B;     // 0x1B H.264, 0x10 MPEG-4 Part 2
    uint32_t ticksPerPicture = 3600;
    Bytes audio;                  // G.711 A-law, 8000 Hz mono
    uint32_t audioChunk = 320;    // bytes per audio packet: 40 ms
    uint32_t maxPesPayload = 4000;  // larger pictures go over several PES
};

// One pack per picture (its PES packets, only the first stamped) and one per
// audio chunk, in time order; the map before every key frame.
Bytes MakeCameraProgramStream(const CameraStream& stream);

struct FfmpegPsOptions {
    std::string muxer = "vob";  // "vob" or "dvd": no stream map, H.264 on 0xE2, audio on 0xC0
    std::string profile = "main";
    int width = 352;
    int height = 288;
    int rate = 25;
    double seconds = 2;
    int gop = 12;
    int bframes = 0;
    std::string audioCodec = "mp2";  // empty: no audio
    int sampleRate = 48000;
    int channels = 2;
};

// A program stream written by ffmpeg, cached in the build folder; empty when
// ffmpeg fails.
Bytes MakeFfmpegProgramStream(const FfmpegPsOptions& options);

}  // namespace vtest

#endif
