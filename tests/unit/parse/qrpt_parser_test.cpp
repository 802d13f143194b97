#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media.h"
#include "support/parse_harness.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

constexpr uint32_t kQrpt = 3;
const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};  // a window that ends the last frame

const std::vector<Bytes>& Pictures()
{
    static const std::vector<Bytes> pictures = SplitMpeg4Pictures(MakeMpeg4(176, 144, 25, 8, 4, true));
    return pictures;
}

// Real pictures and G.711 audio in a table of frames, read the same whatever
// the block schedule.
TEST(QrptParser, PicturesAndAudio)
{
    ASSERT_EQ(Pictures().size(), 8u) << "ffmpeg did not make the input";
    const Bytes alaw = MakeAudio("alaw", 8000, 1, 0.4);
    ASSERT_GE(alaw.size(), 2560u);
    std::vector<Bytes> parts;
    std::vector<Bytes> audio;
    for (size_t i = 0; i < Pictures().size(); ++i) {
        parts.push_back(QrptVideoFrame(Pictures()[i]));
        audio.emplace_back(alaw.begin() + 320 * static_cast<long>(i), alaw.begin() + 320 * static_cast<long>(i + 1));
        parts.push_back(EsAudioFrame(i % 2 ? 22 : 14, i == 7 ? 15 : 0, audio.back()));
    }
    parts.push_back(kEnd);
    const auto frames = ExpectSameFramesForEverySchedule(Concat(parts), 0);
    ASSERT_EQ(frames.size(), 16u);
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const FrameInfo& v = frames[2 * i].info;
        EXPECT_EQ(v.status, 0u);
        EXPECT_EQ(v.type, 1u);
        EXPECT_EQ(v.streamType, kQrpt);
        EXPECT_EQ(v.encoding, 1u);
        EXPECT_EQ(v.subType, i % 4 == 0 ? 0u : 1u);
        EXPECT_EQ(v.sequence, i + 1);
        EXPECT_EQ(v.width, 176u);
        EXPECT_EQ(v.height, 144u);
        EXPECT_EQ(v.frameRate, 25u);
        EXPECT_EQ(v.fieldMode, 2u);
        EXPECT_EQ(frames[2 * i].payload, Pictures()[i]);
        EXPECT_EQ(v.frameLength, Pictures()[i].size() + 8);
        const FrameInfo& a = frames[2 * i + 1].info;
        EXPECT_EQ(a.status, 0u);
        EXPECT_EQ(a.type, 2u);
        EXPECT_EQ(a.streamType, 6u);
        EXPECT_EQ(a.sequence, i + 1);
        EXPECT_EQ(a.encoding, i % 2 ? 22u : 14u);
        EXPECT_EQ(a.sampleRate, 8000u) << "index 15 lies beyond the table";
        EXPECT_EQ(a.bitsPerSample, 16u);
        EXPECT_EQ(a.channels, 1u);
        EXPECT_EQ(frames[2 * i + 1].payload, audio[i]);
    }
    // The group-of-VOPs header ahead of each intra picture has no date.
    EXPECT_EQ(frames[0].info.timeStamp, 0xFFFFFFFFu);
}

// The headers inside an intra frame's payload: rate from user data, time of
// day from the group of VOPs, and 352 x 288 when no layer can be read.
TEST(QrptParser, IntraHeaderRules)
{
    struct Case {
        const char* name;
        Bytes payload;
        uint32_t frameRate, hour, minute, second;
    };
    const Bytes vos = {0, 0, 1, 0xB0, 1};
    const Bytes vop = {0, 0, 1, 0xB6, 0x10, 0x55, 0x55};
    const Case cases[] = {
        {"user data 30", Concat({vos, {0, 0, 1, 0xB2, 1, 2, 3, 4, 5, 6, 30}, vop}), 30, 0, 0, 0},
        {"user data 255", Concat({vos, {0, 0, 1, 0xB2, 1, 2, 3, 4, 5, 6, 255}, vop}), 1, 0, 0, 0},
        {"group of VOPs", Concat({vos, {0, 0, 1, 0xB3, 0x4A, 0x8C, 0x40}, vop}), 0, 9, 20, 49},
        // The rate byte would lie beyond the payload.
        {"user data at the end", Concat({vos, vop, {0, 0, 1, 0xB2, 1, 2, 3}}), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = FeedInBlocks(Concat({QrptVideoFrame(c.payload), kEnd}), BlockSchedule::Whole(), kQrpt);
        ASSERT_EQ(frames.size(), 1u);
        const FrameInfo& f = frames[0].info;
        EXPECT_EQ(f.subType, 0u);
        EXPECT_EQ(f.width, 352u);
        EXPECT_EQ(f.height, 288u);
        EXPECT_EQ(f.frameRate, c.frameRate);
        EXPECT_EQ(std::vector<uint32_t>({f.hour, f.minute, f.second}),
                  std::vector<uint32_t>({c.hour, c.minute, c.second}));
    }
}

// A frame whose length does not lead to a signature is delivered once as a
// broken stretch up to the next signature; the frames after it are whole,
// and the predicted frame carries the last intra frame's geometry.
TEST(QrptParser, BrokenFrameResynchronises)
{
    ASSERT_EQ(Pictures().size(), 8u);
    Bytes broken = QrptVideoFrame(Pictures()[1]);
    broken[4] -= 3;
    const Bytes input = Concat({QrptVideoFrame(Pictures()[0]), broken, QrptVideoFrame(Pictures()[2]), kEnd});
    const auto frames = ExpectSameFramesForEverySchedule(input, kQrpt);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(Statuses(frames), std::vector<uint32_t>({0, 2, 0}));
    EXPECT_EQ(frames[1].frame, broken);
    EXPECT_EQ(frames[2].payload, Pictures()[2]);
    EXPECT_EQ(frames[2].info.subType, 1u);
    EXPECT_EQ(frames[2].info.width, 176u);
}

// Without a signature after it, the last frame is closed by the end of the
// input.
TEST(QrptParser, LastFrameAtTheEndOfInput)
{
    ASSERT_EQ(Pictures().size(), 8u);
    const Bytes audio(160, 0xD5);
    const Bytes input = Concat({QrptVideoFrame(Pictures()[0]), EsAudioFrame(14, 0, audio), QrptVideoFrame(Pictures()[1])});
    const auto frames = ExpectSameFramesForEverySchedule(input, kQrpt);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(Statuses(frames), std::vector<uint32_t>({0, 0, 0}));
    EXPECT_EQ(frames[2].payload, Pictures()[1]);
}

}  // namespace
}  // namespace vtest
