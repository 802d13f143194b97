// MP4 files converted from recorder streams, read back by ffprobe, ffmpeg,
// GStreamer and a browser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <unistd.h>

#include "support/media.h"
#include "support/mp4_boxes.h"
#include "support/qrav_builder.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

struct Mp4Case {
    const char* name;
    const char* video;  // "main", "high" (H.264) or "mpeg4"
    int width;
    int height;
    int frameRate;
    int frames;
    const char* audio;  // "alaw", "mulaw", "s16le", "u8", "aac"
    int sampleRate;
    int channels;
};

void PrintTo(const Mp4Case& c, std::ostream* os)
{
    *os << c.name;
}

const Mp4Case kCases[] = {
    {"h264_main_alaw_8000", "main", 352, 288, 25, 75, "alaw", 8000, 1},
    {"h264_high_mulaw_8000_30fps", "high", 320, 240, 30, 90, "mulaw", 8000, 1},
    {"h264_main_pcm16_16000", "main", 320, 240, 25, 50, "s16le", 16000, 1},
    {"h264_high_pcm16_8000_stereo", "high", 640, 360, 15, 45, "s16le", 8000, 2},
    {"h264_main_pcm8_8000", "main", 176, 144, 10, 30, "u8", 8000, 1},
    {"mpeg4_alaw_16000", "mpeg4", 352, 288, 25, 50, "alaw", 16000, 1},
    {"h264_main_aac_44100_stereo", "main", 320, 240, 25, 75, "aac", 44100, 2},
};

Bytes MakeInput(const Mp4Case& c)
{
    double seconds = static_cast<double>(c.frames) / c.frameRate;
    std::vector<Bytes> units;
    uint32_t videoByte = vtest::kQravVideoH264;
    if (std::string(c.video) == "mpeg4") {
        units = vtest::SplitMpeg4Frames(vtest::MakeMpeg4(c.width, c.height, c.frameRate, c.frames, c.frameRate));
        videoByte = vtest::kQravVideoMpeg4;
    } else {
        vtest::H264Options o;
        o.profile = c.video;
        o.width = c.width;
        o.height = c.height;
        o.rate = std::to_string(c.frameRate);
        o.frames = c.frames;
        o.gop = c.frameRate;
        units = vtest::SplitAccessUnits(vtest::MakeH264(o));
    }
    std::string audio = c.audio;
    Bytes samples;
    uint32_t audioByte = 0, bits = 8;
    uint32_t frameBytes = static_cast<uint32_t>(c.sampleRate / 25 * c.channels);  // 40 ms
    if (audio == "aac") {
        samples = vtest::MakeAdtsAac(c.sampleRate, c.channels, seconds);
        audioByte = vtest::kQravAudioAac;
        bits = 16;
    } else {
        samples = vtest::MakeAudio(audio, c.sampleRate, c.channels, seconds);
        audioByte = audio == "alaw" ? vtest::kQravAudioAlaw
                    : audio == "mulaw" ? vtest::kQravAudioUlaw
                    : audio == "u8"    ? vtest::kQravAudioPcm8
                                       : vtest::kQravAudioPcm16;
        if (audio == "s16le") {
            bits = 16;
            frameBytes *= 2;
        }
    }
    if (units.empty() || samples.empty())
        return {};
    return vtest::MakeQravStream(units, c.width, c.height, c.frameRate, videoByte, samples, audioByte, c.sampleRate,
                                 c.channels, bits, frameBytes);
}

// Converts input through the exported functions in 64 KiB blocks.
bool Convert(const Bytes& input, const std::string& path)
{
    VT_HANDLE handle = nullptr;
    if (VT_OpenFile(VT_CONTAINER_MP4_FILE, path.c_str(), 1, &handle) != VT_OK)
        return false;
    for (size_t pos = 0; pos < input.size(); pos += 65536) {
        size_t n = std::min<size_t>(65536, input.size() - pos);
        VT_InputData(handle, input.data() + pos, static_cast<uint32_t>(n));
    }
    VT_EndInput(handle);
    return VT_Close(handle) == VT_OK;
}

nlohmann::json Probe(const std::string& path)
{
    std::string out;
    int status = vtest::Run("ffprobe -v error -count_frames -show_streams -show_format -of json " +
                                vtest::Quote(path) + " 2>/dev/null",
                            &out);
    if (status != 0)
        return {};
    return nlohmann::json::parse(out, nullptr, false);
}

const nlohmann::json* Stream(const nlohmann::json& probe, const std::string& type)
{
    if (!probe.contains("streams"))
        return nullptr;
    for (const nlohmann::json& s : probe["streams"]) {
        if (s.value("codec_type", "") == type)
            return &s;
    }
    return nullptr;
}

double Number(const nlohmann::json& stream, const char* key)
{
    return std::stod(stream.value(key, std::string("0")));
}

