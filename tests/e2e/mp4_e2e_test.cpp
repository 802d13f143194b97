// MP4 files converted from every input format, read back by ffprobe, ffmpeg,
// GStreamer and a browser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "e2e_conversion.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using Mp4E2eTest = vtest::ConvertedOutputTest;

TEST_P(Mp4E2eTest, ReadersAgreeOnTheStreams)
{
    const vtest::Recording& r = *GetParam().recording;
    ASSERT_NO_FATAL_FAILURE(ProbeStreams());
    const double frameTime = 1.0 / r.frameRate;
    const double seconds = m_input.videoFrames * frameTime;
    EXPECT_NEAR(m_video->duration, seconds, frameTime + 1e-6) << m_probe.raw;
    EXPECT_EQ(m_audio->codec, "aac");
    EXPECT_EQ(m_audio->profile, "LC");
    EXPECT_EQ(m_audio->sampleRate, r.sampleRate);
    EXPECT_EQ(m_audio->channels, r.channels);
    // The encoder's start-up delay adds one AAC frame (the AAC recordings have
    // it from ffmpeg's encoder), the last partial frame is padded to a whole
    // one. Audio delivered ahead of the first picture is not in the file.
    const double aacFrame = 1024.0 / r.sampleRate;
    const double ahead = m_input.audioAhead * (r.Aac() ? aacFrame : 0.040);
    EXPECT_NEAR(m_audio->duration, seconds + aacFrame - ahead, aacFrame + 1e-6) << m_probe.raw;

    const vtest::Discovery d = ExpectDecodersAgree();
    EXPECT_NE(d.report.find("Width: " + std::to_string(r.width)), std::string::npos) << d.report;
    EXPECT_NE(d.report.find("Sample rate: " + std::to_string(r.sampleRate)), std::string::npos) << d.report;
}

INSTANTIATE_TEST_SUITE_P(Recordings, Mp4E2eTest, ::testing::ValuesIn(vtest::E2eCases(vtest::kInMp4)),
                         vtest::E2eCaseName);

using Mp4BrowserTest = vtest::ConvertedOutputTest;

TEST_P(Mp4BrowserTest, PlaysInHeadlessChromium)
{
    for (const char* tool : {"chromium", "chromedriver", "python3"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const vtest::Recording& r = *GetParam().recording;
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_path);
    ASSERT_GT(probe.duration, 0) << probe.raw;
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/video_check.py";
    std::string report;
    const int status = vtest::Run("python3 " + vtest::Quote(script) + " " + vtest::Quote(m_path) + " " +
                                      std::to_string(r.width) + " " + std::to_string(r.height) + " " +
                                      std::to_string(probe.duration) + " 180",
                                  &report);
    EXPECT_EQ(status, 0) << report;
    const nlohmann::json state = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(state.is_object()) << report;
    EXPECT_EQ(state.value("maxReadyState", 0), 4) << report;
    EXPECT_GT(state.value("maxTime", 0.0), 1.0) << report;
}

// H.264 with AAC is what the browser's own codecs play; one file at a frame
// rate with whole-millisecond frames and one without.
INSTANTIATE_TEST_SUITE_P(Recordings, Mp4BrowserTest,
                         ::testing::ValuesIn(vtest::E2eCases(vtest::kInMp4, vtest::kInBrowser)), vtest::E2eCaseName);

TEST(Mp4OpenTest, AFileThatCannotBeCreatedIsReported)
{
    // A folder stands where the file should be.
    const std::string folder = vtest::ScratchDir("mp4_e2e") + "/taken.mp4";
    vtest::Run("mkdir -p " + vtest::Quote(folder));
    VT_HANDLE handle = nullptr;
    EXPECT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, folder.c_str(), 1, &handle), VT_ERR_CREATE_FILE);
}

}  // namespace
