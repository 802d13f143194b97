// Transport streams written by ffmpeg, every frame checked against
// ffprobe's own reading of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/readers.h"

namespace vtest {
namespace {

// One parameter of the suite: the name labels the test, and the options tell ffmpeg what to write
// and the tests what to expect.
struct RealTsCase {
    const char* name;
    TsOptions options;
};

// GoogleTest finds this by argument-dependent lookup and uses it when it prints a parameter.
// Without it, a failure message would show the struct as raw bytes.
void PrintTo(const RealTsCase& c, std::ostream* os)
{
    *os << c.name;
}

const RealTsCase kCases[] = {
    {"h264_aac_48000_stereo", TsInput("h264", "main", false, 25, "aac", 48000, 2)},
    {"h264_aac_48000_mono", TsInput("h264", "main", false, 25, "aac", 48000, 1)},
    {"h264_aac_16000_stereo_30fps", TsInput("h264", "main", false, 30, "aac", 16000, 2)},
    {"h264_aac_8000_mono", TsInput("h264", "main", false, 25, "aac", 8000, 1)},
    {"h264_bframes_aac_48000_stereo", TsInput("h264", "main", true, 25, "aac", 48000, 2)},
    {"h264_high_mp2_48000_stereo", TsInput("h264", "high", false, 25, "mp2", 48000, 2)},
    {"h264_high_mp2_24000_mono", TsInput("h264", "high", false, 25, "mp2", 24000, 1)},
    {"mpeg4_aac_16000_mono", TsInput("mpeg4", "", false, 25, "aac", 16000, 1)},
};

// GoogleTest builds a new fixture for every test and parameter, so no state passes between tests.
// The three members describe one stream: the bytes go to the parser, while ffprobe reads the file
// at the path.
class RealTransportStream : public ::testing::TestWithParam<RealTsCase> {
protected:
    // A fatal failure here keeps the test body from running, so the bodies use the input and the
    // probe report without checking them again.
    void SetUp() override
    {
        // This call also fills in m_path, so it has to come before the probe.
        m_input = MakeTransportStream(GetParam().options, &m_path);
        ASSERT_FALSE(m_input.empty()) << "ffmpeg did not make the input";
        m_probe = ProbeOutput(m_path);
        ASSERT_TRUE(m_probe.ok) << m_probe.raw;
    }

    // Parses the whole input anew on each call and keeps the frames of one type in the order of
    // their delivery.
    std::vector<CapturedFrame> Frames(uint32_t type) const
    {
        std::vector<CapturedFrame> out;
        // 65536 is 348 * 188 + 112, so the blocks end inside packets and the parser has to join
        // the pieces. Stream type 0 leaves the recognition to the probe.
        for (const CapturedFrame& f : FeedInBlocks(m_input, BlockSchedule::Fixed(65536), 0)) {
            if (f.info.type == type)
                out.push_back(f);
        }
        return out;
    }

