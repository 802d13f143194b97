// Time in every container, read back by independent decoders: flash-and-beep
// recordings whose every white flash and beep must show at the instant the
// recording had it, also after lost frames and when the recording starts in
// the middle of a GOP; and recordings without video, which must play all
// their audio.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/avi_builder.h"
#include "support/event_recording.h"
#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/recordings.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::BeepOnsets;
using vtest::Bytes;
using vtest::ReadPcm;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kSeconds = 20;
// Flash and beep start together at these seconds of the recording.
constexpr double kEvents[] = {2, 7, 13, 19};
constexpr double kVideoTolerance = 0.001;
// The resamplers and the AAC codec smear an onset by a few milliseconds.
constexpr double kAudioTolerance = 0.005;

// How an AVI recording lays out its chunks.
enum class AviLayout {
    None,          // not an AVI
    LeadingAudio,  // half a second of audio chunks before the first video chunk, then interleaved
    AudioFirst,    // every audio chunk before the first video chunk (valid, not interleaved)
};

struct SyncCase {
    const char* name;
    int frameRate;
    int sampleRate;
    const char* audio;       // "alaw" or "mulaw"; "aac" for a transport stream
    double videoLossFrom;    // the recorder lost the video frames in [from, to) seconds
    double videoLossTo;
    double audioLossFrom;    // the recorder lost the audio frames in [from, to) seconds
    double audioLossTo;
    double startAt;          // the recording starts here: everything earlier is cut
    bool transport = false;  // ffmpeg's transport stream (AAC audio) instead of a recorder stream
    bool bframes = false;    // the transport stream's H.264 with x264's default B-frames
    bool vob = false;        // ffmpeg's program stream with MP2 audio instead of the transport stream
    AviLayout avi = AviLayout::None;  // an AVI of H.264 and 16-bit PCM instead
    bool ntsc = false;  // the transport or program stream at 30000/1001 instead of frameRate
    // GStreamer's openh264enc (no VUI timing) and mpegtsmux (PES packets of
    // stated length) instead of ffmpeg
    bool gstreamer = false;
    // The transport stream stamps every odd picture this many milliseconds
    // late (a camera that stamps its pictures as they come): each picture is
    // shown at its own stamp.
    int oddPicturesLateMs = 0;
    // ffmpeg's encoders and muxer for the stream instead of H.264 with AAC
    // or MP2 (frameRate, sampleRate and bframes still describe it), and the
    // stream's file extension.
    const char* codecs = nullptr;
    const char* extension = nullptr;
};

void PrintTo(const SyncCase& c, std::ostream* os)
{
    *os << c.name;
}

const SyncCase kCases[] = {
    {"fps25_8k", 25, 8000, "alaw", 0, 0, 0, 0, 0},
    {"fps30_16k", 30, 16000, "mulaw", 0, 0, 0, 0, 0},
    {"fps15_8k", 15, 8000, "alaw", 0, 0, 0, 0, 0},
    // Video frames 100 to 149 lost: sequence numbers jump, QRAV's gap marker says so.
    {"video_hole_2s", 25, 8000, "alaw", 4, 6, 0, 0, 0},
    {"audio_hole_1s", 25, 8000, "alaw", 0, 0, 10, 11, 0},
    // One GOP per second: the first key frame comes at 1 s, audio before it is dropped.
    {"mid_gop_start", 25, 8000, "alaw", 0, 0, 0, 0, 0.5},
    // The stream's own PES time stamps; its AAC goes into MP4 and FLV as it
    // came and is decoded for ASF.
    {"ts_25fps_aac", 25, 16000, "aac", 0, 0, 0, 0, 0, true},
    {"ts_25fps_aac_48k", 25, 48000, "aac", 0, 0, 0, 0, 0, true},
    // Both AVI streams start at the file's start, wherever their chunks lie.
    {"avi_leading_audio", 25, 8000, "s16le", 0, 0, 0, 0, 0, false, false, false, AviLayout::LeadingAudio},
    {"avi_audio_first", 25, 8000, "s16le", 0, 0, 0, 0, 0, false, false, false, AviLayout::AudioFirst},
    // What NTSC-region cameras send: 30000/1001, which a whole rate of 29
    // or 30 would put 3.3 % or 0.1 % off.
    {"ts_ntsc_aac", 30, 16000, "aac", 0, 0, 0, 0, 0, true, false, false, AviLayout::None, true},
    // The rate comes from the time stamps alone.
    {"ts_openh264_30fps", 30, 16000, "aac", 0, 0, 0, 0, 0, true, false, false, AviLayout::None, false, true},
    // Stamps 50 and 30 ms apart by turns; counting at the rate would show
    // the odd pictures 10 ms early.
    {"ts_jittered_stamps", 25, 16000, "aac", 0, 0, 0, 0, 0, true, false, false, AviLayout::None, false, false, 10},
};

// MP2 from a program stream, decoded for FLV and ASF. The fragmented forms
// are left out: ffmpeg's program stream puts the first MP2 frame after
// several seconds of the small pictures, when the first fragment has been
// handed on without an audio track.
const SyncCase kMp2Cases[] = {
    {"vob_25fps_mp2", 25, 48000, "mp2", 0, 0, 0, 0, 0, true, false, true},
    {"vob_ntsc_mp2", 30, 48000, "mp2", 0, 0, 0, 0, 0, true, false, true, AviLayout::None, true},
};

