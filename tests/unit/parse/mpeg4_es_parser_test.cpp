#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/core/input_buffer.h"
#include "parse/es/mpeg4_es_parser.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/readers.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

constexpr uint32_t kMpeg4Es = 11;

std::vector<CapturedFrame> OfType(const std::vector<CapturedFrame>& frames, uint32_t type)
{
    std::vector<CapturedFrame> out;
    for (const CapturedFrame& f : frames) {
        if (f.info.type == type)
            out.push_back(f);
    }
    return out;
}

// Straight to the parser: these pictures are too few, and their headers too
// rough, for the probe to take them for a stream.
std::vector<CapturedFrame> Parse(const Bytes& input)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), [] { return std::make_unique<CMpeg4EsParser>(); });
}

// A key frame: a visual object sequence header, the given headers, a VOP
// whose picture bytes are filler, and enough of them for the look-ahead.
Bytes KeyFrame(const Bytes& headers, size_t pictureBytes = 120)
{
    return Concat({{0, 0, 1, 0xB0, 1}, headers, {0, 0, 1, 0xB6, 0x10}, Bytes(pictureBytes, 0x55)});
}

Bytes Picture(uint8_t byte4, size_t pictureBytes = 120)
{
    return Concat({{0, 0, 1, 0xB6, byte4}, Bytes(pictureBytes, 0x66)});
}

// Bare streams from ffmpeg, read as ffprobe reads them: one frame per
// packet, the same key frames and sizes, whatever the block schedule.
TEST(Mpeg4EsParser, FfmpegStreamsAgreeWithFfprobe)
{
    struct Case {
        int width, height, rate, frames, gop;
    };
    const Case cases[] = {{176, 144, 25, 30, 12}, {320, 240, 25, 20, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.rate);
        const Bytes es = MakeMpeg4(c.width, c.height, c.rate, c.frames, c.gop, true);
        ASSERT_FALSE(es.empty()) << "ffmpeg did not make the input";
        const std::vector<ProbedPacket> packets = ProbePackets(Mpeg4Path(c.width, c.height, c.rate, c.frames, c.gop, true), "video");
        ASSERT_EQ(packets.size(), static_cast<size_t>(c.frames));
        // Probed, as the conversions find it.
        const auto frames = ExpectSameFramesForEverySchedule(es, 0);
        ASSERT_EQ(frames.size(), packets.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const FrameInfo& f = frames[i].info;
            EXPECT_EQ(f.status, 0u);
            EXPECT_EQ(f.type, 1u);
            EXPECT_EQ(f.streamType, kMpeg4Es);
            EXPECT_EQ(f.encoding, 1u);
            EXPECT_EQ(f.sequence, i + 1);
            EXPECT_EQ(f.subType == 0, packets[i].key);
            EXPECT_EQ(f.payloadLength, static_cast<uint32_t>(packets[i].size));
            EXPECT_EQ(f.width, static_cast<uint32_t>(c.width));
            EXPECT_EQ(f.height, static_cast<uint32_t>(c.height));
            EXPECT_EQ(f.frameRate, static_cast<uint32_t>(c.rate));
            EXPECT_EQ(f.fieldMode, 2u);
        }
    }
}

