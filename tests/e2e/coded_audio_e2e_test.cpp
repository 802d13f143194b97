// AAC and MPEG audio into FLV and ASF, and FLV with AAC audio made from any
// audio: ffmpeg's transport streams, program streams and AVI files with a
// 440 Hz tone, converted and read back by ffprobe, ffmpeg and flvmeta.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "api_convert.h"
#include "e2e_conversion.h"
#include "support/input_formats.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/tone.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

struct CodedCase {
    const char* name;
    const char* format;  // ffmpeg's muxer: mpegts, vob, avi
    const char* codec;   // ffmpeg's audio encoder
    int sampleRate;
    int channels;
    const char* flvCodec;  // what FLV carries: passed as it is, or PCM
    int flvRate;
};

void PrintTo(const CodedCase& c, std::ostream* os)
{
    *os << c.name;
}

const CodedCase kCases[] = {
    // AAC goes into FLV as it is, at every rate.
    {"ts_aac_8000_mono", "mpegts", "aac", 8000, 1, "aac", 8000},
    {"ts_aac_8000_stereo", "mpegts", "aac", 8000, 2, "aac", 8000},
    {"ts_aac_16000_mono", "mpegts", "aac", 16000, 1, "aac", 16000},
    {"ts_aac_16000_stereo", "mpegts", "aac", 16000, 2, "aac", 16000},
    {"ts_aac_44100_mono", "mpegts", "aac", 44100, 1, "aac", 44100},
    {"ts_aac_44100_stereo", "mpegts", "aac", 44100, 2, "aac", 44100},
    {"ts_aac_48000_mono", "mpegts", "aac", 48000, 1, "aac", 48000},
    {"ts_aac_48000_stereo", "mpegts", "aac", 48000, 2, "aac", 48000},
    // MPEG audio layer II has no FLV code: decoded to PCM at FLV's rates.
    {"vob_mp2_48000_stereo", "vob", "mp2", 48000, 2, "pcm_s16le", 44100},
    {"vob_mp2_32000_mono", "vob", "mp2", 32000, 1, "pcm_s16le", 44100},
    {"ts_mp2_22050_mono", "mpegts", "mp2", 22050, 1, "pcm_s16le", 22050},
    // MP3 at FLV's rates goes in as it is; at 48 kHz it is decoded, and so
    // at 8 kHz, whose own SoundFormat readers refuse.
    {"avi_mp3_44100_stereo", "avi", "libmp3lame", 44100, 2, "mp3", 44100},
    {"avi_mp3_22050_mono", "avi", "libmp3lame", 22050, 1, "mp3", 22050},
    {"avi_mp3_48000_mono", "avi", "libmp3lame", 48000, 1, "pcm_s16le", 44100},
    {"ts_mp3_8000_mono", "mpegts", "libmp3lame", 8000, 1, "pcm_s16le", 11025},
    // AC-3 in AVI chunks that cut its sync frames apart: decoded, as FLV has no code for it.
    {"avi_ac3_48000_stereo", "avi", "ac3", 48000, 2, "pcm_s16le", 44100},
};

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kSeconds = 3;

std::string Extension(const CodedCase& c)
{
    return std::string(c.format) == "mpegts" ? "ts" : c.format;
}

// Three seconds of H.264 and a 440 Hz tone in the case's container.
Bytes MakeSource(const CodedCase& c)
{
    const std::string args = "-f lavfi -i testsrc=s=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                             ":r=25:d=" + std::to_string(kSeconds) + " -f lavfi -i sine=f=440:r=" +
                             std::to_string(c.sampleRate) + ":d=" + std::to_string(kSeconds) + " -ac " +
                             std::to_string(c.channels) +
                             " -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -c:a " + c.codec + " -f " + c.format;
    return vtest::FfmpegCached(std::string("coded_audio_") + c.name, args, Extension(c));
}

struct Target {
    const char* name;
    int32_t fileType;
    int32_t streamType;
    vtest::Delivery delivery;
    bool flv;
};

const Target kTargets[] = {
    {"flv_file", VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, vtest::Delivery::File, true},
    {"flv_callback", VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, vtest::Delivery::Callback, true},
    {"asf_file", VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, vtest::Delivery::File, false},
    {"asf_callback", VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, vtest::Delivery::Callback, false},
};

