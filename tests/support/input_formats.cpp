#include "support/input_formats.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "support/avi_builder.h"
#include "support/media.h"
#include "support/ps_builder.h"
#include "support/qrav_builder.h"
#include "support/recorder_builders.h"
#include "support/ts_builder.h"

namespace vtest {

namespace {

constexpr uint32_t kRecordingStart = 1709280000;  // 2024-03-01 08:00:00 UTC

// The recorder formats carry H.264 and MPEG-4 Part 2 video.
bool RecorderVideoRecording(const Recording& r)
{
    return !r.H265();
}

bool MonoRecording(const Recording& r)
{
    return r.channels == 1 && !r.H265();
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
    const uint8_t videoType = r.Mpeg4() ? 0x10 : r.H265() ? 0x24 : 0x1B;
    const uint8_t audioType = r.Aac() ? 0x0F : 0x90;
    Bytes out;
    for (const MediaFrame& f : frames) {
        const uint64_t pts = TimeStampAt(f);
        Append(&out, PackHeader(pts));
        if (f.video && f.key)
            Append(&out, StreamMapPacket({{videoType, kVideoId}, {audioType, kAudioId}}));
        const size_t piece = f.video ? kMaxPesPayload : f.payload.size();
        for (size_t pos = 0; pos < f.payload.size(); pos += piece) {
            PesFields pes;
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
        PmtPacket(kTestPmtPid, {{static_cast<uint8_t>(r.Mpeg4() ? 0x10 : r.H265() ? 0x24 : 0x1B), kTestVideoPid, {}},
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

// The audio of the formats whose 0x1F0 frames hold one channel of G.711 or
// PCM; their video parsers cut MPEG-4 only.
bool Mpeg4MonoRecording(const Recording& r)
{
    return r.Mpeg4() && r.channels == 1 && !r.Aac();
}

bool RawAudioRecording(const Recording& r)
{
    return !r.Aac();
}

// The recording's MPEG-4 stream without the encoder's user data (the inputs
// have been made that way since the parsers read such text as a recorder's
// frame rate; they no longer do, and the inputs stay as they were), cut into
// pictures with the headers before a picture going with it.
std::vector<Bytes> PlainPictures(const std::vector<MediaFrame>& frames)
{
    Bytes es;
    for (const MediaFrame& f : frames) {
        if (f.video)
            Append(&es, f.payload);
    }
    Bytes plain;
    for (size_t i = 0; i < es.size();) {
        if (i + 3 < es.size() && es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB2) {
            size_t next = i + 4;
            while (next + 2 < es.size() && !(es[next] == 0 && es[next + 1] == 0 && es[next + 2] == 1))
                ++next;
            i = next + 2 < es.size() ? next : es.size();
            continue;
        }
        plain.push_back(es[i++]);
    }
    return SplitMpeg4Pictures(plain);
}

// Pictures as they are, or each in its QRPT frame, and 0x1F0 audio frames
// with the 8-byte header in the recording's order. Copies of the first
// leadingAudio audio frames go before it all, as a recorder sends the sound
// it took before the first picture; the containers begin with the first key
// frame and leave those out.
BuiltInput BuildEsFrames(const Recording& r, bool qrpt, size_t leadingAudio)
{
    std::vector<MediaFrame> frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    const std::vector<Bytes> pictures = PlainPictures(frames);
    if (pictures.size() != static_cast<size_t>(r.frames))
        return {};
    std::vector<MediaFrame> lead;
    for (const MediaFrame& f : frames) {
        if (!f.video && lead.size() < leadingAudio)
            lead.push_back(f);
    }
    frames.insert(frames.begin(), lead.begin(), lead.end());
    const uint8_t encoding = static_cast<uint8_t>(AudioEncoding(r));
    const uint8_t rateIndex = QravSampleRateIndex(static_cast<uint32_t>(r.sampleRate));
    Bytes out;
    for (const MediaFrame& f : frames) {
        if (!f.video)
            Append(&out, EsAudioFrame(encoding, rateIndex, f.payload));
        else
            Append(&out, qrpt ? QrptVideoFrame(pictures[f.index]) : pictures[f.index]);
    }
    return Counted(frames, std::move(out));
}

BuiltInput BuildMpeg4Es(const Recording& r)
{
    return BuildEsFrames(r, false, 0);
}

BuiltInput BuildQrpt(const Recording& r)
{
    return BuildEsFrames(r, true, 0);
}

bool H264Recording(const Recording& r)
{
    return !r.Mpeg4() && !r.H265();
}

bool H265Recording(const Recording& r)
{
    return r.H265();
}

// The recording's access units one after the other, as an encoder writes a
// bare stream; its audio has no place in it.
BuiltInput BuildNalEs(const Recording& r)
{
    BuiltInput input;
    for (const MediaFrame& f : RecordingFrames(r)) {
        if (!f.video)
            continue;
        Append(&input.bytes, f.payload);
        ++input.videoFrames;
    }
    return input;
}

BuiltInput BuildAudioLeadingMpeg4(const Recording& r)
{
    // Two audio frames make the probe choose the audio frame parser; from the
    // first picture on it hands the stream to the elementary-stream parser,
    // whose type the conversion then reports.
    return BuildEsFrames(r, false, 2);
}

// The pictures joined and cut into numbered 1040-byte blocks; the audio
// frames that the recording has between two pictures follow the block in
// which the second one's first start code is complete, as a recorder
// interleaves them by time, and those after the last picture follow the
// last block.
BuiltInput BuildFixedBlocks(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    Bytes es;
    std::vector<std::vector<Bytes>> audioAfter;  // audio after picture k
    for (const MediaFrame& f : frames) {
        if (f.video) {
            Append(&es, f.payload);
            audioAfter.emplace_back();
        } else if (!audioAfter.empty()) {
            audioAfter.back().push_back(f.payload);
        }
    }
    const std::vector<size_t> starts = Mpeg4PictureStarts(es);
    if (starts.size() != audioAfter.size())
        return {};
    const uint8_t encoding = static_cast<uint8_t>(AudioEncoding(r));
    const uint8_t rateIndex = QravSampleRateIndex(static_cast<uint32_t>(r.sampleRate));
    BuiltInput input;
    input.videoFrames = static_cast<uint32_t>(starts.size());
    size_t closed = 0;  // pictures whose following audio has been written
    auto putAudio = [&] {
        for (const Bytes& audio : audioAfter[closed]) {
            Append(&input.bytes, FixedBlockAudio(encoding, rateIndex, audio));
            ++input.audioFrames;
        }
        ++closed;
    };
    uint32_t number = 1;
    for (const Bytes& payload : CutIntoBlockPayloads(es)) {
        FixedBlockHeader h;
        h.frameRate = static_cast<uint8_t>(r.frameRate);
        h.width = static_cast<uint32_t>(r.width);
        h.height = static_cast<uint32_t>(r.height);
        h.time = kRecordingStart;
        h.sequence = number;
        Append(&input.bytes, FixedBlock(h, payload));
        while (closed + 1 < starts.size() && starts[closed + 1] + 4 <= size_t{number} * 1024)
            putAudio();
        ++number;
    }
    putAudio();
    return input;
}

// The chunks in the first movi list whose ids end in dc or db (video) and
// wb (audio).
void CountAviChunks(const Bytes& avi, BuiltInput* input)
{
    size_t pos = MoviStart(avi);
    if (pos < 12)
        return;
    const size_t listSize = avi[pos - 8] | size_t{avi[pos - 7]} << 8 | size_t{avi[pos - 6]} << 16 |
                            size_t{avi[pos - 5]} << 24;
    const size_t end = std::min(avi.size(), pos - 4 + listSize);
    while (pos + 8 <= end) {
        const std::string id(avi.begin() + static_cast<long>(pos), avi.begin() + static_cast<long>(pos + 2 + 2));
        const size_t size = avi[pos + 4] | size_t{avi[pos + 5]} << 8 | size_t{avi[pos + 6]} << 16 |
                            size_t{avi[pos + 7]} << 24;
        const std::string kind = id.substr(2);
        if (kind == "dc" || kind == "db")
            ++input->videoFrames;
        else if (kind == "wb")
            ++input->audioFrames;
        pos += 8 + size + (size & 1);
    }
}

// ffmpeg copies the recording's video and audio into an AVI file.
BuiltInput BuildAvi(const Recording& r)
{
    const std::vector<MediaFrame>& frames = RecordingFrames(r);
    if (frames.empty())
        return {};
    const std::string key = std::string("avi_of_") + r.name;
    Bytes avi;
    if (!ReadFile(FfmpegCachedPath(key, "avi"), &avi) || avi.empty()) {
        Bytes video, audio;
        for (const MediaFrame& f : frames)
            Append(f.video ? &video : &audio, f.payload);
        // Each process writes its own sources; the cache takes whichever
        // file is finished first.
        const std::string stem =
            ScratchDir("avi_sources") + "/" + r.name + "." + std::to_string(std::random_device{}());
        const std::string videoFormat = r.Mpeg4() ? "m4v" : r.H265() ? "hevc" : "h264";
        const std::string videoPath = stem + "." + videoFormat;
        const std::string audioPath = stem + ".raw";
        if (!WriteFile(videoPath, video) || !WriteFile(audioPath, audio))
            return {};
        // Without an output rate ffmpeg counts H.264 in fields: twice the
        // rate, with an empty chunk after every frame.
        const std::string rate = std::to_string(r.frameRate);
        const std::string args = "-f " + videoFormat + " -framerate " + rate +
                                 " -i " + Quote(videoPath) + " -f " + r.audio + " -ar " +
                                 std::to_string(r.sampleRate) + " -ac " + std::to_string(r.channels) + " -i " +
                                 Quote(audioPath) + " -map 0:v -map 1:a -c copy -r " + rate + " -vtag " +
                                 (r.Mpeg4() ? "XVID" : r.H265() ? "HEVC" : "H264") + " -f avi";
        avi = FfmpegCached(key, args, "avi");
        std::remove(videoPath.c_str());
        std::remove(audioPath.c_str());
    }
    BuiltInput input;
    CountAviChunks(avi, &input);
    // One chunk per picture, or the file is not the recording.
    if (input.videoFrames != static_cast<uint32_t>(r.frames))
        return {};
    input.bytes = std::move(avi);
    return input;
}

}  // namespace

const std::vector<InputFormat>& ConvertedInputFormats()
{
    static const std::vector<InputFormat> formats = {
        {"qrav", 8, RecorderVideoRecording, BuildQrav},
        {"private_frames", 4, MonoRecording, BuildPrivateFrames},
        {"qr_prefixed", 16, RecorderVideoRecording, BuildQrPrefixed},
        {"program_stream", 7, ProgramStreamAudio, BuildProgramStream},
        {"transport_stream", 12, TransportStreamAudio, BuildTransportStream},
        {"wave", 17, PcmRecording, BuildWaveFile, true},
        {"avi", 14, RawAudioRecording, BuildAvi},
        {"mpeg4_es", 11, Mpeg4MonoRecording, BuildMpeg4Es},
        {"qrpt", 3, Mpeg4MonoRecording, BuildQrpt},
        {"fixed_blocks", 5, Mpeg4MonoRecording, BuildFixedBlocks},
        {"audio_then_mpeg4", 11, Mpeg4MonoRecording, BuildAudioLeadingMpeg4},
        {"h264_es", 18, H264Recording, BuildNalEs, false, true},
        {"h265_es", 19, H265Recording, BuildNalEs, false, true},
    };
    return formats;
}

BuiltInput MakeInput(const InputFormat& format, const Recording& recording)
{
    return format.build(recording);
}

}  // namespace vtest
