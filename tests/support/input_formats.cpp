#include "support/input_formats.h"

#include <algorithm>
#include <string>

#include "support/ps_builder.h"
#include "support/qrav_builder.h"
#include "support/recorder_builders.h"
#include "support/ts_builder.h"

namespace vtest {

namespace {

constexpr uint32_t kRecordingStart = 1709280000;  // 2024-03-01 08:00:00 UTC

bool AnyRecording(const Recording&)
{
    return true;
}

bool MonoRecording(const Recording& r)
{
    return r.channels == 1;
}

BuiltInput Counted(const std::vector<MediaFrame>& frames, Bytes bytes)
{
    BuiltInput input;
    input.bytes = std::move(bytes);
    for (const MediaFrame& f : frames)
        ++(f.video ? input.videoFrames : input.audioFrames);
    return input;
}

BuiltInput BuildQrav(const Recording& r)
{
    const std::string audio = r.audio;
    const uint32_t audioByte = audio == "alaw"    ? kQravAudioAlaw
                               : audio == "mulaw" ? kQravAudioUlaw
                               : audio == "u8"    ? kQravAudioPcm8
                               : audio == "aac"   ? kQravAudioAac
                                                  : kQravAudioPcm16;
    const QravMediaFormat format{static_cast<uint32_t>(r.width),     static_cast<uint32_t>(r.height),
                                 static_cast<uint32_t>(r.frameRate), r.Mpeg4() ? kQravVideoMpeg4 : kQravVideoH264,
                                 audioByte,                          static_cast<uint32_t>(r.sampleRate),
                                 static_cast<uint32_t>(r.channels)};
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    return Counted(frames, frames.empty() ? Bytes() : QravFromMedia(frames, format));
}

// The audio byte is the frame's encoding itself; audio is always mono.
BuiltInput BuildPrivateFrames(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    PrivateIntra intra;
    intra.h264 = !r.Mpeg4();
    intra.frameRate = static_cast<uint8_t>(r.frameRate);
    intra.width = static_cast<uint32_t>(r.width);
    intra.height = static_cast<uint32_t>(r.height);
    Bytes out;
    for (const MediaFrame& f : frames) {
        if (!f.video) {
            Append(&out, PrivateAudioFrame(static_cast<uint8_t>(AudioEncoding(r)),
                                           QravSampleRateIndex(static_cast<uint32_t>(r.sampleRate)), f.payload));
        } else if (f.key) {
            intra.packedTime = QravPackedTimeAt(f.ms);
            Append(&out, PrivateIntraFrame(intra, f.payload));
        } else {
            Append(&out, PrivatePredictedFrame(intra.h264, f.payload));
        }
    }
    // The last frame counts once the window after it is a start code or four 0xFF bytes.
    Append(&out, Bytes(4, 0xFF));
    return Counted(frames, std::move(out));
}

// Index into the format's audio encoding table.
uint8_t QrAudioEncodingIndex(const Recording& r)
{
    const std::string audio = r.audio;
    return audio == "alaw" ? 8 : audio == "mulaw" ? 4 : audio == "s16le" ? 10 : audio == "u8" ? 1 : 12;
}

BuiltInput BuildQrPrefixed(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    Bytes out;
    for (const MediaFrame& f : frames) {
        QrFrame q;
        q.sequence = f.index;
        q.time = kRecordingStart + static_cast<uint32_t>(f.ms / 1000);
        q.timeStamp = static_cast<uint16_t>(f.ms);
        q.payload = f.payload;
        if (f.video) {
            q.kind = 0x20;
            q.records = QrVideoRecord(r.Mpeg4() ? 1 : 2, f.key ? 1 : 2, static_cast<uint32_t>(r.width),
                                      static_cast<uint32_t>(r.height), static_cast<uint8_t>(r.frameRate));
        } else {
            q.kind = 0x10;
            q.records = QrAudioRecord(QrAudioEncodingIndex(r), static_cast<uint8_t>(r.channels),
                                      QravSampleRateIndex(static_cast<uint32_t>(r.sampleRate)));
        }
        Append(&out, BuildQrFrame(q));
    }
    // The last frame counts once a signature follows it.
    Append(&out, Bytes{'Q', 'R', 0, 0});
    return Counted(frames, std::move(out));
}

// Audio that a program stream map names: G.711 A-law as cameras send it (the
// map's type states neither rate nor channels, so 8000 Hz mono), or AAC in
// ADTS frames, which state their own.
bool ProgramStreamAudio(const Recording& r)
{
    return r.Aac() || (std::string(r.audio) == "alaw" && r.sampleRate == 8000 && r.channels == 1);
}

// A transport stream's audio is AAC; it has no stream type for G.711 or PCM.
bool TransportStreamAudio(const Recording& r)
{
    return r.Aac();
}

constexpr uint64_t kFirstTimeStamp = 90000;  // 90 kHz clock

// A picture of a program or transport stream is complete only when the next
// one begins, so the audio between the first two pictures is delivered ahead
// of the first.
BuiltInput CountedWithHeldPicture(const std::vector<MediaFrame>& frames, Bytes bytes)
{
    BuiltInput input = Counted(frames, std::move(bytes));
    int pictures = 0;
    for (const MediaFrame& f : frames) {
        if (f.video && ++pictures == 2)
            break;
        input.audioAhead += f.video ? 0 : 1;
    }
    return input;
}

uint64_t TimeStampAt(const MediaFrame& f)
{
    return kFirstTimeStamp + f.ms * 90;
}

// As cameras write them: one pack per frame in time order, the map before
// every key frame, pictures over several PES packets of which only the first
// is stamped, one audio frame per packet.
BuiltInput BuildProgramStream(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    constexpr uint8_t kVideoId = 0xE0;
    constexpr uint8_t kAudioId = 0xC0;
    constexpr size_t kMaxPesPayload = 3000;
    const uint8_t videoType = r.Mpeg4() ? 0x10 : 0x1B;
    const uint8_t audioType = r.Aac() ? 0x0F : 0x90;
    Bytes out;
    for (const MediaFrame& f : frames) {
        const uint64_t pts = TimeStampAt(f);
        Append(&out, PackHeader(pts));
        if (f.video && f.key)
            Append(&out, StreamMapPacket({{videoType, kVideoId}, {audioType, kAudioId}}));
        const size_t piece = f.video ? kMaxPesPayload : f.payload.size();
        for (size_t pos = 0; pos < f.payload.size(); pos += piece) {
            PesSpec pes;
            pes.streamId = f.video ? kVideoId : kAudioId;
            const size_t end = std::min(f.payload.size(), pos + piece);
            pes.payload.assign(f.payload.begin() + static_cast<long>(pos), f.payload.begin() + static_cast<long>(end));
            if (pos == 0)
                pes.pts = static_cast<int64_t>(pts);
            Append(&out, PesPacket(pes));
        }
    }
    Append(&out, {0, 0, 1, 0xB9});  // program end code
    return CountedWithHeldPicture(frames, std::move(out));
}

// The tables before every key frame, video in PES packets of unstated length
// (a frame ends where the next begins), each audio frame in a PES packet of
// stated length.
BuiltInput BuildTransportStream(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    const Bytes pat = PatPacket({{1, kTestPmtPid}});
    const Bytes pmt =
        PmtPacket(kTestPmtPid, {{static_cast<uint8_t>(r.Mpeg4() ? 0x10 : 0x1B), kTestVideoPid, {}},
                                {0x0F, kTestAudioPid, {}}});
    uint8_t videoContinuity = 0;
    uint8_t audioContinuity = 0;
    Bytes out;
    for (const MediaFrame& f : frames) {
        if (f.video && f.key) {
            Append(&out, pat);
            Append(&out, pmt);
        }
        PesOptions pes;
        pes.streamId = f.video ? 0xE0 : 0xC0;
        pes.pts = static_cast<int64_t>(TimeStampAt(f));
        pes.bounded = !f.video;
        for (const Bytes& packet : PesPackets(f.video ? kTestVideoPid : kTestAudioPid, f.payload, pes,
                                              f.video ? &videoContinuity : &audioContinuity))
            Append(&out, packet);
    }
    return CountedWithHeldPicture(frames, std::move(out));
}

bool PcmRecording(const Recording& r)
{
    const std::string audio = r.audio;
    return audio == "s16le" || audio == "u8";
}

// The recording's audio as one PCM data chunk; the parser delivers it in
// pieces of 4096 bytes.
BuiltInput BuildWaveFile(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    Bytes samples;
    for (const MediaFrame& f : frames) {
        if (!f.video)
            Append(&samples, f.payload);
    }
    if (samples.empty())
        return {};
    const uint16_t bits = std::string(r.audio) == "u8" ? 8 : 16;
    const uint16_t blockAlign = static_cast<uint16_t>(r.channels * bits / 8);
    BuiltInput input;
    input.bytes = BuildWave({{"fmt ", WaveFormatBody(1, static_cast<uint16_t>(r.channels),
                                                     static_cast<uint32_t>(r.sampleRate), blockAlign, bits)},
                             {"data", samples}});
    input.audioFrames = static_cast<uint32_t>((samples.size() + 4095) / 4096);
    return input;
}

}  // namespace

const std::vector<InputFormat>& ConvertedInputFormats()
{
    static const std::vector<InputFormat> formats = {
        {"qrav", 8, AnyRecording, BuildQrav},
        {"private_frames", 4, MonoRecording, BuildPrivateFrames},
        {"qr_prefixed", 16, AnyRecording, BuildQrPrefixed},
        {"program_stream", 7, ProgramStreamAudio, BuildProgramStream},
        {"transport_stream", 12, TransportStreamAudio, BuildTransportStream},
        {"wave", 17, PcmRecording, BuildWaveFile, true},
    };
    return formats;
}

BuiltInput MakeInput(const InputFormat& format, const Recording& recording)
{
    return format.build(recording);
}

}  // namespace vtest