// The audio is there, at the expected codec, rate and channels, lasts as long
// as the video, decodes without a message and is still the 440 Hz tone.
void ExpectToneAudio(const std::string& path, const std::string& codec, int rate, int channels, bool flv)
{
    const vtest::ProbeReport probe = vtest::ProbeOutput(path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(video, nullptr) << probe.raw;
    ASSERT_NE(audio, nullptr) << probe.raw;
    EXPECT_EQ(video->width, kWidth);
    EXPECT_EQ(audio->codec, codec) << probe.raw;
    EXPECT_EQ(audio->sampleRate, rate) << probe.raw;
    EXPECT_EQ(audio->channels, channels) << probe.raw;
    EXPECT_GT(audio->packets, 0) << probe.raw;
    EXPECT_NEAR(audio->lastEnd, video->lastEnd, 0.15) << probe.raw;
    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
    EXPECT_EQ(status, 0);
    const vtest::ToneReport tone = vtest::AnalyseAudioOf(path, 16000);
    ASSERT_TRUE(tone.decoded) << "no audio decoded from " << path;
    EXPECT_NEAR(tone.peak, 440, 5);
    EXPECT_GE(tone.nearPeak, 0.9);
    if (flv) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
}

using CodedParam = std::tuple<CodedCase, Target>;

class CodedAudioE2eTest : public ::testing::TestWithParam<CodedParam> {};

TEST_P(CodedAudioE2eTest, ReachesTheContainerAsTheTone)
{
    const CodedCase& c = std::get<0>(GetParam());
    const Target& target = std::get<1>(GetParam());
    ASSERT_TRUE(vtest::HaveTool("ffmpeg") && vtest::HaveTool("ffprobe") && vtest::HaveTool("flvmeta"))
        << "scripts/install-deps.sh installs ffmpeg and flvmeta";
    const Bytes input = MakeSource(c);
    ASSERT_FALSE(input.empty()) << "ffmpeg did not make the source";
    const std::string path = vtest::ScratchDir("coded_audio_e2e") + "/" + c.name + "_" + target.name +
                             (target.flv ? ".flv" : ".asf");
    ASSERT_TRUE(vtest::ConvertThroughApi(target.fileType, target.streamType, target.delivery, input, path));
    if (target.flv)
        ExpectToneAudio(path, c.flvCodec, c.flvRate, std::string(c.flvCodec) == "pcm_s16le" ? 1 : c.channels, true);
    else
        ExpectToneAudio(path, "pcm_s16le", 16000, 1, false);
}

std::string CodedName(const ::testing::TestParamInfo<CodedParam>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Sources, CodedAudioE2eTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kTargets)), CodedName);

// AC-3 from AVI goes into MP4 and fragmented MP4 as it came: one sample a
// sync frame, the source's frames, decoding without a message.
TEST(CodedAudioMp4, AviAc3KeepsItsSyncFrames)
{
    ASSERT_TRUE(vtest::HaveTool("ffmpeg") && vtest::HaveTool("ffprobe")) << "scripts/install-deps.sh installs ffmpeg";
    const CodedCase* ac3 = nullptr;
    for (const CodedCase& c : kCases) {
        if (std::string(c.name) == "avi_ac3_48000_stereo")
            ac3 = &c;
    }
    ASSERT_NE(ac3, nullptr);
    const Bytes input = MakeSource(*ac3);
    ASSERT_FALSE(input.empty()) << "ffmpeg did not make the source";
    const std::string source = vtest::FfmpegCachedPath(std::string("coded_audio_") + ac3->name, Extension(*ac3));
    const std::vector<vtest::ProbedPacket> sourceFrames = vtest::ProbePackets(source, "audio");
    ASSERT_FALSE(sourceFrames.empty());
    for (const int32_t fileType : {VT_CONTAINER_MP4_FILE, VT_CONTAINER_FMP4_FILE}) {
        const std::string path = vtest::ScratchDir("coded_audio_e2e") + "/avi_ac3_" + std::to_string(fileType) + ".mp4";
        SCOPED_TRACE(path);
        ASSERT_TRUE(vtest::ConvertThroughApi(fileType, 0, vtest::Delivery::File, input, path));
        const vtest::ProbeReport probe = vtest::ProbeOutput(path);
        ASSERT_TRUE(probe.ok) << probe.raw;
        const vtest::ProbedStream* audio = probe.Find("audio");
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_EQ(audio->codec, "ac3");
        EXPECT_EQ(audio->channels, 2);
        const std::vector<vtest::ProbedPacket> frames = vtest::ProbePackets(path, "audio");
        ASSERT_EQ(frames.size(), sourceFrames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].size, sourceFrames[i].size) << i;
        int status = -1;
        EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
        EXPECT_EQ(status, 0);
        const vtest::ToneReport tone = vtest::AnalyseAudioOf(path, 16000);
        ASSERT_TRUE(tone.decoded);
        EXPECT_NEAR(tone.peak, 440, 5);
    }
}