// Reordered pictures: MP4 and fragmented MP4 show the first one at 0 by
// their edit lists. ASF is
// left out: ffmpeg takes its presentation times for decoding times and adds
// the reordering delay once more (GStreamer reads them right, which the
// transport stream suite checks).
const SyncCase kReorderedCases[] = {
    {"ts_25fps_aac_bf3", 25, 16000, "aac", 0, 0, 0, 0, 0, true, true},
    {"ts_ntsc_aac_bf3", 30, 16000, "aac", 0, 0, 0, 0, 0, true, true, false, AviLayout::None, true},
};

// ffmpeg's program stream stamps only the first picture that begins in a
// PES packet, so most of these pictures have no stamp of their own. The
// fragmented forms are left out for the MP2 reason above.
const SyncCase kReorderedMp2Cases[] = {
    {"vob_25fps_mp2_bf3", 25, 48000, "mp2", 0, 0, 0, 0, 0, true, true, true},
    {"vob_ntsc_mp2_bf3", 30, 48000, "mp2", 0, 0, 0, 0, 0, true, true, true, AviLayout::None, true},
};

enum class Target { Mp4, FlvFile, AsfFile, FlvStream, AsfStream, Fmp4File, Fmp4Stream, FlvAacFile, FlvAacStream };

bool IsFlv(Target t)
{
    return t == Target::FlvFile || t == Target::FlvStream || t == Target::FlvAacFile || t == Target::FlvAacStream;
}

bool IsFragmented(Target t)
{
    return t == Target::Fmp4File || t == Target::Fmp4Stream;
}

// The forms that carry AAC: the MP4 file and both fragmented forms.
bool IsMp4Form(Target t)
{
    return t == Target::Mp4 || IsFragmented(t);
}

const char* TargetName(Target t)
{
    switch (t) {
    case Target::Mp4:
        return "mp4";
    case Target::FlvFile:
        return "flv_file";
    case Target::AsfFile:
        return "asf_file";
    case Target::FlvStream:
        return "flv_stream";
    case Target::AsfStream:
        return "asf_stream";
    case Target::Fmp4File:
        return "fmp4_file";
    case Target::Fmp4Stream:
        return "fmp4_stream";
    case Target::FlvAacFile:
        return "flv_aac_file";
    case Target::FlvAacStream:
        return "flv_aac_stream";
    }
    return "";
}

std::string EventWindows(double lead)
{
    std::ostringstream s;
    for (size_t i = 0; i < sizeof kEvents / sizeof kEvents[0]; ++i)
        s << (i ? "+" : "") << "between(t," << kEvents[i] - lead << "," << kEvents[i] + 0.2 << ")";
    return s.str();
}

std::vector<Bytes> FlashVideo(int frameRate)
{
    std::ostringstream key, args;
    key << "sync_flash_" << frameRate;
    // The window opens a millisecond early so that float rounding of the
    // frame times cannot skip the frame at the event.
    args << "-f lavfi -i \"color=c=black:s=" << kWidth << "x" << kHeight << ":r=" << frameRate << ":d=" << kSeconds
         << ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='" << EventWindows(0.001) << "'\""
         << " -c:v libx264 -pix_fmt yuv420p -x264-params aud=1:keyint=" << frameRate << ":min-keyint=" << frameRate
         << ":scenecut=0:bframes=0 -f h264";
    return vtest::SplitAccessUnits(vtest::FfmpegCached(key.str(), args.str(), "h264"));
}

Bytes BeepAudio(const std::string& codec, int sampleRate)
{
    std::ostringstream key, args;
    key << "sync_beep_" << codec << "_" << sampleRate;
    args << "-f lavfi -i \"aevalsrc='0.8*cos(2*PI*1000*t)*(" << EventWindows(0) << ")':s=" << sampleRate
         << ":d=" << kSeconds << "\" -c:a pcm_" << codec << " -f " << codec;
    return vtest::FfmpegCached(key.str(), args.str(), codec);
}

const char* StreamExtension(const SyncCase& c)
{
    return c.extension ? c.extension : c.vob ? "vob" : "ts";
}

std::string TransportStreamKey(const SyncCase& c)
{
    std::ostringstream key;
    if (c.codecs)
        return std::string("sync_") + c.name;
    key << (c.vob ? "sync_vob_" : "sync_ts_") << (c.ntsc ? "ntsc" : std::to_string(c.frameRate)) << "_"
        << c.sampleRate << (c.bframes ? "_bf3" : "")
        << (c.oddPicturesLateMs ? "_late" + std::to_string(c.oddPicturesLateMs) : "");
    return key.str();
}

// Flash video and beep audio as one transport stream, both from 0 s; ffmpeg
// stamps the AAC early by its encoder's priming.
Bytes FlashAndBeepTransportStream(const SyncCase& c)
{
    std::ostringstream args;
    const std::string rate = c.ntsc ? "30000/1001" : std::to_string(c.frameRate);
    std::ostringstream clock;
    if (c.oddPicturesLateMs)
        clock << ",settb=1/90000,setpts=PTS+mod(N\\,2)*" << c.oddPicturesLateMs * 90;
    args << "-f lavfi -i \"color=c=black:s=" << kWidth << "x" << kHeight << ":r=" << rate << ":d=" << kSeconds
         << ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='" << EventWindows(0.001) << "'" << clock.str()
         << "\""
         << " -f lavfi -i \"aevalsrc='0.8*cos(2*PI*1000*t)*(" << EventWindows(0) << ")':s=" << c.sampleRate
         << ":d=" << kSeconds << "\"" << (c.oddPicturesLateMs ? " -fps_mode passthrough -enc_time_base 1/90000" : "")
         << " -pix_fmt yuv420p ";
    if (c.codecs)
        args << c.codecs;
    else
        args << "-c:v libx264 -x264-params keyint=" << c.frameRate << ":min-keyint=" << c.frameRate
             << ":scenecut=0:bframes=" << (c.bframes ? 3 : 0)
             << (c.vob ? " -c:a mp2 -b:a 128k -f vob" : " -c:a aac -b:a 64k -f mpegts");
    return vtest::FfmpegCached(TransportStreamKey(c), args.str(), StreamExtension(c));
}

