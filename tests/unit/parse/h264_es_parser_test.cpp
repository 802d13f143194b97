// Bare H.264 streams from ffmpeg, read as ffprobe reads them: the same
// access units and key frames, the pictures shown in the same order, for
// every block schedule.
#include "parse/es/h264_es_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "parse/core/parser_api.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace vtest {
namespace {

struct ShownFrame {
    bool key;
    int64_t position;  // of the access unit in the stream
};

// ffprobe's frames in the order it shows them.
std::vector<ShownFrame> ProbeShownFrames(const std::string& path)
{
    std::string out;
    Run("ffprobe -v quiet -show_entries frame=key_frame,pkt_pos -of csv=p=0 " + Quote(path), &out);
    std::vector<ShownFrame> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        frames.push_back({line.substr(0, comma) == "1", std::stoll(line.substr(comma + 1))});
    }
    return frames;
}

// The positions of the parser's access units in the order their
// reorderFrames shows them: decoded n-th, shown n + reorderFrames.
std::vector<int64_t> ShownPositions(const std::vector<CapturedFrame>& frames)
{
    std::vector<std::pair<int64_t, int64_t>> shown;
    int64_t position = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        shown.push_back({static_cast<int64_t>(n) + frames[n].info.reorderFrames, position});
        position += frames[n].info.payloadLength;
    }
    std::stable_sort(shown.begin(), shown.end());
    std::vector<int64_t> positions;
    for (size_t k = 0; k < shown.size(); ++k) {
        if (k > 0 && shown[k].first == shown[k - 1].first)
            ADD_FAILURE() << "two pictures shown at " << shown[k].first;
        positions.push_back(shown[k].second);
    }
    return positions;
}

struct StreamCase {
    const char* name;
    const char* profile;
    const char* rate;
    uint32_t rateNum, rateDen;
    int frames, gop, slices;
    const char* x264;
    int32_t reorder;  // reorderFrames of the first picture: the stream's delay
};

const StreamCase kStreams[] = {
    {"no B-frames", "main", "25", 25, 1, 30, 12, 1, "", 0},
    // x264's default: three B-frames, the middle one a reference
    {"B-pyramid", "high", "30000/1001", 30000, 1001, 45, 15, 1, "bframes=3", 2},
    {"two B-frames, no pyramid, two slices", "main", "25", 25, 1, 30, 10, 2, "bframes=2:b-pyramid=none", 1},
};

TEST(H264EsParser, FfmpegStreamsAgreeWithFfprobe)
{
    for (const StreamCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        H264Options o;
        o.profile = c.profile;
        o.width = 176;
        o.height = 144;
        o.rate = c.rate;
        o.frames = c.frames;
        o.gop = c.gop;
        o.slices = c.slices;
        o.extra = c.x264;
        const Bytes es = MakeH264(o);
        ASSERT_FALSE(es.empty()) << "ffmpeg did not make the input";
        const std::string path = ScratchDir("h264_es_parser") + "/" + std::to_string(&c - kStreams) + ".264";
        ASSERT_TRUE(WriteFile(path, es));
        const std::vector<ProbedPacket> packets = ProbePackets(path, "video");
        ASSERT_EQ(packets.size(), static_cast<size_t>(c.frames));

        const std::vector<CapturedFrame> frames = ExpectSameFramesForEverySchedule(es, STREAM_H264_ES);
        ASSERT_EQ(frames.size(), packets.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE("access unit " + std::to_string(i));
            const FrameInfo& f = frames[i].info;
            EXPECT_EQ(f.payloadLength, static_cast<uint32_t>(packets[i].size));
            EXPECT_EQ(IsKeySubType(f.subType), packets[i].key);
            EXPECT_EQ(f.streamType, static_cast<uint32_t>(STREAM_H264_ES));
            EXPECT_EQ(f.encoding, static_cast<uint32_t>(ENC_H264));
            EXPECT_EQ(f.width, 176u);
            EXPECT_EQ(f.height, 144u);
            EXPECT_EQ(f.frameRateNum, c.rateNum);
            EXPECT_EQ(f.frameRateDen, c.rateDen);
            EXPECT_EQ(f.status, 0u);
        }
        EXPECT_EQ(frames[0].info.reorderFrames, c.reorder);
        const std::vector<ShownFrame> shown = ProbeShownFrames(path);
        ASSERT_EQ(shown.size(), frames.size());
        std::vector<int64_t> expected;
        for (const ShownFrame& s : shown)
            expected.push_back(s.position);
        EXPECT_EQ(ShownPositions(frames), expected);

        // The probe finds the stream by itself and delivers the same.
        const std::vector<CapturedFrame> probed = FeedInBlocks(es, BlockSchedule::Fixed(4096));
        ASSERT_EQ(probed.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(FrameDifference(probed[i], frames[i]), "") << i;
    }
}

// Bytes before the first start code, a stream cut inside its last access
// unit and one with nothing but a sequence parameter set: every byte lands
// in a frame, none is delivered twice.
TEST(H264EsParser, EveryByteInOneFrame)
{
    H264Options o;
    o.width = 176;
    o.height = 144;
    o.frames = 6;
    const Bytes es = MakeH264(o);
    ASSERT_FALSE(es.empty());
    const Bytes cut(es.begin(), es.end() - 40);
    const Bytes prefixed = Concat({{0x55, 0x66, 0x77}, es});
    const Bytes alone(es.begin(), es.begin() + 40);
    for (const Bytes* input : {&cut, &prefixed, &alone}) {
        const std::vector<CapturedFrame> frames = ExpectSameFramesForEverySchedule(*input, STREAM_H264_ES);
        size_t total = 0;
        for (const CapturedFrame& f : frames)
            total += f.payload.size();
        EXPECT_EQ(total, input->size());
    }
}

}  // namespace
}  // namespace vtest
