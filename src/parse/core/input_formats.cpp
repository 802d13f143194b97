#include "parse/core/input_formats.h"

#include <cstring>

#include "parse/recorder/audio_frame_parser.h"
#include "parse/riff/avi_stream_parser.h"
#include "parse/recorder/fixed_block_parser.h"
#include "parse/es/h264_es_parser.h"
#include "parse/es/h265_es_parser.h"
#include "parse/es/mpeg4_es_parser.h"
#include "parse/recorder/private_frame_parser.h"
#include "parse/mpeg/program_stream_parser.h"
#include "parse/recorder/qr_prefix_parser.h"
#include "parse/recorder/qrav_parser.h"
#include "parse/recorder/qrpt_parser.h"
#include "parse/mpeg/transport_stream_parser.h"
#include "parse/riff/wave_parser.h"

namespace {

constexpr Signature Once(uint32_t key)
{
    return {key, SIGNATURE_FRAME};
}

constexpr Signature NalStream(uint32_t key)
{
    return {key, SIGNATURE_NAL_STREAM};
}

const InputFormat kInputFormats[] = {
    {STREAM_QRPT, "QRPT stream", {Once(kKeyQrpt)}, CreateQrptParser, OF_TYPE_DIRECT, true},
    {STREAM_PRIVATE_FRAMES,
     "private start-code frames (0x1FA-0x1FD)",
     {Once(kKeyPrivateFC), Once(kKeyPrivateFD), Once(kKeyPrivateFA), Once(kKeyPrivateFB)},
     CreatePrivateFrameParser,
     OF_TYPE_DIRECT,
     true},
    {STREAM_FIXED_BLOCKS,
     "fixed 0x1F2 blocks",
     {Once(kKeyFixedBlock)},
     CreateFixedBlockParser,
     OF_TYPE_DIRECT_SIZED,
     true},
    // Its parser hands the whole stream over to the parser of the first
    // recorder video start code it meets; the type is the one its signature
    // stands for until then.
    {STREAM_ES_AUDIO,
     "0x1F0 audio frames",
     {{kKeyAudioFrame, SIGNATURE_TWO_FRAMES}},
     CreateAudioFrameParser,
     OF_TYPE_PROBED,
     true},
    {STREAM_PROGRAM,
     "MPEG-2 program stream",
     {Once(kKeyProgramStream)},
     CreateProgramStreamParser,
     OF_TYPE_DIRECT_SIZED,
     true},
    {STREAM_QRAV,
     "QRAV stream",
     {Once(kKeyQrav), Once(kKeyQravTrailer), Once(kKeyQrii)},
     CreateQravParser,
     OF_TYPE_DIRECT,
     true},
    {STREAM_MPEG4_ES,
     "MPEG-4 Part 2 elementary stream",
     {{kKeyMpeg4Vop, SIGNATURE_TWO_FRAMES}},
     CreateMpeg4EsParser,
     OF_TYPE_PROBED,
     true},
    {STREAM_TRANSPORT,
     "MPEG-2 transport stream",
     {{kKeyTransportStream, SIGNATURE_PACKET_RUN}},
     CreateTransportStreamParser,
     OF_TYPE_DIRECT_SIZED,
     true},
    // No signature of its own: the QRAV parser gives this type to the frames
    // that carry extension record 0x94.
    {STREAM_QRAV_EXT94, "QRAV stream (0x94 frames)", {}, nullptr, OF_TYPE_PROBED, true},
    {STREAM_AVI, "AVI stream", {Once(kKeyAvi)}, CreateAviStreamParser, OF_TYPE_DIRECT, true},
    {STREAM_QR_PREFIX,
     "QR-prefixed frames",
     {{kKeyQrPrefix, SIGNATURE_QR_HEADER_RUN}},
     CreateQrPrefixParser,
     OF_TYPE_DIRECT,
     true},
    {STREAM_WAVE, "WAVE stream", {Once(kKeyWave)}, CreateWaveParser, OF_TYPE_PROBED, true},
    // Bare streams of NAL units, known only by the units they open with.
    {STREAM_H264_ES,
     "H.264 elementary stream",
     {NalStream(kKeyH264SpsHigh), NalStream(kKeyH264SpsMiddle), NalStream(kKeyH264SpsLow),
      NalStream(kKeyH264Delimiter), NalStream(kKeyH264Sei)},
     CreateH264EsParser,
     OF_TYPE_DIRECT,
     true},
    {STREAM_H265_ES,
     "H.265 elementary stream",
     {NalStream(kKeyH265Vps), NalStream(kKeyH265Delimiter), NalStream(kKeyH265Sei)},
     CreateH265EsParser,
     OF_TYPE_DIRECT,
     true},
    // Shares the pack start code with the program stream: the program stream
    // parser tells the two apart by the first pack header.
    {STREAM_MPEG1_SYSTEM, "MPEG-1 system stream", {}, nullptr, OF_TYPE_PROBED, true},
    // Files that only a file parser reads: recognised, and never cut into
    // frames.
    {STREAM_MP4_FILE, "MP4 file", {{kKeyFtyp, SIGNATURE_FILE_LAYOUT}}, nullptr, OF_TYPE_PROBED, false},
    {STREAM_ASF_FILE, "ASF file", {{kKeyAsfProperties, SIGNATURE_FILE_LAYOUT}}, nullptr, OF_TYPE_PROBED, false},
};

// The openings of files that other programs write, which a recording never
// begins with.
struct ForeignOpening {
    uint8_t bytes[4];
    uint8_t length;
};

const ForeignOpening kForeignOpenings[] = {
    {{0x1A, 0x45, 0xDF, 0xA3}, 4},  // Matroska, WebM (EBML)
    {{'O', 'g', 'g', 'S'}, 4},
    {{'f', 'L', 'a', 'C'}, 4},
    {{'I', 'D', '3'}, 3},           // MP3 with its tag
    {{0x89, 'P', 'N', 'G'}, 4},
    {{0xFF, 0xD8, 0xFF}, 3},        // JPEG
    {{'G', 'I', 'F', '8'}, 4},
    {{'P', 'K', 3, 4}, 4},          // ZIP
    {{'P', 'K', 5, 6}, 4},          // empty ZIP
    {{'%', 'P', 'D', 'F'}, 4},
};

// An MPEG audio frame header: 11 sync bits, a layer, a bitrate index other
// than the forbidden one, a stated sample rate.
bool OpensMpegAudio(const uint8_t* b)
{
    return b[0] == 0xFF && (b[1] & 0xE0u) == 0xE0u && (b[1] & 0x06u) != 0 && (b[2] >> 4) != 15 &&
           ((b[2] >> 2) & 3u) != 3;
}

}  // namespace

bool OpensForeignFile(const uint8_t* first, size_t count, bool* undecided)
{
    *undecided = false;
    for (const ForeignOpening& f : kForeignOpenings) {
        const size_t n = count < f.length ? count : f.length;
        if (std::memcmp(first, f.bytes, n) != 0)
            continue;
        if (n == f.length)
            return true;
        *undecided = true;
    }
    if (count < 3) {
        *undecided = *undecided || count == 0 || first[0] == 0xFF;
        return false;
    }
    return OpensMpegAudio(first);
}

const InputFormat* InputFormats(size_t* count)
{
    *count = sizeof kInputFormats / sizeof kInputFormats[0];
    return kInputFormats;
}

const InputFormat* FormatOfStreamType(uint32_t streamType)
{
    if (streamType == STREAM_NONE)
        return nullptr;
    for (const InputFormat& f : kInputFormats) {
        if (f.streamType == streamType)
            return &f;
    }
    return nullptr;
}

const InputFormat* FormatOfSignature(uint32_t key)
{
    for (const InputFormat& f : kInputFormats) {
        for (const Signature& s : f.signatures) {
            if (s.rule != SIGNATURE_UNUSED && s.key == key)
                return &f;
        }
    }
    return nullptr;
}