// Audio frames between the pictures come out in their place; a broken one is
// delivered once, covering the bytes up to the next start code, and the
// pictures around it are whole.
TEST(Mpeg4EsParser, InterleavedAudioFrames)
{
    const Bytes es = MakeMpeg4(176, 144, 25, 6, 3, true);
    const std::vector<Bytes> pictures = SplitMpeg4Pictures(es);
    const Bytes alaw = MakeAudio("alaw", 8000, 1, 0.2);
    ASSERT_EQ(pictures.size(), 6u);
    ASSERT_GE(alaw.size(), 1280u);
    std::vector<Bytes> audio;
    for (int k = 0; k < 4; ++k)
        audio.emplace_back(alaw.begin() + 320 * k, alaw.begin() + 320 * (k + 1));
    Bytes broken = EsAudioFrame(14, 0, audio[2]);
    broken[6] += 7;  // its length overshoots the next start code
    const Bytes input = Concat({pictures[0], EsAudioFrame(14, 0, audio[0]), pictures[1],
                                EsAudioFrame(22, 8, audio[1]), pictures[2], broken, pictures[3],
                                EsAudioFrame(7, 12, audio[3]), pictures[4], pictures[5]});
    const auto frames = ExpectSameFramesForEverySchedule(input, kMpeg4Es);
    const auto video = OfType(frames, 1);
    const auto sound = OfType(frames, 2);
    ASSERT_EQ(video.size(), 6u);
    for (size_t i = 0; i < video.size(); ++i)
        EXPECT_EQ(video[i].payload, pictures[i]) << i;
    ASSERT_EQ(sound.size(), 4u);
    EXPECT_EQ(Statuses(sound), std::vector<uint32_t>({0, 0, 2, 0}));
    EXPECT_EQ(sound[2].frame, broken);
    struct Expected {
        uint32_t encoding, sampleRate, bits;
        size_t payload;
    };
    // Index 8 is 44100; an index beyond the table gives 8000.
    const Expected expected[] = {{14, 8000, 16, 0}, {22, 44100, 16, 1}, {7, 8000, 8, 3}};
    const size_t good[] = {0, 1, 3};
    for (size_t k = 0; k < 3; ++k) {
        const FrameInfo& f = sound[good[k]].info;
        EXPECT_EQ(f.streamType, 6u);
        EXPECT_EQ(f.encoding, expected[k].encoding);
        EXPECT_EQ(f.sampleRate, expected[k].sampleRate);
        EXPECT_EQ(f.bitsPerSample, expected[k].bits);
        EXPECT_EQ(f.channels, 1u);
        EXPECT_EQ(f.frameLength, 328u);
        EXPECT_EQ(sound[good[k]].payload, audio[expected[k].payload]);
    }
    EXPECT_EQ(sound[3].info.sequence, 4u);
}

