// Transport streams written by ffmpeg, converted to MP4, ASF and FLV in every
// delivery form and read back by ffprobe, ffmpeg, flvmeta, GStreamer and a
// browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "api_convert.h"
#include "e2e_conversion.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

enum class Target { Mp4, AsfFile, AsfStreamFile, AsfCallback, FlvFile, FlvStreamFile, FlvCallback };

struct Input {
    const char* name;
    vtest::TsOptions options;
};

const Input kInputs[] = {
    {"h264_aac_48000_stereo", vtest::TsInput("h264", "main", false, 25, "aac", 48000, 2)},
    {"h264_aac_16000_mono", vtest::TsInput("h264", "main", false, 25, "aac", 16000, 1)},
    {"h264_aac_8000_mono", vtest::TsInput("h264", "main", false, 25, "aac", 8000, 1)},
    {"h264_bframes_aac_48000_stereo", vtest::TsInput("h264", "main", true, 25, "aac", 48000, 2)},
    {"h264_high_mp2_48000_stereo", vtest::TsInput("h264", "high", false, 25, "mp2", 48000, 2)},
    {"h264_high_mp2_24000_mono", vtest::TsInput("h264", "high", false, 25, "mp2", 24000, 1)},
    {"mpeg4_aac_16000_mono", vtest::TsInput("mpeg4", "", false, 25, "aac", 16000, 1)},
};

struct TsCase {
    std::string name;
    Input input;
    Target target;
};

void PrintTo(const TsCase& c, std::ostream* os)
{
    *os << c.name;
}

bool IsFlv(Target t)
{
    return t == Target::FlvFile || t == Target::FlvStreamFile || t == Target::FlvCallback;
}

bool IsFileForm(Target t)
{
    return t == Target::Mp4 || t == Target::AsfFile || t == Target::FlvFile;
}

// Every input to MP4 and to ASF in its three forms; the H.264 inputs to FLV
// as well, the container carrying no other video.
std::vector<TsCase> AllCases()
{
    static const std::pair<Target, const char*> kTargets[] = {
        {Target::Mp4, "mp4"},          {Target::AsfFile, "asf_file"},           {Target::AsfStreamFile, "asf_streamfile"},
        {Target::AsfCallback, "asf_callback"}, {Target::FlvFile, "flv_file"}, {Target::FlvStreamFile, "flv_streamfile"},
        {Target::FlvCallback, "flv_callback"}};
    std::vector<TsCase> cases;
    for (const Input& input : kInputs) {
        for (const auto& target : kTargets) {
            if (IsFlv(target.first) && input.options.video != "h264")
                continue;
            cases.push_back({std::string(target.second) + "_" + input.name, input, target.first});
        }
    }
    return cases;
}

bool Convert(Target target, const Bytes& input, const std::string& path)
{
    if (target == Target::Mp4)
        return vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, input, path);
    const bool flv = IsFlv(target);
    const vtest::Delivery delivery = target == Target::AsfFile || target == Target::FlvFile ? vtest::Delivery::File
                                     : target == Target::AsfStreamFile || target == Target::FlvStreamFile
                                         ? vtest::Delivery::StreamFile
                                         : vtest::Delivery::Callback;
    return vtest::ConvertThroughApi(flv ? VT_CONTAINER_FLV_FILE : VT_CONTAINER_ASF_FILE,
                                    flv ? VT_CONTAINER_FLV_STREAM : VT_CONTAINER_ASF_STREAM, delivery, input, path);
}

class TsE2eTest : public ::testing::TestWithParam<TsCase> {
protected:
    void SetUp() override
    {
        const TsCase& c = GetParam();
        m_input = vtest::MakeTransportStream(c.input.options, &m_sourcePath);
        ASSERT_FALSE(m_input.empty()) << "ffmpeg did not make the input";
        m_source = vtest::ProbeOutput(m_sourcePath);
        ASSERT_TRUE(m_source.ok) << m_source.raw;
        // Each suite converts into its own file: CTest runs them side by side.
        std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        for (char& ch : suite) {
            if (ch == '/')
                ch = '_';
        }
        const char* extension = c.target == Target::Mp4 ? ".mp4" : IsFlv(c.target) ? ".flv" : ".asf";
        m_path = vtest::ScratchDir("ts_e2e") + "/" + suite + "_" + c.name + extension;
        ASSERT_TRUE(Convert(c.target, m_input, m_path));
    }

    Bytes m_input;
    std::string m_sourcePath;
    vtest::ProbeReport m_source;
    std::string m_path;
};

