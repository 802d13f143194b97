// Streams made by libx265, each access unit described by the analysis and
// compared with what ffprobe reads from the same stream: picture size, bit
// depth and profile, key frames, and the presentation order that the
// picture order counts give.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "h265/h265_stream.h"
#include "support/h265_media.h"
#include "support/media.h"

namespace {

using vtest::Bytes;
using vtest::H265Options;

struct StreamCase {
    const char* name;
    H265Options options;
    uint32_t profileIdc;  // 1 Main, 2 Main 10
};

// ffprobe's decoded frames (presentation order): each frame's packet
// position and key flag.
std::vector<std::pair<size_t, bool>> ProbedFrames(const std::string& path)
{
    std::string out;
    vtest::Run("ffprobe -v error -show_entries frame=pkt_pos,key_frame -of csv=p=0 " + vtest::Quote(path), &out);
    std::vector<std::pair<size_t, bool>> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int key = 0;
        size_t pos = 0;
        char comma = 0;
        std::istringstream fields(line);
        if (fields >> key >> comma >> pos)
            frames.push_back({pos, key == 1});
    }
    return frames;
}

class H265RealStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(H265RealStreams, EveryPictureAsFfprobeReadsIt)
{
    const StreamCase& c = GetParam();
    const Bytes stream = vtest::MakeH265(c.options);
    ASSERT_FALSE(stream.empty()) << "ffmpeg with libx265 could not make the stream";
    const std::vector<vtest::H265AccessUnit> units = vtest::SplitH265AccessUnits(stream);
    ASSERT_EQ(units.size(), static_cast<size_t>(c.options.frames));

    CH265Stream analysis;
    analysis.Reset();
    // Order key of each unit: pictures after an IDR count from it again.
    std::vector<std::pair<int64_t, size_t>> order;
    std::map<size_t, bool> keyAt;
    int64_t idrs = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE("access unit " + std::to_string(i));
        H265PictureInfo info;
        ASSERT_EQ(analysis.DescribeAccessUnit(units[i].bytes.data(), units[i].bytes.size(), &info), H265_OK);
        EXPECT_EQ(info.width, static_cast<uint32_t>(c.options.width));
        EXPECT_EQ(info.height, static_cast<uint32_t>(c.options.height));
        EXPECT_EQ(info.bitDepthLuma, c.options.main10 ? 10u : 8u);
        EXPECT_EQ(info.profileIdc, c.profileIdc);
        EXPECT_EQ(info.chromaFormatIdc, 1u);
        EXPECT_EQ(info.frameRate, static_cast<uint32_t>(c.options.rate));
        if (IsH265Idr(info.pictureType))
            ++idrs;
        order.push_back({idrs * (int64_t{1} << 32) + info.picOrderCnt, units[i].offset});
        keyAt[units[i].offset] = info.keyFrame;
    }
    std::sort(order.begin(), order.end());

    const auto probed = ProbedFrames(vtest::FfmpegCachedPath(vtest::H265Key(c.options), "hevc"));
    ASSERT_EQ(probed.size(), order.size());
    for (size_t i = 0; i < probed.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i) + " in presentation order");
        // ffprobe places a unit at its three-byte start code, the first one
        // at the start of the file.
        const size_t ours = order[i].second;
        EXPECT_TRUE(probed[i].first == ours || probed[i].first == ours + 1)
            << "ffprobe shows the unit at " << probed[i].first << ", the order counts the one at " << ours;
        EXPECT_EQ(keyAt[ours], probed[i].second);
    }
}

H265Options Options(int width, int height, int frames, int gop, int bframes, bool main10)
{
    H265Options o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.gop = gop;
    o.bframes = bframes;
    o.main10 = main10;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Libx265, H265RealStreams,
    ::testing::Values(
        // P pictures only: decoding order is presentation order.
        StreamCase{"main_720p_no_b", Options(1280, 720, 30, 12, 0, false), 1},
        // B pictures and open groups: leading pictures after each CRA.
        StreamCase{"main_720p_b3", Options(1280, 720, 30, 12, 3, false), 1},
        // 1080 lines are coded as 1088 and cut by the conformance window.
        StreamCase{"main10_1080p_b4", Options(1920, 1080, 20, 10, 4, true), 2},
        // A size that is no multiple of the coding block, in Main 10.
        StreamCase{"main10_odd_size", Options(1000, 562, 12, 6, 2, true), 2},
        // The largest size the issue names.
        StreamCase{"main_4k", Options(3840, 2160, 4, 2, 1, false), 1}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