// The rate and time rules of the headers ahead of a key frame's picture.
TEST(Mpeg4EsParser, HeaderRules)
{
    const Bytes vol = {0, 0, 1, 0x20};
    const Bytes user = {0, 0, 1, 0xB2};
    struct Case {
        const char* name;
        Bytes headers;
        uint32_t frameRate;
    };
    const Case cases[] = {
        {"user data 30", Concat({user, {1, 2, 3, 4, 5, 6, 30}}), 30},
        {"user data 255", Concat({user, {1, 2, 3, 4, 5, 6, 255}}), 1},
        {"user data 120", Concat({user, {1, 2, 3, 4, 5, 6, 120}}), 25},
        // A = 0x0102 * 2 | 1 = 517, B = 0x0003 * 4 | 2 = 14: 36.9 truncated.
        {"layer C8 88", Concat({vol, {0x80, 0xC8, 0x88, 0x01, 0x02, 0x80, 0x03, 0x80}}), 36},
        {"layer 86", Concat({vol, {0x00, 0x86, 0x00, 0x00, 0x3C}}), 15},
        {"layer 86 too high", Concat({vol, {0x00, 0x86, 0x00, 0x01, 0x00}}), 25},
        {"layer C8 08 80", Concat({vol, {0x00, 0xC8, 0x08, 0x80, 0x0C, 0x80}}), 25},
        {"layer CA settles the rate", Concat({vol, {0x00, 0xCA, 0, 0, 0, 0x60}, user, {1, 2, 3, 4, 5, 6, 30}}), 12},
        {"user data after a layer that does not settle",
         Concat({vol, {0x00, 0x86, 0x00, 0x00, 0x3C}, user, {1, 2, 3, 4, 5, 6, 30}}), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = Parse(Concat({KeyFrame(c.headers), Picture(0x40)}));
        ASSERT_GE(frames.size(), 1u);
        const FrameInfo& key = frames[0].info;
        EXPECT_EQ(key.subType, 0u);
        EXPECT_EQ(key.frameRate, c.frameRate);
    }
    // No object layer to read: the default picture size.
    const auto unsized = Parse(Concat({KeyFrame(cases[0].headers), Picture(0x40)}));
    ASSERT_GE(unsized.size(), 1u);
    EXPECT_EQ(unsized[0].info.width, 352u);
    EXPECT_EQ(unsized[0].info.height, 288u);

    const auto timed = Parse(Concat({KeyFrame({0, 0, 1, 0xB3, 0x4A, 0x8C, 0x40}), Picture(0x40)}));
    ASSERT_GE(timed.size(), 1u);
    const FrameInfo& key = timed[0].info;
    EXPECT_EQ(std::vector<uint32_t>({key.hour, key.minute, key.second}), std::vector<uint32_t>({9, 20, 49}));
    EXPECT_EQ(key.timeStamp, 0xFFFFFFFFu);
}

// A picture without headers takes its kind from vop_coding_type and its
// geometry from the last key frame; an intra picture without headers is no
// key frame for the carry-over.
TEST(Mpeg4EsParser, PicturesTakeTheLastKeyFramesGeometry)
{
    const Bytes real = MakeMpeg4(176, 144, 25, 1, 1, true);
    ASSERT_FALSE(real.empty());
    const Bytes rated = KeyFrame({0, 0, 1, 0xB2, 1, 2, 3, 4, 5, 6, 30});
    const auto frames = Parse(Concat({real, Picture(0x00), Picture(0x40), Picture(0x80), rated, Picture(0xC0),
                                      Picture(0x40)}));
    ASSERT_EQ(frames.size(), 7u);
    const uint32_t subTypes[] = {0, 0, 1, 2, 0, 1, 1};
    const uint32_t widths[] = {176, 176, 176, 176, 352, 352, 352};
    const uint32_t rates[] = {25, 25, 25, 25, 30, 30, 30};
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].info.subType, subTypes[i]);
        EXPECT_EQ(frames[i].info.width, widths[i]);
        EXPECT_EQ(frames[i].info.frameRate, rates[i]);
        EXPECT_EQ(frames[i].info.encoding, 1u);
    }
    EXPECT_EQ(frames[0].payload, real);
}

// ffmpeg's own stream: "Lavc…" user data and a layer of variable rate with a
// vop_time_increment_resolution of 15, 25, 30 or 30000; with B-VOPs, the
// groups after the first open with those shown before their key frame.
Bytes EncoderStream(const std::string& rate, bool bitexact, int bFrames)
{
    const std::string key = "mpeg4_rate_" + std::string(rate == "30000/1001" ? "ntsc" : rate) + (bitexact ? "_bx" : "") +
                            (bFrames ? "_bf" + std::to_string(bFrames) : "");
    return FfmpegCached(key,
                        "-f lavfi -i testsrc=size=176x144:rate=" + rate + " -frames:v 30 -c:v mpeg4 -g 12 -bf " +
                            std::to_string(bFrames) + " " + (bitexact ? "-flags +bitexact " : "") + "-f m4v",
                        "m4v");
}

