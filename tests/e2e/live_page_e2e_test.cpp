// The live example page (examples/live) in Chromium: it names the stream's
// codecs from the initialisation segment, plays what the browser can play
// and says which codec it cannot.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "support/media.h"
#include "support/test_env.h"

#if VT_BROWSER_TESTS
namespace {

struct LiveCase {
    const char* name;
    const char* video;  // TsOptions::video
    const char* audio;  // TsOptions::audio
    int sampleRate;
    const char* refused;  // the codec the page names as unplayable, "" when it plays
    const char* message;  // part of what the page says
};

void PrintTo(const LiveCase& c, std::ostream* os)
{
    *os << c.name;
}

class LivePageTest : public testing::TestWithParam<LiveCase> {};

TEST_P(LivePageTest, NamesTheCodecsAndWhatTheBrowserRefuses)
{
    const LiveCase& c = GetParam();
    for (const char* tool : {"chromium", "chromedriver", "python3", "ffmpeg"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    vtest::TsOptions options;
    options.video = c.video;
    options.audio = c.audio;
    options.sampleRate = c.sampleRate;
    options.seconds = 4;
    std::string path;
    ASSERT_FALSE(vtest::MakeTransportStream(options, &path).empty()) << "ffmpeg did not make the input";
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/live_page_check.py";
    std::string report;
    const int status =
        vtest::Run("python3 " + vtest::Quote(script) + " " + vtest::Quote(VT_CLI_PATH) + " " + vtest::Quote(path) + " 90",
                   &report);
    EXPECT_EQ(status, 0) << report;
    const nlohmann::json page = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(page.is_object()) << report;
    const std::string codecs = page.value("codecs", "");
    const std::string message = page.value("message", "");
    EXPECT_NE(message.find(c.message), std::string::npos) << report;
    if (*c.refused == '\0') {
        EXPECT_TRUE(page["refused"].empty()) << report;
        // main profile (4D), from the avcC box
        EXPECT_NE(codecs.find("avc1.4D"), std::string::npos) << report;
        EXPECT_NE(codecs.find("mp4a.40.2"), std::string::npos) << report;
        EXPECT_GE(page.value("maxTime", 0.0), 1.5) << report;
        EXPECT_GE(page.value("fragments", 0), 2) << report;
    } else {
        ASSERT_EQ(page["refused"].size(), 1u) << report;
        EXPECT_EQ(page["refused"][0].get<std::string>().rfind(c.refused, 0), 0u) << report;
        EXPECT_EQ(page.value("maxTime", 0.0), 0.0) << report;
    }
}

const LiveCase kLiveCases[] = {
    {"h264_aac", "h264", "aac", 48000, "", "playing avc1.4D"},
    // MPEG-1 audio at 48000 Hz, MPEG-2 audio at its half rates
    {"h264_mpeg1_audio", "h264", "mp2", 48000, "mp4a.6B", "cannot play MPEG audio (mp4a.6B)"},
    {"h264_mpeg2_audio", "h264", "mp2", 24000, "mp4a.69", "cannot play MPEG audio (mp4a.69)"},
    {"mpeg4_aac", "mpeg4", "aac", 48000, "mp4v.20", "cannot play MPEG-4 Part 2 video (mp4v.20"},
};

INSTANTIATE_TEST_SUITE_P(Streams, LivePageTest, testing::ValuesIn(kLiveCases),
                         [](const testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.name); });

}  // namespace
#endif