class Mp4E2eTest : public ::testing::TestWithParam<Mp4Case> {
protected:
    void SetUp() override
    {
        if (!vtest::HaveTool("ffmpeg") || !vtest::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg is needed";
        const Mp4Case& c = GetParam();
        Bytes input = MakeInput(c);
        ASSERT_FALSE(input.empty());
        // Each suite converts into its own file: CTest runs them side by side.
        std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
        for (char& ch : suite) {
            if (ch == '/')
                ch = '_';
        }
        m_path = vtest::ScratchDir("mp4_e2e") + "/" + suite + "_" + c.name + ".mp4";
        ASSERT_TRUE(Convert(input, m_path));
    }
    std::string m_path;
};

TEST_P(Mp4E2eTest, ReadersAgreeOnTheStreams)
{
    const Mp4Case& c = GetParam();
    nlohmann::json probe = Probe(m_path);
    const nlohmann::json* video = Stream(probe, "video");
    const nlohmann::json* audio = Stream(probe, "audio");
    ASSERT_NE(video, nullptr) << probe.dump(1);
    ASSERT_NE(audio, nullptr) << probe.dump(1);
    EXPECT_EQ(video->value("codec_name", ""), std::string(c.video) == "mpeg4" ? "mpeg4" : "h264");
    EXPECT_EQ(video->value("width", 0), c.width);
    EXPECT_EQ(video->value("height", 0), c.height);
    EXPECT_EQ(std::stoi(video->value("nb_read_frames", std::string("0"))), c.frames);
    double frameTime = 1.0 / c.frameRate;
    double seconds = c.frames * frameTime;
    EXPECT_NEAR(Number(*video, "duration"), seconds, frameTime + 1e-6);
    EXPECT_EQ(audio->value("codec_name", ""), "aac");
    EXPECT_EQ(audio->value("profile", ""), "LC");
    EXPECT_EQ(std::stoi(audio->value("sample_rate", std::string("0"))), c.sampleRate);
    EXPECT_EQ(audio->value("channels", 0), c.channels);
    double aacFrame = 1024.0 / c.sampleRate;
    if (std::string(c.audio) == "aac") {
        // Passed through as it came, with the delay and padding of its own encoder.
        EXPECT_NEAR(Number(*audio, "duration"), seconds + aacFrame, aacFrame + 1e-6);
    } else {
        // The edit list leaves out the encoder's priming and its padding at the end.
        EXPECT_NEAR(Number(*audio, "duration"), seconds, 1e-3);
        EXPECT_EQ(Number(*audio, "start_time"), 0.0);
    }

    std::string errors;
    EXPECT_EQ(vtest::Run("ffmpeg -v error -xerror -i " + vtest::Quote(m_path) + " -f null - 2>&1", &errors), 0);
    EXPECT_EQ(errors, "");

    if (vtest::HaveTool("gst-discoverer-1.0")) {
        std::string report;
        EXPECT_EQ(vtest::Run("gst-discoverer-1.0 " + vtest::Quote(m_path) + " 2>&1", &report), 0) << report;
        EXPECT_NE(report.find("Done discovering"), std::string::npos) << report;
        EXPECT_NE(report.find("video #"), std::string::npos) << report;
        EXPECT_NE(report.find("Width: " + std::to_string(c.width)), std::string::npos) << report;
        EXPECT_NE(report.find("audio #"), std::string::npos) << report;
        EXPECT_NE(report.find("Sample rate: " + std::to_string(c.sampleRate)), std::string::npos) << report;
        EXPECT_EQ(report.find("rror"), std::string::npos) << report;
    }
}

std::string CaseName(const ::testing::TestParamInfo<Mp4Case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Recordings, Mp4E2eTest, ::testing::ValuesIn(kCases), CaseName);

using Mp4BrowserTest = Mp4E2eTest;

TEST_P(Mp4BrowserTest, PlaysInHeadlessChromium)
{
    if (!vtest::HaveTool("chromium") || !vtest::HaveTool("chromedriver") || !vtest::HaveTool("python3"))
        GTEST_SKIP() << "chromium, chromedriver and python3 are needed";
    const Mp4Case& c = GetParam();
    nlohmann::json probe = Probe(m_path);
    ASSERT_TRUE(probe.contains("format"));
    std::string duration = probe["format"].value("duration", std::string("0"));
    std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/video_check.py";
    std::string report;
    int status = vtest::Run("python3 " + vtest::Quote(script) + " " + vtest::Quote(m_path) + " " +
                                std::to_string(c.width) + " " + std::to_string(c.height) + " " + duration + " 180",
                            &report);
    EXPECT_EQ(status, 0) << report;
    nlohmann::json state = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(state.is_object()) << report;
    EXPECT_EQ(state.value("maxReadyState", 0), 4) << report;
    EXPECT_GT(state.value("maxTime", 0.0), 1.0) << report;
}

// H.264 with AAC is what the browser's own codecs play; one file at a frame
// rate with whole-millisecond frames and one without.
INSTANTIATE_TEST_SUITE_P(Recordings, Mp4BrowserTest, ::testing::Values(kCases[0], kCases[1]), CaseName);

TEST(Mp4OpenTest, AFileThatCannotBeCreatedIsReported)
{
    // A folder stands where the file should be.
    std::string folder = vtest::ScratchDir("mp4_e2e") + "/taken.mp4";
    vtest::Run("mkdir -p " + vtest::Quote(folder));
    VT_HANDLE handle = nullptr;
    EXPECT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, folder.c_str(), 1, &handle), VT_ERR_CREATE_FILE);
}

}  // namespace