// Flash video and beep audio through GStreamer's encoders and transport
// stream muxer, cached under the build folder.
Bytes FlashAndBeepGstreamer(const SyncCase& c)
{
    std::ostringstream video, audio;
    video << "-f lavfi -i \"color=c=black:s=" << kWidth << "x" << kHeight << ":r=" << c.frameRate << ":d=" << kSeconds
          << ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='" << EventWindows(0.001) << "'\" -pix_fmt yuv420p";
    audio << "-f lavfi -i \"aevalsrc='0.8*cos(2*PI*1000*t)*(" << EventWindows(0) << ")':s=" << c.sampleRate
          << ":d=" << kSeconds << "\" -c:a pcm_s16le";
    const std::string key = std::string("sync_gst_") + std::to_string(c.frameRate);
    if (vtest::FfmpegCached(key + "_flash", video.str(), "y4m").empty() ||
        vtest::FfmpegCached(key + "_beep", audio.str(), "wav").empty())
        return {};
    const std::string path = vtest::FfmpegCachedPath(key, "ts");
    Bytes bytes;
    if (vtest::ReadFile(path, &bytes) && !bytes.empty())
        return bytes;
    // Each test process makes its own, as CTest runs them side by side.
    const std::string part = path + ".part" + std::to_string(getpid()) + ".ts";
    const std::string pipeline =
        "gst-launch-1.0 -q filesrc location=" + vtest::Quote(vtest::FfmpegCachedPath(key + "_flash", "y4m")) +
        " ! y4mdec ! videoconvert ! openh264enc gop-size=" + std::to_string(c.frameRate) +
        " ! h264parse ! mpegtsmux name=m ! filesink location=" + vtest::Quote(part) +
        " filesrc location=" + vtest::Quote(vtest::FfmpegCachedPath(key + "_beep", "wav")) +
        " ! wavparse ! audioconvert ! voaacenc ! aacparse ! m. >/dev/null 2>&1";
    if (vtest::Run(pipeline) != 0 || vtest::Run("mv -f " + vtest::Quote(part) + " " + vtest::Quote(path)) != 0)
        return {};
    vtest::ReadFile(path, &bytes);
    return bytes;
}

// Flash video and beep audio as an AVI with a stream header each; audio in
// chunks of 40 ms, laid out as the case says.
Bytes FlashAndBeepAvi(const SyncCase& c)
{
    const std::vector<Bytes> units = FlashVideo(c.frameRate);
    const Bytes pcm = BeepAudio("s16le", c.sampleRate);
    if (units.empty() || pcm.empty())
        return {};
    vtest::AviFile file;
    file.width = kWidth;
    file.height = kHeight;
    file.streams = {{"vids", vtest::AviFourcc("H264"), 1, static_cast<uint32_t>(c.frameRate), 0,
                     vtest::BitmapInfo(kWidth, kHeight, "H264")},
                    {"auds", 0, 1, static_cast<uint32_t>(c.sampleRate), 2,
                     vtest::WaveFormatEx(1, 1, static_cast<uint32_t>(c.sampleRate), 16)}};
    const size_t chunkBytes = static_cast<size_t>(c.sampleRate) / 25 * 2;
    std::vector<vtest::AviChunk> audio;
    for (size_t pos = 0; pos < pcm.size(); pos += chunkBytes)
        audio.push_back({"01wb", Bytes(pcm.begin() + static_cast<long>(pos),
                                       pcm.begin() + static_cast<long>(std::min(pcm.size(), pos + chunkBytes)))});
    const double lead = c.avi == AviLayout::AudioFirst ? kSeconds + 1 : 0.5;
    size_t a = 0;
    for (size_t k = 0; k < units.size(); ++k) {
        const double until = static_cast<double>(k) / c.frameRate + lead;
        for (; a < audio.size() && static_cast<double>(a) * 0.04 < until; ++a)
            file.chunks.push_back(audio[a]);
        file.chunks.push_back({"00dc", units[k]});
    }
    for (; a < audio.size(); ++a)
        file.chunks.push_back(audio[a]);
    return vtest::BuildAvi(file);
}

bool InRange(double t, double from, double to)
{
    return t >= from - 1e-9 && t < to - 1e-9;
}

