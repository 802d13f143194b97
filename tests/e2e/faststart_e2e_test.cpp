// MP4 files made with --faststart: the moov box before the media data, the
// same packets as the plain file, and a browser that plays them while only
// the first half of the file has arrived.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/media.h"
#include "support/mp4_boxes.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrames = 250;  // 10 s at 25 frames a second

struct Outputs {
    std::string input;
    std::string plain;
    std::string fast;
    int plainCode = -1;
    int fastCode = -1;
};

// A 10-second QRAV recording with H.264 and A-law audio, converted by the tool
// without and with --faststart, once per test process.
const Outputs& Converted()
{
    static const Outputs outputs = [] {
        Outputs o;
        vtest::H264Options h;
        h.width = kWidth;
        h.height = kHeight;
        h.frames = kFrames;
        h.gop = 25;
        const Bytes video = vtest::MakeH264(h);
        const Bytes audio = vtest::MakeAudio("alaw", 8000, 1, kFrames / 25.0);
        const Bytes stream = vtest::MakeQravStream(vtest::SplitAccessUnits(video), kWidth, kHeight, 25,
                                                   vtest::kQravVideoH264, audio, vtest::kQravAudioAlaw, 8000, 1, 16,
                                                   320);
        const std::string dir = vtest::ScratchDir("faststart") + "/" + std::to_string(getpid());
        vtest::MakeDirs(dir);
        o.input = dir + "/in.qrav";
        o.plain = dir + "/plain.mp4";
        o.fast = dir + "/fast.mp4";
        vtest::WriteFile(o.input, stream);
        const std::string cli = std::string(VT_CLI_PATH) + " convert -q -y ";
        o.plainCode = vtest::Run(cli + vtest::Quote(o.input) + " -o " + vtest::Quote(o.plain));
        o.fastCode = vtest::Run(cli + "--faststart " + vtest::Quote(o.input) + " -o " + vtest::Quote(o.fast));
        return o;
    }();
    return outputs;
}

std::vector<std::string> TopLevelBoxes(const std::string& path)
{
    Bytes bytes;
    std::vector<std::string> types;
    if (!vtest::ReadFile(path, &bytes))
        return types;
    for (const vtest::Mp4Box& box : vtest::ParseMp4Boxes(bytes)) {
        if (box.depth == 0)
            types.push_back(box.type);
    }
    return types;
}

// One line per packet of every stream, with its times, size and an MD5 of
// its bytes, as ffmpeg reads them without decoding.
std::vector<std::string> PacketLines(const std::string& path)
{
    std::string out;
    vtest::Run("ffmpeg -v error -i " + vtest::Quote(path) + " -map 0 -c copy -f framemd5 - 2>/dev/null", &out);
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

TEST(FaststartE2eTest, MoovBeforeTheDataAndTheSamePackets)
{
    const Outputs& o = Converted();
    ASSERT_EQ(o.plainCode, 0);
    ASSERT_EQ(o.fastCode, 0);
    const std::vector<std::string> plain = TopLevelBoxes(o.plain);
    ASSERT_GT(plain.size(), 3u);
    EXPECT_EQ(plain.back(), "moov") << "the plain file keeps its moov box at the end";
    EXPECT_EQ(TopLevelBoxes(o.fast), (std::vector<std::string>{"ftyp", "moov", "mdat"}));

    const std::vector<std::string> plainPackets = PacketLines(o.plain);
    // Every picture and the AAC frames of 10 s of 8000 Hz audio.
    EXPECT_GT(plainPackets.size(), static_cast<size_t>(kFrames + 70));
    EXPECT_EQ(PacketLines(o.fast), plainPackets);

    int status = -1;
    const std::string errors = vtest::DecodeErrors(o.fast, &status);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_EQ(errors, "");
}

TEST(FaststartE2eTest, OnlyTheMp4FileFormTakesTheOption)
{
    const std::string dir = vtest::ScratchDir("faststart");
    const struct {
        int32_t type;
        const char* value;
        int32_t expected;
    } cases[] = {
        {VT_CONTAINER_MP4_FILE, "1", VT_OK},
        {VT_CONTAINER_MP4_FILE, "0", VT_OK},
        {VT_CONTAINER_MP4_FILE, "yes", VT_ERR_OPTION_VALUE},
        // The fragmented forms start with their moov box anyway.
        {VT_CONTAINER_FMP4_FILE, "1", VT_ERR_OPTION_VALUE},
        {VT_CONTAINER_FLV_FILE, "1", VT_ERR_OPTION_VALUE},
        {VT_CONTAINER_ASF_FILE, "1", VT_ERR_OPTION_VALUE},
    };
    for (const auto& c : cases) {
        VT_HANDLE h = nullptr;
        const std::string path = dir + "/option." + std::to_string(c.type);
        ASSERT_EQ(VT_OpenFile(c.type, path.c_str(), 1, &h), VT_OK);
        EXPECT_EQ(VT_SetOption(h, "faststart", c.value), c.expected) << c.type << " " << c.value;
        VT_Close(h);
    }
    // The data cannot be moved within a device; the tool says so before converting.
    VT_HANDLE device = nullptr;
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, "/dev/null", 1, &device), VT_OK);
    EXPECT_EQ(VT_SetOption(device, "faststart", "1"), VT_ERR_OPTION_VALUE);
    EXPECT_EQ(VT_SetOption(device, "faststart", "0"), VT_OK);
    VT_Close(device);
    EXPECT_EQ(vtest::Run(std::string(VT_CLI_PATH) + " convert -q --faststart --to mp4 " + vtest::Quote(Converted().input) +
                         " -o /dev/null"),
              2);
    // The form of the file is fixed by the first input.
    Bytes input;
    ASSERT_TRUE(vtest::ReadFile(Converted().input, &input));
    VT_HANDLE h = nullptr;
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, (dir + "/late.mp4").c_str(), 1, &h), VT_OK);
    VT_InputData(h, input.data(), 65536);
    EXPECT_EQ(VT_SetOption(h, "faststart", "1"), VT_ERR_OPTION_LATE);
    VT_Close(h);
}

#if VT_BROWSER_TESTS
// Runs the browser check with only the first half of the file served; the
// check's report.
int PlayFromHalf(const std::string& path, double duration, int timeout, std::string* report)
{
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/video_check.py";
    return vtest::Run("python3 " + vtest::Quote(script) + " --progressive " + vtest::Quote(path) + " " +
                          std::to_string(kWidth) + " " + std::to_string(kHeight) + " " + std::to_string(duration) +
                          " 0.5 " + std::to_string(timeout),
                      report);
}

TEST(FaststartBrowserTest, ChromiumPlaysBeforeTheWholeFileArrived)
{
    for (const char* tool : {"chromium", "chromedriver", "python3"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const Outputs& o = Converted();
    ASSERT_EQ(o.fastCode, 0);
    const vtest::ProbeReport probe = vtest::ProbeOutput(o.fast);
    ASSERT_GT(probe.duration, 0) << probe.raw;
    std::string report;
    EXPECT_EQ(PlayFromHalf(o.fast, probe.duration, 120, &report), 0) << report;
    const nlohmann::json state = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(state.is_object()) << report;
    EXPECT_GT(state.value("maxTime", 0.0), 1.0) << report;
    EXPECT_LE(state.value("sentUpTo", 0.0), state.value("fileSize", 0.0) / 2) << report;

    // The plain file's moov box is in the half that never arrives: nothing plays.
    std::string plainReport;
    EXPECT_NE(PlayFromHalf(o.plain, probe.duration, 20, &plainReport), 0) << plainReport;
}
#endif

}  // namespace