    Bytes m_input;
    std::string m_path;
    ProbeReport m_probe;
};

// Time stamps count a 90 kHz clock: 3600 ticks are 0.04 s, one frame at 25 per second.
double Seconds(uint64_t ticks)
{
    return static_cast<double>(ticks) / 90000.0;
}

TEST_P(RealTransportStream, VideoFramesMatchFfprobe)
{
    const TsOptions& o = GetParam().options;
    const ProbedStream* stream = m_probe.Find("video");
    ASSERT_NE(stream, nullptr) << m_probe.raw;
    const std::vector<ProbedPacket> packets = ProbePackets(m_path, "video");
    const std::vector<ProbedFrame> pictures = ProbeVideoFrames(m_path);
    const std::vector<CapturedFrame> frames = Frames(FRAME_TYPE_VIDEO);
    // Both sizes are asserted because the loop indexes all three lists with the same k.
    ASSERT_EQ(frames.size(), packets.size());
    ASSERT_EQ(frames.size(), pictures.size());
    EXPECT_EQ(frames.size(), static_cast<size_t>(o.rate * o.seconds));
    size_t keyFrames = 0;
    size_t keyPictures = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const FrameInfo& f = frames[k].info;
        EXPECT_EQ(f.status, 0u);
        EXPECT_EQ(f.sequence, k + 1);
        EXPECT_EQ(f.encoding, o.video == "mpeg4" ? ENC_MPEG4 : ENC_H264);
        EXPECT_EQ(f.payloadLength, static_cast<uint32_t>(packets[k].size));
        EXPECT_EQ(IsKeySubType(f.subType), packets[k].key);
        EXPECT_EQ(f.width, static_cast<uint32_t>(stream->width));
        EXPECT_EQ(f.height, static_cast<uint32_t>(stream->height));
        // The frame info holds whole frames per second, rounded down, so 29.97 becomes 29. The
        // small addend keeps a rate such as 29.9999999999 from dropping to 29 through
        // floating-point error.
        EXPECT_EQ(f.frameRate, static_cast<uint32_t>(std::floor(stream->frameRate + 1e-9)));
        EXPECT_EQ(pictures[k].width, stream->width);
        ASSERT_TRUE(f.timeFlags & FRAME_HAS_PTS);
        // One tick lasts about 1.11e-5 s, slightly more than the tolerance, so a time stamp that
        // is off by a single tick already fails.
        EXPECT_NEAR(Seconds(FramePts(f)), packets[k].pts, 1e-5);
        EXPECT_NEAR(Seconds(FrameDts(f)), packets[k].dts, 1e-5);
        keyFrames += IsKeySubType(f.subType) ? 1 : 0;
        // Key pictures are only counted, not compared index by index: with B-frames, decoding
        // order and presentation order differ, so the same k need not mean the same picture in
        // both lists.
        keyPictures += pictures[k].key ? 1 : 0;
    }
    EXPECT_EQ(keyFrames, keyPictures);
    EXPECT_EQ(keyFrames, static_cast<size_t>(o.seconds * o.rate / o.gop));
    // B-frames: their presentation differs from their decoding time.
    bool reordered = false;
    // A frame that carries only a PTS yields that same value from FrameDts, so a stream without
    // B-frames shows no difference here.
    for (const CapturedFrame& f : frames)
        reordered = reordered || FramePts(f.info) != FrameDts(f.info);
    EXPECT_EQ(reordered, o.bframes);
}

// A PES may hold several audio frames, so the delivered frames and ffprobe's packets need not pair
// up. The test therefore compares the format of each frame, the sum of the bytes and the first
// time stamp.
TEST_P(RealTransportStream, AudioFramesCarryTheStreamsFormat)
{
    const TsOptions& o = GetParam().options;
    const ProbedStream* stream = m_probe.Find("audio");
    ASSERT_NE(stream, nullptr) << m_probe.raw;
    // Makes sure ffmpeg kept to the requested format before the loop measures the parser against
    // those options.
    ASSERT_EQ(stream->sampleRate, o.sampleRate);
    ASSERT_EQ(stream->channels, o.channels);
    const std::vector<ProbedPacket> packets = ProbePackets(m_path, "audio");
    const std::vector<CapturedFrame> frames = Frames(FRAME_TYPE_AUDIO);
    // Both lists are indexed at 0 below, and two empty lists would also agree on a sum of zero
    // bytes.
    ASSERT_FALSE(frames.empty());
    ASSERT_FALSE(packets.empty());
    // ffprobe cuts the PES payloads into single audio frames: the bytes agree.
    int64_t bytes = 0;
    for (const ProbedPacket& p : packets)
        bytes += p.size;
    int64_t delivered = 0;
    for (const CapturedFrame& f : frames) {
        EXPECT_EQ(f.info.encoding, o.audio == "mp2" ? ENC_MPEG_AUDIO : ENC_AAC);
        EXPECT_EQ(f.info.sampleRate, static_cast<uint32_t>(o.sampleRate));
        EXPECT_EQ(f.info.channels, static_cast<uint32_t>(o.channels));
        EXPECT_EQ(f.info.bitsPerSample, 16u);
        EXPECT_EQ(f.info.status, 0u);
        delivered += f.info.payloadLength;
    }
    EXPECT_EQ(delivered, bytes);
    EXPECT_NEAR(Seconds(FramePts(frames[0].info)), packets[0].pts, 1e-5);
}

// Type 0 goes through the probe and type 12 names the transport stream directly. Both ways must
// lead to the same frames, numbering included.
TEST_P(RealTransportStream, SameFramesForEveryBlockSchedule)
{
    const std::vector<CapturedFrame> probed = ExpectSameFramesForEverySchedule(m_input, 0);
    const std::vector<CapturedFrame> direct =
        FeedInBlocks(m_input, BlockSchedule::Random(4096, 17), static_cast<uint32_t>(12));
    ASSERT_EQ(probed.size(), direct.size());
    for (size_t k = 0; k < probed.size(); ++k)
        EXPECT_EQ(FrameDifference(probed[k], direct[k]), "") << "frame " << k;
}

// Recognised, and read alike, behind other data: a prefix holding stray sync
// bytes, or a cut in the middle of a packet.
TEST_P(RealTransportStream, RecognisedBehindOtherData)
{
    const std::vector<CapturedFrame> whole = FeedInBlocks(m_input, BlockSchedule::Whole(), 0);
    Bytes garbage(1000, 0x00);
    // Stray sync bytes lie at 0, 97, 194 and so on up to 970. No two of them are 188 bytes apart,
    // so they never look like the starts of consecutive packets.
    for (size_t k = 0; k < garbage.size(); k += 97)
        garbage[k] = 0x47;
    // This one stands directly before the first real sync byte, where a wrong lock would be off by
    // a single byte.
    garbage.back() = 0x47;
    const Bytes prefixed = Concat({garbage, m_input});
    const std::vector<CapturedFrame> afterGarbage = ExpectSameFramesForEverySchedule(
        prefixed, 0, {BlockSchedule::Fixed(7), BlockSchedule::Random(3000, 5), BlockSchedule::Whole()});
    ASSERT_EQ(afterGarbage.size(), whole.size());
    for (size_t k = 0; k < whole.size(); ++k)
        EXPECT_EQ(FrameDifference(whole[k], afterGarbage[k]), "") << "frame " << k;

    // Cut 100 bytes into the 31st packet: every frame whose PES begins after
    // the cut is read as from the whole stream; only the numbering differs,
    // and non-key frames before the first key frame lack its geometry.
    const Bytes cut(m_input.begin() + 30 * 188 + 100, m_input.end());
    // The input now opens with the last 88 bytes of a packet, so the parser must find the next
    // packet start by itself.
    std::vector<CapturedFrame> afterCut = FeedInBlocks(cut, BlockSchedule::Fixed(4096), 0);
    ASSERT_GE(afterCut.size(), whole.size() / 2);
    // Keeps the unsigned subtraction below from wrapping around.
    ASSERT_LE(afterCut.size(), whole.size());
    // The missing frames are all taken to be at the front, so the lists are aligned at their ends.
    // With 80 whole frames and 78 after the cut, frame 0 is compared with whole[2].
    const size_t skipped = whole.size() - afterCut.size();
    bool keySeen = false;
    for (size_t k = 0; k < afterCut.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k) + " after the cut");
        CapturedFrame expected = whole[skipped + k];
        CapturedFrame actual = afterCut[k];
        EXPECT_EQ(actual.payload, expected.payload);
        keySeen = keySeen || (actual.info.type == FRAME_TYPE_VIDEO && IsKeySubType(actual.info.subType));
        // Until the first key frame only the payload is compared, since the picture geometry is
        // not known yet.
        if (!keySeen)
            continue;
        // Both are copies, so clearing the numbers takes them out of the comparison without
        // touching the lists.
        expected.info.sequence = actual.info.sequence = 0;
        EXPECT_EQ(FrameDifference(expected, actual), "");
    }
    // Without a key frame the full comparison would have been skipped for each frame and the loop
    // would have proved little.
    EXPECT_TRUE(keySeen);
}

// The returned text becomes the end of the test name. GoogleTest wants it unique and made of
// letters, digits and underscores only, which a new entry in kCases must respect.
std::string CaseName(const ::testing::TestParamInfo<RealTsCase>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, RealTransportStream, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace vtest