// The recording as the recorder delivered it, and the source time at which
// the converted output starts (its first key frame).
Bytes MakeRecording(const SyncCase& c, double* outputStart)
{
    if (c.transport) {
        *outputStart = 0;
        return c.gstreamer ? FlashAndBeepGstreamer(c) : FlashAndBeepTransportStream(c);
    }
    if (c.avi != AviLayout::None) {
        *outputStart = 0;
        return FlashAndBeepAvi(c);
    }
    std::vector<Bytes> units = FlashVideo(c.frameRate);
    Bytes audio = BeepAudio(c.audio, c.sampleRate);
    if (units.empty() || audio.empty())
        return {};
    const bool alaw = std::string(c.audio) == "alaw";
    vtest::AudioCut cut;
    cut.sampleRate = static_cast<uint32_t>(c.sampleRate);
    cut.bytesPerFrame = static_cast<uint32_t>(c.sampleRate / 25);
    const std::vector<vtest::MediaFrame> frames =
        vtest::InterleaveMedia(units, false, static_cast<uint32_t>(c.frameRate), audio, cut);
    std::vector<vtest::MediaFrame> kept;
    *outputStart = -1;
    for (const vtest::MediaFrame& f : frames) {
        const double t = f.ms / 1000.0;
        if (t < c.startAt - 1e-9)
            continue;
        if (f.video && InRange(t, c.videoLossFrom, c.videoLossTo))
            continue;
        if (!f.video && InRange(t, c.audioLossFrom, c.audioLossTo))
            continue;
        if (f.video && f.key && *outputStart < 0)
            *outputStart = t;
        kept.push_back(f);
    }
    const vtest::QravMediaFormat format{kWidth, kHeight, static_cast<uint32_t>(c.frameRate), vtest::kQravVideoH264,
                                        alaw ? vtest::kQravAudioAlaw : vtest::kQravAudioUlaw,
                                        static_cast<uint32_t>(c.sampleRate), 1};
    return vtest::QravFromMedia(kept, format);
}

void VT_CALL Collect(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), data, data + length);
}

const char* Extension(Target target)
{
    return IsMp4Form(target) ? ".mp4" : IsFlv(target) ? ".flv" : ".asf";
}

// Converts input in 64 KiB blocks; *stats receives the conversion's counts.
bool Convert(Target target, const Bytes& input, const std::string& path, VT_Stats* stats = nullptr)
{
    VT_HANDLE handle = nullptr;
    Bytes streamed;
    const bool callback = target == Target::FlvStream || target == Target::AsfStream ||
                          target == Target::Fmp4Stream || target == Target::FlvAacStream;
    if (callback) {
        const int32_t type = target == Target::FlvStream      ? VT_CONTAINER_FLV_STREAM
                             : target == Target::AsfStream    ? VT_CONTAINER_ASF_STREAM
                             : target == Target::FlvAacStream ? VT_CONTAINER_FLV_AAC_STREAM
                                                              : VT_CONTAINER_FMP4_STREAM;
        if (VT_Open(type, Collect, &streamed, &handle) != VT_OK)
            return false;
    } else {
        const int32_t type = target == Target::Mp4          ? VT_CONTAINER_MP4_FILE
                             : target == Target::FlvFile    ? VT_CONTAINER_FLV_FILE
                             : target == Target::FlvAacFile ? VT_CONTAINER_FLV_AAC_FILE
                             : target == Target::Fmp4File   ? VT_CONTAINER_FMP4_FILE
                                                            : VT_CONTAINER_ASF_FILE;
        if (VT_OpenFile(type, path.c_str(), 1, &handle) != VT_OK)
            return false;
    }
    for (size_t pos = 0; pos < input.size(); pos += 65536) {
        const size_t n = std::min<size_t>(65536, input.size() - pos);
        VT_InputData(handle, input.data() + pos, static_cast<uint32_t>(n));
    }
    VT_EndInput(handle);
    if (stats && VT_GetStats(handle, stats) != VT_OK)
        return false;
    if (VT_Close(handle) != VT_OK)
        return false;
    return !callback || vtest::WriteFile(path, streamed);
}

int AudioRate(const std::string& path)
{
    std::string text;
    vtest::Run("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 " +
                   vtest::Quote(path),
               &text);
    return std::atoi(text.c_str());
}

// Seconds of decoded audio that the fragmented forms' edit list keeps from
// being played: ffmpeg decodes a fragmented file's samples without applying
// the edit list (as it does for its own fragmented files) and stamps the
// first one that much before 0. None for the other containers.
double UnplayedLead(const std::string& path, Target target)
{
    if (!IsFragmented(target))
        return 0;
    std::string text;
    vtest::Run("ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 " +
                   vtest::Quote(path),
               &text);
    const double start = std::atof(text.c_str());
    return start < 0 ? -start : 0;
}

// The first audio stream as ffmpeg decodes it, mono, at its own rate. With
// byTimeStamps a late start and gaps in the time stamps are filled with
// silence, as a player would; without, only the decoded samples count.
std::vector<int16_t> FfmpegAudio(const std::string& path, bool byTimeStamps, std::string* log)
{
    const std::string pcm = path + (byTimeStamps ? ".timed.pcm" : ".plain.pcm");
    vtest::Run("ffmpeg -v error -nostdin -y -copyts -i " + vtest::Quote(path) + " -map 0:a:0" +
                   (byTimeStamps ? " -af aresample=async=1:first_pts=0" : "") + " -ac 1 -f s16le " +
                   vtest::Quote(pcm),
               log);
    return ReadPcm(pcm);
}

// The audio of an MP4 file as GStreamer's demuxer and decoder give it.
std::vector<int16_t> GstreamerAudio(const std::string& path, std::string* log)
{
    const std::string pcm = path + ".gst.pcm";
    vtest::Run("gst-launch-1.0 -q filesrc location=" + vtest::Quote(path) +
                   " ! qtdemux name=d d.audio_0 ! decodebin ! audioconvert ! audio/x-raw,format=S16LE,channels=1"
                   " ! filesink location=" + vtest::Quote(pcm),
               log);
    return ReadPcm(pcm);
}