// A 10 kHz tone in 48 kHz audio lies above the 16 kHz ASF's band: resampled
// without a filter it would fold to 6 kHz.
TEST(CodedAudioAsf, ToneAboveTheBandIsStoppedNotFolded)
{
    ASSERT_TRUE(vtest::HaveTool("ffmpeg")) << "ffmpeg is needed";
    const std::string args = "-f lavfi -i testsrc=s=320x240:r=25:d=3 -f lavfi -i "
                             "\"aevalsrc='0.5*sin(2*PI*10000*t)+0.5*sin(2*PI*440*t)':s=48000:d=3\""
                             " -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -b:a 192k -f mpegts";
    const Bytes input = vtest::FfmpegCached("coded_audio_10k_48000", args, "ts");
    ASSERT_FALSE(input.empty());
    const std::string path = vtest::ScratchDir("coded_audio_e2e") + "/tone_10k.asf";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, vtest::Delivery::File, input,
                                         path));
    // The ASF's own samples, at its own rate: 440 Hz kept, nothing at 6 kHz.
    const std::string raw = path + ".s16";
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -i " + vtest::Quote(path) + " -map 0:a:0 -f s16le " + vtest::Quote(raw)),
              0);
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(raw, &bytes));
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    ASSERT_GE(samples.size(), 32000u);
    const double kept = vtest::ToneLevel(samples, 16000, 8000, 440);
    const double folded = vtest::ToneLevel(samples, 16000, 8000, 6000);
    ASSERT_GT(kept, 0.1);
    EXPECT_LE(20 * std::log10(folded / kept), -40) << "kept " << kept << ", folded " << folded;
}

// --audio aac: G.711 from the bundled sample and from a program stream
// becomes AAC at its own rate in the FLV file and stream. (Transport streams
// have no stream type for G.711.)
struct AacRequestCase {
    const char* name;
    const char* source;  // "sample", or the input format wrapping h264_alaw_8000
};

const AacRequestCase kAacRequests[] = {
    {"sample", "sample"},
    {"ps_alaw", "program_stream"},
};

class FlvAacRequestTest : public ::testing::TestWithParam<std::tuple<AacRequestCase, bool>> {};

std::string SourcePath(const AacRequestCase& c)
{
    if (std::string(c.source) == "sample")
        return std::string(VT_TEST_SOURCE_DIR) + "/examples/sample.qrav";
    for (const vtest::InputFormat& format : vtest::ConvertedInputFormats()) {
        if (std::string(format.name) != c.source)
            continue;
        for (const vtest::Recording& r : vtest::E2eRecordings()) {
            if (std::string(r.name) == "h264_alaw_8000") {
                const std::string path = vtest::ScratchDir("coded_audio_e2e") + "/" + c.name + ".in";
                return vtest::WriteFile(path, vtest::MakeInput(format, r).bytes) ? path : "";
            }
        }
    }
    return "";
}

TEST_P(FlvAacRequestTest, G711BecomesAac)
{
    const AacRequestCase& c = std::get<0>(GetParam());
    const bool stream = std::get<1>(GetParam());
    ASSERT_TRUE(vtest::HaveTool("ffprobe") && vtest::HaveTool("flvmeta")) << "ffprobe and flvmeta are needed";
    const std::string in = SourcePath(c);
    ASSERT_FALSE(in.empty());
    const std::string out =
        vtest::ScratchDir("coded_audio_e2e") + "/aac_request_" + c.name + (stream ? "_stream" : "") + ".flv";
    std::string log;
    ASSERT_EQ(vtest::Run(vtest::Quote(VT_CLI_PATH) + " convert -q -y --audio aac " + (stream ? "--stream " : "") +
                             vtest::Quote(in) + " -o " + vtest::Quote(out),
                         &log),
              0)
        << log;
    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    const vtest::ProbedStream* video = probe.Find("video");
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(video, nullptr) << probe.raw;
    ASSERT_NE(audio, nullptr) << probe.raw;
    EXPECT_EQ(audio->codec, "aac");
    EXPECT_EQ(audio->sampleRate, 8000);
    EXPECT_EQ(audio->channels, 1);
    // The encoder's priming is left out and the last samples are flushed:
    // the audio ends with the video.
    EXPECT_NEAR(audio->lastEnd, video->lastEnd, 0.2) << probe.raw;
    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);
    std::string report;
    EXPECT_EQ(vtest::FlvmetaCheck(out, &report), 0) << report;
    EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Sources, FlvAacRequestTest,
                         ::testing::Combine(::testing::ValuesIn(kAacRequests), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<AacRequestCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_stream" : "_file");
                         });

// The option is for FLV only.
TEST(FlvAacRequest, OtherContainersRefuseIt)
{
    const std::string in = std::string(VT_TEST_SOURCE_DIR) + "/examples/sample.qrav";
    const std::string out = vtest::ScratchDir("coded_audio_e2e") + "/refused.asf";
    std::string log;
    EXPECT_EQ(vtest::Run(vtest::Quote(VT_CLI_PATH) + " convert -q -y --audio aac " + vtest::Quote(in) + " -o " +
                             vtest::Quote(out),
                         &log),
              2)
        << log;
}

}  // namespace
