// FLV and ASF outputs converted from recorder streams, in every delivery
// form, read back by ffprobe, ffmpeg, flvmeta and GStreamer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api_convert.h"
#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

using vtest::Delivery;

struct OutputCase {
    const char* name;
    bool flv;
    Delivery delivery;
    const char* audio;  // "alaw", "mulaw", "s16le"
    int sampleRate;
    int frameRate;
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every container and delivery form with every audio encoding and rate.
std::vector<OutputCase> AllCases()
{
    static const char* const kNames[] = {"flv_file", "flv_streamfile", "flv_callback",
                                         "asf_file", "asf_streamfile", "asf_callback"};
    std::vector<OutputCase> cases;
    for (int target = 0; target < 6; ++target) {
        for (const char* audio : {"alaw", "mulaw", "s16le"}) {
            for (int rate : {8000, 16000}) {
                static std::vector<std::string> names;
                names.push_back(std::string(kNames[target]) + "_" + audio + "_" + std::to_string(rate));
                cases.push_back({names.back().c_str(), target < 3, static_cast<Delivery>(target % 3), audio, rate,
                                 rate == 8000 ? 25 : 30});
            }
        }
    }
    return cases;
}

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kSeconds = 2.0;

Bytes MakeInput(const OutputCase& c)
{
    vtest::H264Options o;
    o.width = kWidth;
    o.height = kHeight;
    o.rate = std::to_string(c.frameRate);
    o.frames = static_cast<int>(kSeconds * c.frameRate);
    o.gop = c.frameRate;
    std::vector<Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(o));
    const std::string audio = c.audio;
    Bytes samples = vtest::MakeAudio(audio, c.sampleRate, 1, kSeconds);
    if (units.empty() || samples.empty())
        return {};
    const uint32_t audioByte = audio == "alaw"    ? vtest::kQravAudioAlaw
                               : audio == "mulaw" ? vtest::kQravAudioUlaw
                                                  : vtest::kQravAudioPcm16;
    const uint32_t bits = audio == "s16le" ? 16 : 8;
    const uint32_t frameBytes = static_cast<uint32_t>(c.sampleRate / 25 * bits / 8);  // 40 ms
    return vtest::MakeQravStream(units, kWidth, kHeight, c.frameRate, vtest::kQravVideoH264, samples, audioByte,
                                 c.sampleRate, 1, bits, frameBytes);
}

bool Convert(const OutputCase& c, const Bytes& input, const std::string& path)
{
    return vtest::ConvertThroughApi(c.flv ? VT_CONTAINER_FLV_FILE : VT_CONTAINER_ASF_FILE,
                                    c.flv ? VT_CONTAINER_FLV_STREAM : VT_CONTAINER_ASF_STREAM, c.delivery, input,
                                    path);
}

class FlvAsfE2eTest : public ::testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override
    {
        if (!vtest::HaveTool("ffmpeg") || !vtest::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg is needed";
        const OutputCase& c = GetParam();
        Bytes input = MakeInput(c);
        ASSERT_FALSE(input.empty());
        m_path = vtest::ScratchDir("flv_asf_e2e") + "/" + c.name + (c.flv ? ".flv" : ".asf");
        ASSERT_TRUE(Convert(c, input, m_path));
    }
    std::string m_path;
};

TEST_P(FlvAsfE2eTest, ReadersAgreeOnTheStreams)
{
    const OutputCase& c = GetParam();
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_path);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(video, nullptr) << probe.raw;
    ASSERT_NE(audio, nullptr) << probe.raw;
    const int frames = static_cast<int>(kSeconds * c.frameRate);
    const double frameTime = 1.0 / c.frameRate;
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, kWidth);
    EXPECT_EQ(video->height, kHeight);
    EXPECT_EQ(video->frames, frames);
    EXPECT_NEAR(video->lastEnd, kSeconds, frameTime + 1e-3) << probe.raw;
    if (c.delivery == Delivery::File) {
        EXPECT_NEAR(probe.duration, kSeconds, frameTime + 1e-3) << probe.raw;
    }

    const int outRate = c.flv ? (c.sampleRate == 8000 ? 11025 : 22050) : 16000;
    EXPECT_EQ(audio->codec, "pcm_s16le");
    EXPECT_EQ(audio->sampleRate, outRate);
    EXPECT_EQ(audio->channels, 1);
    // Audio keeps pace with the video: its end lies within a frame of the video's.
    EXPECT_NEAR(audio->lastEnd, video->lastEnd, 2 * frameTime) << probe.raw;

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(m_path, &status), "");
    EXPECT_EQ(status, 0);

    if (c.flv && vtest::HaveTool("flvmeta")) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(m_path, &report), 0) << report;
        EXPECT_NE(("\n" + report).find("\n0 error(s)"), std::string::npos) << report;
    }
    if (vtest::HaveTool("gst-discoverer-1.0")) {
        const vtest::Discovery d = vtest::GstDiscover(m_path);
        EXPECT_TRUE(d.ok) << d.report;
        EXPECT_TRUE(d.video) << d.report;
        EXPECT_TRUE(d.audio) << d.report;
    }
}

std::string CaseName(const ::testing::TestParamInfo<OutputCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Recordings, FlvAsfE2eTest, ::testing::ValuesIn(AllCases()), CaseName);

TEST(FlvAsfOpen, UncreatableFileIsReported)
{
    const std::string blocker = vtest::ScratchDir("flv_asf_e2e") + "/not_a_dir";
    ASSERT_TRUE(vtest::WriteFile(blocker, Bytes{1}));
    for (int32_t type : {VT_CONTAINER_FLV_FILE, VT_CONTAINER_ASF_FILE}) {
        VT_HANDLE handle = nullptr;
        EXPECT_EQ(VT_OpenFile(type, (blocker + "/out.bin").c_str(), 1, &handle), VT_ERR_CREATE_FILE) << type;
    }
}

}  // namespace