// Offset of the onset nearest to each event's true time in the output; NAN
// when none lies within 3 s.
std::vector<double> Offsets(const std::vector<double>& onsets, double outputStart)
{
    std::vector<double> offsets;
    for (double event : kEvents) {
        const double truth = event - outputStart;
        double best = NAN;
        for (double onset : onsets) {
            if (std::fabs(onset - truth) < 3 && !(std::fabs(onset - truth) >= std::fabs(best)))
                best = onset - truth;
        }
        offsets.push_back(best);
    }
    return offsets;
}

// Offsets of the flashes: a flash shows on the first frame at or after its
// event (the window opens a millisecond early), which at 30000/1001 lies up
// to a frame after the event.
std::vector<double> FlashOffsets(const std::vector<double>& onsets, double outputStart, const SyncCase& c)
{
    std::vector<double> offsets = Offsets(onsets, outputStart);
    for (size_t i = 0; i < offsets.size(); ++i) {
        const double frame =
            c.ntsc ? std::ceil((kEvents[i] - 0.001) * 30000 / 1001) * 1001 / 30000 : kEvents[i];
        const bool odd = std::lround(kEvents[i] * c.frameRate) % 2 == 1;
        offsets[i] -= frame - kEvents[i] + (odd ? c.oddPicturesLateMs / 1000.0 : 0);
    }
    return offsets;
}

std::string Milliseconds(const std::vector<double>& offsets)
{
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(1);
    for (double o : offsets)
        s << " " << (o >= 0 ? "+" : "") << o * 1000;
    return s.str();
}

using SyncParam = std::tuple<SyncCase, Target>;

class SyncE2eTest : public ::testing::TestWithParam<SyncParam> {};

TEST_P(SyncE2eTest, FlashesAndBeepsKeepTheirInstants)
{
    const SyncCase& c = std::get<0>(GetParam());
    const Target target = std::get<1>(GetParam());
    ASSERT_TRUE(vtest::HaveTool("ffmpeg") && vtest::HaveTool("ffprobe")) << "ffmpeg and ffprobe are needed";
    double outputStart = 0;
    const Bytes input = MakeRecording(c, &outputStart);
    ASSERT_FALSE(input.empty());
    ASSERT_GE(outputStart, 0);
    const std::string path =
        vtest::ScratchDir("sync_e2e") + "/" + c.name + "_" + TargetName(target) + Extension(target);
    ASSERT_TRUE(Convert(target, input, path));

    std::string log;
    const int rate = AudioRate(path);
    const std::vector<double> flashes = vtest::FlashOnsets(path, &log);
    const std::vector<double> beeps = BeepOnsets(FfmpegAudio(path, true, &log), rate);
    // Lost audio is filled, so the samples alone keep every beep in place too.
    const std::vector<double> plainBeeps = BeepOnsets(FfmpegAudio(path, false, &log), rate);
    const std::vector<double> video = FlashOffsets(flashes, outputStart, c);
    const std::vector<double> audio = Offsets(beeps, outputStart);
    const std::vector<double> plain = Offsets(plainBeeps, outputStart);
    const double lead = UnplayedLead(path, target);
    // One line per output for the tables of measured offsets.
    std::printf("SYNC %-14s %-11s video ms:%s | audio ms:%s | samples alone ms:%s (unplayed lead %.1f ms)\n", c.name,
                TargetName(target), Milliseconds(video).c_str(), Milliseconds(audio).c_str(),
                Milliseconds(plain).c_str(), lead * 1000);
    // FLV counts decoding times from 0: reordered pictures are all shown
    // the first one's composition offset later (and audio with them).
    double shownLater = 0;
    if (c.bframes && target != Target::Mp4 && !IsFragmented(target)) {
        const std::vector<vtest::ProbedPacket> source =
            vtest::ProbePackets(vtest::FfmpegCachedPath(TransportStreamKey(c), StreamExtension(c)), "video");
        ASSERT_FALSE(source.empty());
        shownLater = source[0].pts - source[0].dts;
        EXPECT_GT(shownLater, 0) << "the source has no reordered pictures";
    }
    EXPECT_EQ(flashes.size(), 4u) << log;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(video[i], shownLater, kVideoTolerance) << "flash at " << kEvents[i] << " s";
    if (c.transport && !c.gstreamer) {
        // Every picture of the source, the last one ending with the recording.
        const std::string sourcePath = vtest::FfmpegCachedPath(TransportStreamKey(c), StreamExtension(c));
        const vtest::ProbeReport probe = vtest::ProbeOutput(path);
        const vtest::ProbedStream* shown = probe.Find("video");
        ASSERT_NE(shown, nullptr) << probe.raw;
        EXPECT_EQ(shown->frames, static_cast<int64_t>(vtest::ProbePackets(sourcePath, "video").size()));
        const double frame = c.ntsc ? 1001.0 / 30000 : 1.0 / c.frameRate;
        EXPECT_NEAR(shown->lastEnd - shownLater, kSeconds, frame + c.oddPicturesLateMs / 1000.0) << probe.raw;
    }
    EXPECT_EQ(beeps.size(), 4u) << log;
    if (c.gstreamer) {
        // GStreamer's AAC encoder puts its own delay before the audio, and
        // ffmpeg hears the source's beeps that late too: the output keeps the
        // source's timing. The source's audio and video start at the same
        // stamp, so its samples alone tell.
        // A copy of its own: the decoded samples go beside it.
        const std::string source = path + ".source.ts";
        ASSERT_EQ(vtest::Run("cp " + vtest::Quote(vtest::FfmpegCachedPath("sync_gst_" + std::to_string(c.frameRate), "ts")) +
                             " " + vtest::Quote(source)),
                  0);
        const std::vector<double> inSource = Offsets(BeepOnsets(FfmpegAudio(source, false, &log), c.sampleRate), 0);
        EXPECT_GT(inSource[0], 0.05) << "the source's audio lies where the recording has it: the comparison shows nothing";
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(audio[i], inSource[i], kAudioTolerance) << "beep at " << kEvents[i] << " s";
        return;
    }
    EXPECT_EQ(plainBeeps.size(), 4u) << log;
    // The beeps come with their flashes: later by as much as the pictures.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(audio[i], shownLater, kAudioTolerance) << "beep at " << kEvents[i] << " s";
        EXPECT_NEAR(plain[i], lead, kAudioTolerance) << "beep at " << kEvents[i] << " s, by the samples alone";
    }
}

