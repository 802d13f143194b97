#include "parse/core/input_formats.h"

#include "parse/recorder/audio_frame_parser.h"
#include "parse/riff/avi_stream_parser.h"
#include "parse/recorder/fixed_block_parser.h"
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
    return {key, SIGNATURE_FIRST_SIGHTING};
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
     {{kKeyAudioFrame, SIGNATURE_SECOND_SIGHTING}},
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
     {{kKeyMpeg4Vop, SIGNATURE_SECOND_SIGHTING}},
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
    // Files that only a file parser reads: recognised, and never cut into
    // frames.
    {STREAM_NONE, "MP4 file (no stream parser)", {Once(kKeyFtyp)}, nullptr, OF_TYPE_PROBED, false},
    {STREAM_NONE, "ASF file (no stream parser)", {Once(kKeyAsfProperties)}, nullptr, OF_TYPE_PROBED, false},
};

}  // namespace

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
