// FLV with AAC audio in a real web player: flv.js (the npm package the
// install step puts beside tests/e2e/browser) in headless Chromium, served
// from 127.0.0.1, as a file and as a live stream.
#include <gtest/gtest.h>

#include <string>

#include "api_convert.h"
#include "support/media.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

#if VT_BROWSER_TESTS
namespace {

using vtest::Bytes;

struct FlvjsCase {
    const char* name;
    const char* source;  // "ts_aac": ffmpeg's transport stream with AAC; "sample": the bundled G.711 sample
    int32_t fileType;
    int32_t streamType;
    vtest::Delivery delivery;
    int width;
    int height;
};

void PrintTo(const FlvjsCase& c, std::ostream* os)
{
    *os << c.name;
}

const FlvjsCase kCases[] = {
    // AAC passed through.
    {"ts_aac_file", "ts_aac", VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, vtest::Delivery::File, 320, 240},
    {"ts_aac_live", "ts_aac", VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, vtest::Delivery::Callback, 320, 240},
    // G.711 encoded to AAC on request.
    {"sample_aac_file", "sample", VT_CONTAINER_FLV_AAC_FILE, VT_CONTAINER_FLV_AAC_STREAM, vtest::Delivery::File, 704,
     576},
    {"sample_aac_live", "sample", VT_CONTAINER_FLV_AAC_FILE, VT_CONTAINER_FLV_AAC_STREAM, vtest::Delivery::Callback,
     704, 576},
};

Bytes Source(const FlvjsCase& c)
{
    if (std::string(c.source) == "sample") {
        Bytes bytes;
        vtest::ReadFile(std::string(VT_TEST_SOURCE_DIR) + "/examples/sample.qrav", &bytes);
        return bytes;
    }
    return vtest::FfmpegCached("flvjs_ts_aac",
                               "-f lavfi -i testsrc=s=320x240:r=25:d=5 -f lavfi -i sine=f=440:r=48000:d=5 -ac 2"
                               " -c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -f mpegts",
                               "ts");
}

class FlvjsTest : public ::testing::TestWithParam<FlvjsCase> {};

TEST_P(FlvjsTest, PlaysPastThreeSecondsWithItsPictureSize)
{
    const FlvjsCase& c = GetParam();
    for (const char* tool : {"chromium", "chromedriver", "python3"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const Bytes input = Source(c);
    ASSERT_FALSE(input.empty());
    const std::string path = vtest::ScratchDir("flvjs_e2e") + "/" + c.name + ".flv";
    ASSERT_TRUE(vtest::ConvertThroughApi(c.fileType, c.streamType, c.delivery, input, path));
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/flv_check.py";
    std::string report;
    const bool live = c.delivery == vtest::Delivery::Callback;
    EXPECT_EQ(vtest::Run("python3 " + vtest::Quote(script) + " " + vtest::Quote(path) + " " + std::to_string(c.width) +
                             " " + std::to_string(c.height) + (live ? " live" : ""),
                         &report),
              0)
        << report;
    // The player took the audio as AAC.
    EXPECT_NE(report.find("\"audioCodec\": \"mp4a.40.2\""), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(Outputs, FlvjsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FlvjsCase>& info) { return std::string(info.param.name); });

}  // namespace
#endif