TEST_P(TsE2eTest, ReadersAgreeWithTheSource)
{
    const TsCase& c = GetParam();
    const vtest::TsOptions& o = c.input.options;
    const vtest::ProbedStream* sourceVideo = m_source.Find("video");
    ASSERT_NE(sourceVideo, nullptr) << m_source.raw;
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->codec, sourceVideo->codec);
    EXPECT_EQ(video->width, sourceVideo->width);
    EXPECT_EQ(video->height, sourceVideo->height);
    EXPECT_EQ(video->frames, sourceVideo->frames);
    const double frameTime = 1.0 / o.rate;
    // FLV and ASF count decoding times from 0: with reordered pictures the
    // first one is shown after its composition offset, and all after it.
    // MP4's edit list shows it at 0.
    const std::vector<vtest::ProbedPacket> sourcePictures = vtest::ProbePackets(m_sourcePath, "video");
    ASSERT_FALSE(sourcePictures.empty());
    const double shownLater = c.target != Target::Mp4 && sourcePictures[0].dts >= 0
                                  ? sourcePictures[0].pts - sourcePictures[0].dts
                                  : 0;
    EXPECT_NEAR(video->lastEnd, o.seconds + shownLater, frameTime + 1e-3) << probe.raw;
    const vtest::ProbedStream* audio = probe.Find("audio");
    if (IsFileForm(c.target) && c.target != Target::Mp4) {
        // The declared duration is how long the longer stream plays; ASF's
        // audio packets carry the latest picture's time, so its audio may
        // reach a packet (2048 bytes at 16000 Hz) further.
        const double audioEnd = audio ? audio->lastEnd : 0;
        const double asfAudioPacket = IsFlv(c.target) ? 0 : 2048.0 / (2 * 16000);
        EXPECT_NEAR(probe.duration, std::max(o.seconds, audioEnd), frameTime + asfAudioPacket + 1e-3)
            << probe.raw;
    }

    if (c.target == Target::Mp4) {
        // AAC and MPEG audio go in as they came, every frame of the source
        // one sample. The MP4 object type of MPEG audio does not name the
        // layer; ffmpeg reads such a track as mp3 and decodes every layer.
        const vtest::ProbedStream* sourceAudio = m_source.Find("audio");
        ASSERT_NE(sourceAudio, nullptr) << m_source.raw;
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_EQ(audio->codec, sourceAudio->codec == "mp2" ? "mp3" : sourceAudio->codec);
        EXPECT_EQ(audio->sampleRate, o.sampleRate);
        EXPECT_EQ(audio->channels, o.channels);
        const std::vector<vtest::ProbedPacket> sourcePackets = vtest::ProbePackets(m_sourcePath, "audio");
        const size_t sourceFrames = sourcePackets.size();
        EXPECT_EQ(audio->packets, static_cast<int64_t>(sourceFrames));
        const double frameSamples = o.audio == "mp2" ? 1152 : 1024;
        // Audio stamped before the first picture (ffmpeg stamps AAC early by
        // its encoder's priming) plays from the picture on: the edit list
        // leaves the earlier part out.
        ASSERT_FALSE(sourcePackets.empty());
        const double leadIn = std::max(0.0, sourcePictures[0].pts - sourcePackets[0].pts);
        const double audioSeconds = sourceFrames * frameSamples / o.sampleRate - leadIn;
        EXPECT_NEAR(audio->duration, audioSeconds, 1e-3) << probe.raw;
        EXPECT_NEAR(probe.duration, std::max(audioSeconds, o.seconds), 1e-3) << probe.raw;
    } else {
        // FLV takes AAC as it is and decodes MP2 to PCM at its rates; ASF
        // decodes both to 16000 Hz mono.
        ASSERT_NE(audio, nullptr) << probe.raw;
        const bool passed = IsFlv(c.target) && o.audio == "aac";
        EXPECT_EQ(audio->codec, passed ? "aac" : "pcm_s16le");
        EXPECT_EQ(audio->sampleRate, passed ? o.sampleRate : IsFlv(c.target) ? (o.sampleRate <= 22050 ? 22050 : 44100) : 16000);
        EXPECT_EQ(audio->channels, passed ? o.channels : 1);
        EXPECT_NEAR(audio->lastEnd, video->lastEnd, 0.2) << probe.raw;
    }

    int status = -1;
    const std::string errors = vtest::DecodeErrors(m_path, &status);
    EXPECT_EQ(status, 0) << errors;
    const bool asf = c.target != Target::Mp4 && !IsFlv(c.target);
    EXPECT_EQ(o.bframes && asf ? vtest::WithoutAsfReorderNotes(errors) : errors, "");
    if (o.bframes) {
        // Every picture at its presentation time, in presentation order: by
        // ffmpeg (which takes ASF's presentation times for decoding times
        // and so cannot order them) and by GStreamer.
        const std::vector<double> source = vtest::FrameTimes(vtest::ProbeVideoFrames(m_sourcePath));
        if (!asf) {
            EXPECT_EQ(vtest::CompareTimelines(source, vtest::FrameTimes(vtest::ProbeVideoFrames(m_path)), 1e-3), "")
                << "ffmpeg";
        }
        std::string log;
        EXPECT_EQ(vtest::CompareTimelines(source, vtest::GstVideoTimes(m_path, &log), 1e-3), "") << "GStreamer\n"
                                                                                                  << log;
    }

    if (IsFlv(c.target)) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(m_path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
    const vtest::Discovery d = vtest::GstDiscover(m_path);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
}

std::string CaseName(const ::testing::TestParamInfo<TsCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, TsE2eTest, ::testing::ValuesIn(AllCases()), CaseName);

// In the normal build only, like the other browser tests.
#if VT_BROWSER_TESTS
using TsBrowserTest = TsE2eTest;

// The passed-through AAC plays along with the video in the browser, also
// with B-frames.
TEST_P(TsBrowserTest, PlaysInHeadlessChromium)
{
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    ASSERT_NE(probe.Find("audio"), nullptr) << probe.raw;
    const vtest::TsOptions& o = GetParam().input.options;
    vtest::ExpectPlaysInChromium(m_path, o.width, o.height, probe.duration);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, TsBrowserTest,
                         ::testing::Values(TsCase{"mp4_h264_aac_48000_stereo", kInputs[0], Target::Mp4},
                                           TsCase{"mp4_h264_bframes_aac_48000_stereo", kInputs[3], Target::Mp4}),
                         CaseName);
#endif

}  // namespace