std::string ParamName(const ::testing::TestParamInfo<SyncParam>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + TargetName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Recordings, SyncE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Target::Mp4, Target::FlvFile, Target::AsfFile,
                                                              Target::FlvStream, Target::AsfStream, Target::Fmp4File,
                                                              Target::Fmp4Stream, Target::FlvAacFile,
                                                              Target::FlvAacStream)),
                         ParamName);

INSTANTIATE_TEST_SUITE_P(Mp2, SyncE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kMp2Cases),
                                            ::testing::Values(Target::Mp4, Target::FlvFile, Target::AsfFile,
                                                              Target::FlvStream, Target::AsfStream,
                                                              Target::FlvAacFile, Target::FlvAacStream)),
                         ParamName);

INSTANTIATE_TEST_SUITE_P(Reordered, SyncE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kReorderedCases),
                                            ::testing::Values(Target::Mp4, Target::FlvFile, Target::FlvStream,
                                                              Target::Fmp4File, Target::Fmp4Stream)),
                         ParamName);

// What DVRs export, with most pictures left without stamps of their own:
// MPEG-2 with B-frames and AC-3 in a program stream (FLV carries no MPEG-2;
// ASF shows its pictures from the first one's composition offset, as FLV
// does), and H.264 with libx264's B-frames and MP2 in an MPEG-1 system
// stream (ASF and the fragmented forms are left out for the reasons above).
const SyncCase kDvrMpeg2Cases[] = {
    {"vob_mpeg2_ac3_bf2", 25, 48000, "ac3", 0, 0, 0, 0, 0, true, true, false, AviLayout::None, false, false, 0,
     "-c:v mpeg2video -g 25 -bf 2 -q:v 2 -c:a ac3 -b:a 192k -f vob", "vob"},
};
const SyncCase kDvrH264Cases[] = {
    {"mpeg_h264_mp2_bf3", 25, 48000, "mp2", 0, 0, 0, 0, 0, true, true, false, AviLayout::None, false, false, 0,
     "-c:v libx264 -x264-params keyint=25:min-keyint=25:scenecut=0 -c:a mp2 -b:a 128k -f mpeg", "mpg"},
};

INSTANTIATE_TEST_SUITE_P(DvrMpeg2, SyncE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kDvrMpeg2Cases),
                                            ::testing::Values(Target::Mp4, Target::Fmp4File, Target::AsfFile)),
                         ParamName);

INSTANTIATE_TEST_SUITE_P(DvrH264, SyncE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kDvrH264Cases),
                                            ::testing::Values(Target::Mp4, Target::FlvFile, Target::FlvStream)),
                         ParamName);

INSTANTIATE_TEST_SUITE_P(ReorderedMp2, SyncE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kReorderedMp2Cases),
                                            ::testing::Values(Target::Mp4, Target::FlvFile, Target::FlvStream)),
                         ParamName);

// The encoder's delay is declared with an edit list that the other readers
// honour too, in the MP4 file and in the fragmented file: GStreamer's demuxer
// and the browser's own decoding.
TEST(SyncE2eMp4, OtherReadersHonourTheEditList)
{
    ASSERT_TRUE(vtest::HaveTool("ffmpeg") && vtest::HaveTool("gst-launch-1.0")) << "ffmpeg and GStreamer are needed";
    ASSERT_TRUE(vtest::HaveTool("chromium") && vtest::HaveTool("chromedriver") && vtest::HaveTool("python3"))
        << "chromium, chromedriver and python3 are needed";
    double outputStart = 0;
    const Bytes input = MakeRecording(kCases[0], &outputStart);
    ASSERT_FALSE(input.empty());
    for (Target target : {Target::Mp4, Target::Fmp4File}) {
        SCOPED_TRACE(TargetName(target));
        const std::string path = vtest::ScratchDir("sync_e2e") + "/readers_" + TargetName(target) + ".mp4";
        ASSERT_TRUE(Convert(target, input, path));

        std::string log;
        const std::vector<double> gst = Offsets(BeepOnsets(GstreamerAudio(path, &log), kCases[0].sampleRate), 0);
        std::string report;
        const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/video_check.py";
        EXPECT_EQ(vtest::Run("python3 " + vtest::Quote(script) + " --onsets " + vtest::Quote(path) + " " +
                                 std::to_string(kCases[0].sampleRate) + " 120",
                             &report),
                  0)
            << report;
        std::vector<double> browserOnsets;
        const std::string key = "\"onsets\": [";
        const size_t list = report.find(key);
        if (list != std::string::npos) {
            const size_t from = list + key.size();
            std::istringstream numbers(report.substr(from, report.find(']', from) - from));
            for (std::string n; std::getline(numbers, n, ',');)
                browserOnsets.push_back(std::stod(n));
        }
        const std::vector<double> browser = Offsets(browserOnsets, 0);
        std::printf("SYNC %s edit list: gstreamer ms:%s | chromium ms:%s\n", TargetName(target),
                    Milliseconds(gst).c_str(), Milliseconds(browser).c_str());
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(gst[i], 0, kAudioTolerance) << "GStreamer, beep at " << kEvents[i] << " s\n" << log;
            EXPECT_NEAR(browser[i], 0, kAudioTolerance) << "Chromium, beep at " << kEvents[i] << " s\n" << report;
        }
    }
}

