#include "support/input_formats.h"

#include <string>

#include "support/qrav_builder.h"
#include "support/recorder_builders.h"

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
        {"wave", 17, PcmRecording, BuildWaveFile, true},
    };
    return formats;
}

BuiltInput MakeInput(const InputFormat& format, const Recording& recording)
{
    return format.build(recording);
}

}  // namespace vtest