// An encoder's name in its user data is no rate: the rate comes from the
// times of consecutive VOPs (30000/1001 carried as the nearest whole number),
// while a recorder's user data still states its own.
TEST(Mpeg4EsParser, RateFromTheStreamUnlessAHeaderStatesIt)
{
    struct Case {
        const char* name;
        std::string rate;
        bool bitexact;
        Bytes userData;      // put before the first picture's VOP when not empty
        uint32_t frameRate;  // of the first group of 12 pictures
        uint32_t laterRate;  // of the groups after it
        uint32_t num, den;   // the exact rate of the VOP times
        int bFrames = 0;
    };
    const Case cases[] = {
        {"25 with the encoder's text", "25", false, {}, 25, 25, 25, 1},
        {"30 with the encoder's text", "30", false, {}, 30, 30, 30, 1},
        {"30000/1001 with the encoder's text", "30000/1001", false, {}, 30, 30, 30000, 1001},
        {"30 without user data", "30", true, {}, 30, 30, 30, 1},
        {"a recorder's rate byte", "30", true, {0, 0, 1, 0xB2, 1, 2, 3, 4, 5, 6, 12}, 12, 30, 30, 1},
        {"15 with two B-VOPs between references", "15", false, {}, 15, 15, 15, 1, 2},
        {"30000/1001 with one B-VOP", "30000/1001", false, {}, 30, 30, 30000, 1001, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes es = EncoderStream(c.rate, c.bitexact, c.bFrames);
        ASSERT_GT(es.size(), 1000u) << "ffmpeg did not make the input";
        if (!c.userData.empty()) {
            // Before the first picture's VOP, after the headers.
            size_t vop = 0;
            while (vop + 4 < es.size() && !(es[vop] == 0 && es[vop + 1] == 0 && es[vop + 2] == 1 && es[vop + 3] == 0xB6))
                ++vop;
            es.insert(es.begin() + static_cast<long>(vop), c.userData.begin(), c.userData.end());
        }
        const auto frames = ExpectSameFramesForEverySchedule(es, 0);
        ASSERT_EQ(frames.size(), 30u);
        for (const CapturedFrame& f : frames) {
            EXPECT_EQ(f.info.frameRate, f.info.sequence <= 12 ? c.frameRate : c.laterRate) << f.info.sequence;
            if (f.info.sequence > 12) {
                EXPECT_EQ(f.info.frameRateNum, c.num) << f.info.sequence;
                EXPECT_EQ(f.info.frameRateDen, c.den) << f.info.sequence;
            }
        }
    }
}

struct CountingSink : CFrameSink {
    void PushFrame(const FrameInfo* record) override { lengths.push_back(record->frameLength); }
    std::vector<uint32_t> lengths;
};

// Fewer than 100 bytes after a start code wait for more; the end of the
// input closes the last picture.
TEST(Mpeg4EsParser, ShortTailWaitsUntilTheEndOfInput)
{
    const Bytes input = Concat({KeyFrame({}), Picture(0x40, 20)});
    CInputBuffer buffer;
    ASSERT_EQ(buffer.Allocate(0x10000), 0);
    ASSERT_EQ(buffer.Append(input.data(), static_cast<uint32_t>(input.size())), 0);
    CMpeg4EsParser parser;
    CountingSink sink;
    EXPECT_EQ(parser.Parse(&buffer, &sink), 0);
    EXPECT_EQ(sink.lengths, std::vector<uint32_t>({static_cast<uint32_t>(input.size() - 25)}));
    buffer.DetachBlock();
    EXPECT_EQ(parser.EndOfStream(&buffer, &sink), 0);
    EXPECT_EQ(sink.lengths, std::vector<uint32_t>({static_cast<uint32_t>(input.size() - 25), 25}));
}

// The variant inside the fixed-block format reads 16-byte audio headers and
// takes each audio frame as it comes.
TEST(Mpeg4EsParser, EmbeddedVariantReadsLongAudioHeaders)
{
    const Bytes payload(160, 0xD5);
    const Bytes input = Concat({KeyFrame({}), EsAudioFrame(14, 0, payload, true), Bytes(3, 0x77),
                                EsAudioFrame(14, 4, payload, true), Picture(0x40)});
    const ParserMaker embedded = [] { return std::unique_ptr<CParserBase>(new CEmbeddedEsParser()); };
    const auto frames = ExpectSameFramesForEverySchedule(input, embedded);
    const auto sound = OfType(frames, 2);
    ASSERT_EQ(sound.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(sound[k].info.status, 0u) << "no end check";
        EXPECT_EQ(sound[k].info.frameLength, 176u);
        EXPECT_EQ(sound[k].info.streamType, 6u);
        EXPECT_EQ(sound[k].info.sequence, k + 1);
        EXPECT_EQ(sound[k].payload, payload);
    }
    EXPECT_EQ(sound[1].info.sampleRate, 16000u);
    EXPECT_EQ(OfType(frames, 1).size(), 2u);
}

}  // namespace
}  // namespace vtest