Bytes BeepWave(int sampleRate, double seconds)
{
    std::ostringstream key, args;
    key << "sync_wave_" << sampleRate << "_" << seconds;
    args << "-f lavfi -i \"aevalsrc='0.8*cos(2*PI*1000*t)*between(t,0.5,0.7)':s=" << sampleRate << ":d=" << seconds
         << "\" -c:a pcm_s16le -f wav";
    return vtest::FfmpegCached(key.str(), args.str(), "wav");
}

struct WaveCase {
    const char* name;
    double seconds;  // under 2 s the end of the input decides
};

using WaveParam = std::tuple<WaveCase, Target>;

class AudioOnlyE2eTest : public ::testing::TestWithParam<WaveParam> {};

TEST_P(AudioOnlyE2eTest, WavePlaysAllItsAudio)
{
    const WaveCase& c = std::get<0>(GetParam());
    const Target target = std::get<1>(GetParam());
    ASSERT_TRUE(vtest::HaveTool("ffmpeg") && vtest::HaveTool("ffprobe") && vtest::HaveTool("gst-discoverer-1.0") &&
                vtest::HaveTool("flvmeta"))
        << "ffmpeg, GStreamer and flvmeta are needed";
    const Bytes input = BeepWave(8000, c.seconds);
    ASSERT_FALSE(input.empty());
    const std::string path = vtest::ScratchDir("sync_e2e") + "/wave_" + c.name + "_" + TargetName(target) +
                             Extension(target);
    VT_Stats stats{};
    ASSERT_TRUE(Convert(target, input, path, &stats));
    EXPECT_EQ(stats.streamType, 17u);
    EXPECT_GT(stats.audioFrames, 0u);
    EXPECT_EQ(stats.writtenFrames, stats.audioFrames);
    EXPECT_EQ(stats.droppedFrames, 0u);

    const vtest::ProbeReport probe = vtest::ProbeOutput(path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    ASSERT_EQ(probe.streams.size(), 1u) << probe.raw;
    const vtest::ProbedStream& audio = probe.streams[0];
    EXPECT_EQ(audio.type, "audio");
    const bool flvAac = target == Target::FlvAacFile || target == Target::FlvAacStream;
    EXPECT_EQ(audio.codec, IsMp4Form(target) || flvAac ? "aac" : "pcm_s16le");
    // Every sample is there: the decoded length, and the beep in its place.
    std::string log;
    const std::vector<int16_t> decoded = FfmpegAudio(path, false, &log);
    const int rate = AudioRate(path);
    ASSERT_GT(rate, 0) << probe.raw;
    // ffmpeg trims the encoder's priming by the edit list but decodes the
    // last AAC frame whole: up to one frame of the encoder's padding remains.
    const double decodedSeconds = static_cast<double>(decoded.size()) / rate;
    const double padding = IsMp4Form(target) || flvAac ? 1024.0 / rate : 0;
    const double lead = UnplayedLead(path, target);
    EXPECT_GE(decodedSeconds, c.seconds + lead - 0.001) << log;
    EXPECT_LE(decodedSeconds, c.seconds + lead + padding + 0.001) << log;
    const std::vector<double> beeps = BeepOnsets(decoded, rate);
    ASSERT_EQ(beeps.size(), 1u) << log;
    EXPECT_NEAR(beeps[0], 0.5 + lead, kAudioTolerance);
    // ffprobe gives a fragmented file the length of all its samples.
    // FLV has no edit list to end the AAC where the recording ends.
    if (target != Target::AsfStream && target != Target::FlvStream && target != Target::Fmp4Stream &&
        target != Target::FlvAacStream) {
        EXPECT_NEAR(probe.duration, IsFragmented(target) || flvAac ? decodedSeconds : c.seconds, 0.01) << probe.raw;
    }

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
    EXPECT_EQ(status, 0);
    const vtest::Discovery d = vtest::GstDiscover(path);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.audio) << d.report;
    EXPECT_FALSE(d.video) << d.report;
    if (target == Target::FlvFile || target == Target::FlvAacFile) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
}

std::string WaveName(const ::testing::TestParamInfo<WaveParam>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + TargetName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Wave, AudioOnlyE2eTest,
                         ::testing::Combine(::testing::Values(WaveCase{"s3", 3.0}, WaveCase{"s1_2", 1.2}),
                                            ::testing::Values(Target::Mp4, Target::FlvFile, Target::AsfFile,
                                                              Target::FlvStream, Target::AsfStream, Target::Fmp4File,
                                                              Target::Fmp4Stream, Target::FlvAacFile,
                                                              Target::FlvAacStream)),
                         WaveName);

