// MP4 files converted from every input format, read back by ffprobe, ffmpeg,
// GStreamer and a browser.
#include <gtest/gtest.h>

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
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingWithAac());
    EXPECT_EQ(m_audio->profile, "LC");
    const double seconds = m_input.videoFrames * (1.0 / r.frameRate);
    // The encoder's start-up delay adds one AAC frame (the AAC recordings have
    // it from ffmpeg's encoder), the last partial frame is padded to a whole
    // one. Audio delivered ahead of the first picture is not in the file.
    const double aacFrame = 1024.0 / r.sampleRate;
    const double ahead = m_input.audioAhead * (r.Aac() ? aacFrame : 0.040);
    EXPECT_NEAR(m_audio->duration, seconds + aacFrame - ahead, aacFrame + 1e-6) << m_probe.raw;
}

INSTANTIATE_TEST_SUITE_P(Recordings, Mp4E2eTest, ::testing::ValuesIn(vtest::E2eCases(vtest::kInMp4)),
                         vtest::E2eCaseName);

// Chromium plays what the normal build wrote; the sanitizer pass converts the
// same bytes, so the browser runs there would repeat these.
#if VT_BROWSER_TESTS
using Mp4BrowserTest = vtest::ConvertedOutputTest;

TEST_P(Mp4BrowserTest, PlaysInHeadlessChromium)
{
    for (const char* tool : {"chromium", "chromedriver", "python3"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const vtest::Recording& r = *GetParam().recording;
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_path);
    ASSERT_GT(probe.duration, 0) << probe.raw;
    vtest::ExpectPlaysInChromium(m_path, r.width, r.height, probe.duration);
}

// H.264 with AAC is what the browser's own codecs play; one file at a frame
// rate with whole-millisecond frames and one without.
INSTANTIATE_TEST_SUITE_P(Recordings, Mp4BrowserTest,
                         ::testing::ValuesIn(vtest::E2eCases(vtest::kInMp4, vtest::kInBrowser)), vtest::E2eCaseName);
#endif

TEST(Mp4OpenTest, AFileThatCannotBeCreatedIsReported)
{
    // A folder stands where the file should be.
    const std::string folder = vtest::ScratchDir("mp4_e2e") + "/taken.mp4";
    vtest::Run("mkdir -p " + vtest::Quote(folder));
    VT_HANDLE handle = nullptr;
    EXPECT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, folder.c_str(), 1, &handle), VT_ERR_CREATE_FILE);
}

}  // namespace
