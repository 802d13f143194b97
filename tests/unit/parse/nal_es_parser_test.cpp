// Bare H.264 and H.265 streams from ffmpeg, read as ffprobe reads them: the
// same access units and key frames, the pictures shown in the same order, for
// every block schedule.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "media/stream_types.h"
#include "parse/core/parser_api.h"
#include "support/h264_units.h"
#include "support/h265_media.h"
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

// The parser's frames of the stream at path against ffprobe's packets and
// frames: sizes, key flags, geometry and rate, the order of showing; the
// probe finds the stream by itself and delivers the same.
void ExpectAgreesWithFfprobe(const Bytes& es, const std::string& path, uint32_t streamType, uint32_t encoding,
                             uint32_t rateNum, uint32_t rateDen, int32_t reorder)
{
    ASSERT_TRUE(WriteFile(path, es));
    const std::vector<ProbedPacket> packets = ProbePackets(path, "video");
    ASSERT_FALSE(packets.empty());
    // ffmpeg's H.265 reader ends a packet after the zero byte of the next
    // unit's four-byte start code; that byte opens the next unit.
    auto unitStart = [&es](int64_t position) {
        while (position > 0 && es[static_cast<size_t>(position - 1)] == 0)
            --position;
        return position;
    };
    std::vector<int64_t> starts{0};
    for (const ProbedPacket& p : packets)
        starts.push_back(starts.back() + p.size);
    for (size_t i = 1; i + 1 < starts.size(); ++i)
        starts[i] = unitStart(starts[i]);
    const std::vector<CapturedFrame> frames = ExpectSameFramesForEverySchedule(es, streamType);
    ASSERT_EQ(frames.size(), packets.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("access unit " + std::to_string(i));
        const FrameInfo& f = frames[i].info;
        EXPECT_EQ(f.payloadLength, static_cast<uint32_t>(starts[i + 1] - starts[i]));
        EXPECT_EQ(IsKeySubType(f.subType), packets[i].key);
        EXPECT_EQ(f.streamType, streamType);
        EXPECT_EQ(f.encoding, encoding);
        EXPECT_EQ(f.width, 176u);
        EXPECT_EQ(f.height, 144u);
        EXPECT_EQ(f.frameRateNum, rateNum);
        EXPECT_EQ(f.frameRateDen, rateDen);
        EXPECT_EQ(f.status, 0u);
    }
    EXPECT_EQ(frames[0].info.reorderFrames, reorder);
    const std::vector<ShownFrame> shown = ProbeShownFrames(path);
    ASSERT_EQ(shown.size(), frames.size());
    std::vector<int64_t> expected;
    for (const ShownFrame& s : shown)
        expected.push_back(unitStart(s.position));
    EXPECT_EQ(ShownPositions(frames), expected);

    const std::vector<CapturedFrame> probed = FeedInBlocks(es, BlockSchedule::Fixed(4096));
    ASSERT_EQ(probed.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(FrameDifference(probed[i], frames[i]), "") << i;
}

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
        ExpectAgreesWithFfprobe(es, path, STREAM_H264_ES, ENC_H264, c.rateNum, c.rateDen, c.reorder);
    }
}

struct H265StreamCase {
    const char* name;
    int bframes;
    bool main10;
};

// How many pictures ffprobe sees the stream reorder (its has_b_frames).
int32_t ProbedReorder(const std::string& path)
{
    std::string out;
    Run("ffprobe -v error -show_entries stream=has_b_frames -of csv=p=0 " + Quote(path), &out);
    return out.empty() ? -1 : std::stoi(out);
}

// Key frames every 12 pictures: with B-frames libx265 makes them CRA
// pictures whose leading pictures come after them and are shown before.
const H265StreamCase kH265Streams[] = {
    {"no B-frames", 0, false},
    {"libx265's four B-frames in a pyramid", 4, false},
    {"Main 10, two B-frames", 2, true},
};

TEST(H265EsParser, FfmpegStreamsAgreeWithFfprobe)
{
    for (const H265StreamCase& c : kH265Streams) {
        SCOPED_TRACE(c.name);
        H265Options o;
        o.width = 176;
        o.height = 144;
        o.frames = 40;
        o.gop = 12;
        o.bframes = c.bframes;
        o.main10 = c.main10;
        const Bytes es = MakeH265(o);
        ASSERT_FALSE(es.empty()) << "ffmpeg did not make the input";
        const std::string path = ScratchDir("h265_es_parser") + "/" + std::to_string(&c - kH265Streams) + ".265";
        ASSERT_TRUE(WriteFile(path, es));
        ExpectAgreesWithFfprobe(es, path, STREAM_H265_ES, ENC_H265, 25, 1, ProbedReorder(path));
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

// Fields coded as pictures of their own (PAFF): the two fields of a frame
// become one frame, shown at the earlier field's count; a frame picture and
// a field without its other one stay on their own.
TEST(H264EsParser, FieldPairsAreOneFrame)
{
    using namespace h264test;
    SpsSpec sps;
    sps.frameMbsOnly = false;
    sps.log2PocLsbMinus4 = 4;
    const PpsSpec pps;
    struct Picture {
        uint8_t header;  // nal_ref_idc and nal_unit_type
        uint32_t sliceType, frameNum, pocLsb;
        int structure;   // 1 top field, 2 bottom field, 3 frame
        size_t frame;    // the frame it belongs to
    };
    const Picture pictures[] = {
        {0x65, 7, 0, 0, 1, 0},  {0x41, 7, 0, 1, 2, 0},    // IDR frame as two fields
        {0x41, 5, 1, 12, 1, 1}, {0x41, 5, 1, 13, 2, 1},   // P frame
        {0x01, 6, 2, 4, 1, 2},  {0x01, 6, 2, 5, 2, 2},    // two B frames, not references
        {0x01, 6, 2, 9, 2, 3},  {0x01, 6, 2, 8, 1, 3},    // the bottom field first
        {0x41, 5, 2, 16, 3, 4},                           // a frame picture
        {0x41, 5, 3, 20, 1, 5},                           // a field whose other one never comes
    };
    std::vector<Bytes> frames(6);
    Bytes stream;
    for (const Picture& p : pictures) {
        SliceSpec slice;
        slice.header = p.header;
        slice.sliceType = p.sliceType;
        slice.frameNum = p.frameNum;
        slice.pocLsb = p.pocLsb;
        slice.fieldPic = p.structure != 3;
        slice.bottomField = p.structure == 2;
        Bytes unit = SliceNal(slice, sps, pps);
        if (&p == pictures)
            unit = Concat({SpsNal(sps), PpsNal(pps), unit});
        frames[p.frame] = Concat({frames[p.frame], unit});
        stream = Concat({stream, unit});
    }
    const std::vector<CapturedFrame> got = ExpectSameFramesForEverySchedule(stream, STREAM_H264_ES);
    ASSERT_EQ(got.size(), frames.size());
    // Shown I, B, B, P, P, and the lone field last.
    const int32_t reorder[] = {1, 3, 0, 0, 1, 1};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(got[i].payload, frames[i]);
        EXPECT_EQ(got[i].info.sequence, i + 1);
        EXPECT_EQ(IsKeySubType(got[i].info.subType), i == 0);
        EXPECT_EQ(got[i].info.reorderFrames, reorder[i]);
    }
}

}  // namespace
}  // namespace vtest