// Chromium plays what the normal build wrote, as in the other browser tests.
#if VT_BROWSER_TESTS
TEST(AudioOnlyE2eMp4, PlaysToTheEndInChromium)
{
    ASSERT_TRUE(vtest::HaveTool("chromium") && vtest::HaveTool("chromedriver") && vtest::HaveTool("python3"))
        << "chromium, chromedriver and python3 are needed";
    const Bytes input = BeepWave(8000, 3.0);
    ASSERT_FALSE(input.empty());
    const std::string path = vtest::ScratchDir("sync_e2e") + "/wave_chromium.mp4";
    ASSERT_TRUE(Convert(Target::Mp4, input, path));
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/video_check.py";
    std::string report;
    EXPECT_EQ(vtest::Run("python3 " + vtest::Quote(script) + " " + vtest::Quote(path) + " 0 0 3.0 120 end", &report),
              0)
        << report;
}
#endif

// A recorder stream: audio from the start, video only from videoFrom seconds on.
Bytes LateVideo(double videoFrom, double seconds)
{
    vtest::H264Options o;
    o.width = kWidth;
    o.height = kHeight;
    o.frames = static_cast<int>(seconds * 25);
    o.gop = 25;
    const std::vector<Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(o));
    const Bytes audio = vtest::MakeAudio("alaw", 8000, 1, seconds);
    if (units.empty() || audio.empty())
        return {};
    vtest::AudioCut cut;
    cut.bytesPerFrame = 320;
    std::vector<vtest::MediaFrame> kept;
    for (const vtest::MediaFrame& f : vtest::InterleaveMedia(units, false, 25, audio, cut)) {
        if (!f.video || f.ms >= videoFrom * 1000)
            kept.push_back(f);
    }
    const vtest::QravMediaFormat format{kWidth, kHeight, 25, vtest::kQravVideoH264, vtest::kQravAudioAlaw, 8000, 1};
    return vtest::QravFromMedia(kept, format);
}

TEST(AudioOnlyE2eQrav, VideoAfterTwoSecondsOfAudioIsDropped)
{
    ASSERT_TRUE(vtest::HaveTool("ffprobe")) << "ffprobe is needed";
    const Bytes input = LateVideo(3.0, 4.0);
    ASSERT_FALSE(input.empty());
    for (Target target : {Target::Mp4, Target::FlvFile, Target::AsfFile, Target::Fmp4File}) {
        const std::string path =
            vtest::ScratchDir("sync_e2e") + "/late_video_" + TargetName(target) + Extension(target);
        VT_Stats stats{};
        ASSERT_TRUE(Convert(target, input, path, &stats));
        EXPECT_EQ(stats.videoFrames, 25u);
        EXPECT_EQ(stats.droppedFrames, 25u) << "the video, counted as dropped";
        EXPECT_EQ(stats.writtenFrames, stats.audioFrames);
        const vtest::ProbeReport probe = vtest::ProbeOutput(path);
        ASSERT_EQ(probe.streams.size(), 1u) << probe.raw;
        EXPECT_EQ(probe.streams[0].type, "audio");
        // A fragmented file's length in ffprobe has the encoder's priming
        // and its padding of the last AAC frame in it.
        const double extra = UnplayedLead(path, target) + (IsFragmented(target) ? 1024.0 / 8000 : 0);
        EXPECT_GE(probe.duration, 4.0 - 0.01) << probe.raw;
        EXPECT_LE(probe.duration, 4.0 + extra + 0.01) << probe.raw;
    }
}

TEST(AudioOnlyE2eQrav, AudioBeforeTheFirstKeyFrameIsDropped)
{
    ASSERT_TRUE(vtest::HaveTool("ffprobe")) << "ffprobe is needed";
    const Bytes input = LateVideo(1.0, 4.0);
    ASSERT_FALSE(input.empty());
    for (Target target : {Target::Mp4, Target::FlvFile, Target::AsfFile, Target::Fmp4File}) {
        const std::string path =
            vtest::ScratchDir("sync_e2e") + "/early_audio_" + TargetName(target) + Extension(target);
        VT_Stats stats{};
        ASSERT_TRUE(Convert(target, input, path, &stats));
        // The second of audio held before the video is not written; like any
        // audio before the first key frame it is not counted as dropped.
        EXPECT_EQ(stats.droppedFrames, 0u);
        EXPECT_EQ(stats.writtenFrames, 75u + stats.audioFrames - 25u);
        const vtest::ProbeReport probe = vtest::ProbeOutput(path);
        const vtest::ProbedStream* video = probe.Find("video");
        const vtest::ProbedStream* audio = probe.Find("audio");
        ASSERT_NE(video, nullptr) << probe.raw;
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_EQ(video->frames, 75);
        // Up to the padding of the last AAC frame, which only the MP4 file's edit list leaves out.
        const double padding = IsFragmented(target) ? 1024.0 / 8000 : 0;
        EXPECT_GE(audio->lastEnd, 3.0 - 0.05) << "the audio starts with the video" << probe.raw;
        EXPECT_LE(audio->lastEnd, 3.0 + padding + 0.05) << "the audio starts with the video" << probe.raw;
    }
}

}  // namespace
