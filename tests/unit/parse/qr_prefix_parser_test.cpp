/*
 * Builds byte streams of QR-prefixed frames, runs them through the parser and checks the frames
 * that come out: their decoded fields, their status and their exact bytes. Two small builders
 * supply a valid video or audio frame, which a test then alters in the one field it is about. The
 * frames are joined, usually with a closing signature, and fed as one block; the last test repeats
 * this over other block splits. Stream type 16 selects the parser directly, while 0 leaves the
 * type to be probed from the data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media.h"
#include "support/parse_harness.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

constexpr uint32_t kQrPrefix = 16;
const Bytes kEnd = {'Q', 'R', 0, 0};  // a signature that ends the last frame

std::vector<CapturedFrame> ParseWhole(const Bytes& input, uint32_t streamType = kQrPrefix)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), streamType);
}

// The filler 0xAB can't be mistaken for the 'Q' 'R' signature (0x51 0x52), so a default payload
// never looks like the start of another frame. Frame kind 2 is expected to read back as subType 1,
// and encoding 2 as 4.
QrFrame Video(uint32_t sequence, uint8_t frameKind = 2, const Bytes& payload = Bytes(12, 0xAB))
{
    QrFrame f;
    f.kind = 0x20;
    f.sequence = sequence;
    f.records = QrVideoRecord(2, frameKind, 1280, 720, 25);
    f.payload = payload;
    return f;
}

// The default record uses encoding index 8, one channel and rate index 0, which the first test
// expects back as encoding 14, mono, 8000 Hz.
QrFrame Audio(uint32_t sequence, const Bytes& records = QrAudioRecord(8, 1, 0))
{
    QrFrame f;
    f.kind = 0x10;
    f.sequence = sequence;
    f.records = records;
    f.payload = Bytes(40, 0xD5);
    return f;
}

TEST(QrPrefixParser, VideoAndAudioFrames)
{
    H264Options o;
    o.frames = 2;
    const std::vector<Bytes> units = SplitAccessUnits(MakeH264(o));
    // Must stop the test here, because units[0] is used as the payload below.
    ASSERT_FALSE(units.empty()) << "ffmpeg did not make the H.264 input";
    QrFrame video = Video(5, 1, units[0]);
    video.time = 1341100800 + 3661;  // 2012-07-01 01:01:01 UTC
    video.timeStamp = 0x1234;
    const QrFrame audio = Audio(9);
    const Bytes videoBytes = BuildQrFrame(video);
    const auto frames = ParseWhole(Concat({videoBytes, BuildQrFrame(audio), kEnd}));
    ASSERT_EQ(frames.size(), 2u);
    const FrameInfo& v = frames[0].info;
    EXPECT_EQ(v.status, 0u);
    EXPECT_EQ(v.type, 1u);
    EXPECT_EQ(v.subType, 0u);
    EXPECT_EQ(v.encoding, 4u);
    EXPECT_EQ(v.width, 1280u);
    EXPECT_EQ(v.height, 720u);
    EXPECT_EQ(v.frameRate, 25u);
    EXPECT_EQ(v.streamType, 16u);
    EXPECT_EQ(v.sequence, 5u);
    EXPECT_EQ(v.timeStamp, 0x1234u);
    // The time field counts seconds from the Unix epoch: 3661 s past midnight gives 01:01:01.
    // Months count from 1, so July is 7.
    EXPECT_EQ(std::vector<uint32_t>({v.year, v.month, v.day, v.hour, v.minute, v.second}),
              std::vector<uint32_t>({2012, 7, 1, 1, 1, 1}));
    EXPECT_EQ(frames[0].frame, videoBytes);
    EXPECT_EQ(frames[0].payload, units[0]);
    const FrameInfo& a = frames[1].info;
    EXPECT_EQ(a.status, 0u);
    EXPECT_EQ(a.type, 2u);
    EXPECT_EQ(a.encoding, 14u);
    EXPECT_EQ(a.channels, 1u);
    EXPECT_EQ(a.sampleRate, 8000u);
    EXPECT_EQ(a.bitsPerSample, 0u);
    EXPECT_EQ(a.sequence, 9u);
    EXPECT_EQ(frames[1].payload, audio.payload);
}

TEST(QrPrefixParser, VideoRecord)
{
    struct Case {
        uint8_t encoding, frameKind;
        uint32_t wantEncoding, type, subType;
    };
    // Kinds 1, 2 and 3 keep type 1 and give subType 0, 1 and 2, while kind 4 changes the type to
    // 3. Encodings 4 and 5 share the result 3, and 9 gives 0 without failing the frame.
    const Case cases[] = {
        {1, 1, 1, 1, 0}, {2, 2, 4, 1, 1}, {4, 3, 3, 1, 2}, {5, 1, 3, 1, 0}, {9, 1, 0, 1, 0}, {2, 4, 4, 3, 0},
    };
    for (const Case& c : cases) {
        // The unary plus promotes uint8_t to int, so the trace prints a number instead of a
        // character.
        SCOPED_TRACE(testing::Message() << "encoding " << +c.encoding << " kind " << +c.frameKind);
        QrFrame f = Video(1);
        f.records = QrVideoRecord(c.encoding, c.frameKind, 640, 480, 30);
        const auto frames = ParseWhole(Concat({BuildQrFrame(f), kEnd}));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.encoding, c.wantEncoding);
        EXPECT_EQ(frames[0].info.type, c.type);
        EXPECT_EQ(frames[0].info.subType, c.subType);
        EXPECT_EQ(frames[0].info.width, 640u);
        EXPECT_EQ(frames[0].info.frameRate, 30u);
    }
}

TEST(QrPrefixParser, AudioRecord)
{
    struct Case {
        uint8_t encodingIndex, rateIndex;
        uint32_t encoding, sampleRate;
    };
    // Encoding indexes 0, 1 and 20 all give 7. Rate index 10 gives 8000 Hz, the same as index 0,
    // whereas 9 still gives 48000.
    const Case cases[] = {
        {4, 1, 22, 4000}, {20, 0, 7, 8000}, {0, 9, 7, 48000}, {16, 8, 30, 44100}, {10, 10, 16, 8000}, {1, 4, 7, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding index " << +c.encodingIndex << " rate " << +c.rateIndex);
        const auto frames = ParseWhole(Concat({BuildQrFrame(Audio(1, QrAudioRecord(c.encodingIndex, 2, c.rateIndex))), kEnd}));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.encoding, c.encoding);
        EXPECT_EQ(frames[0].info.sampleRate, c.sampleRate);
        EXPECT_EQ(frames[0].info.channels, 2u);
        EXPECT_EQ(frames[0].info.bitsPerSample, 0u);
    }
}

TEST(QrPrefixParser, SkippedAndCutRecords)
{
    const Bytes audio = QrAudioRecord(4, 2, 3);  // µ-law, stereo, 11025 Hz
    struct Case {
        const char* name;
        Bytes records;
        uint32_t encoding, channels, sampleRate;
    };
    // In the last case the record stops after encoding index 4 and channel count 2. The missing
    // rate index counts as 0, hence 8000 Hz, and the frame still has status 0.
    const std::vector<Case> cases = {
        // The skipped record hides bytes that would read as another audio record.
        {"0x22 skipped by its length", Concat({QrSkipRecord(0x22, 12, 12, 0x11), audio}), 22, 2, 11025},
        {"0x23", Concat({QrSkipRecord(0x23, 5, 5, 0x11), audio}), 22, 2, 11025},
        {"0x31", Concat({QrSkipRecord(0x31, 9, 9, 0x11), audio}), 22, 2, 11025},
        {"length 0 steps over the head", Concat({QrSkipRecord(0x22, 0, 3, 0), audio}), 22, 2, 11025},
        {"length 1 steps over the head", Concat({QrSkipRecord(0x31, 1, 3, 0), audio}), 22, 2, 11025},
        {"an unknown byte is skipped alone", Concat({Bytes{0x99}, audio}), 22, 2, 11025},
        {"fields beyond the records read 0", Bytes{0x11, 0, 0, 0, 4, 2}, 22, 2, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = ParseWhole(Concat({BuildQrFrame(Audio(1, c.records)), kEnd}));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.encoding, c.encoding);
        EXPECT_EQ(frames[0].info.channels, c.channels);
        EXPECT_EQ(frames[0].info.sampleRate, c.sampleRate);
        EXPECT_EQ(frames[0].info.status, 0u);
    }
}

TEST(QrPrefixParser, SequenceGapsFailTheFrame)
{
    const auto frames = ParseWhole(Concat({
        BuildQrFrame(Video(5)),
        BuildQrFrame(Audio(40)),
        BuildQrFrame(Video(6)),
        BuildQrFrame(Video(6)),
        BuildQrFrame(Video(8)),
        BuildQrFrame(Video(9)),
        kEnd,
    }));
    // The audio number 40 doesn't disturb the video run 5, 6. A repeated 6 passes, but 6 to 8
    // gives status 7. The failed frame still moves the count on, so 9 passes after 8.
    EXPECT_EQ(vtest::Statuses(frames), std::vector<uint32_t>({0, 0, 0, 0, 7, 0}));
}

TEST(QrPrefixParser, BrokenFrameIsResynchronisedAndLeavesTheSequenceAlone)
{
    // With three extra bytes, no signature stands where the frame's length says it ends. The
    // parser must search for the next one and return all it passed over as a single broken frame,
    // in both frame and payload. Video 6 then passes after 5, which shows that 50 was not
    // remembered.
    const Bytes broken = Concat({BuildQrFrame(Video(50)), Bytes{1, 2, 3}});
    const auto frames = ParseWhole(Concat({BuildQrFrame(Video(5)), broken, BuildQrFrame(Video(6)), kEnd}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(vtest::Statuses(frames), std::vector<uint32_t>({0, 2, 0}));
    EXPECT_EQ(frames[1].frame, broken);
    EXPECT_EQ(frames[1].payload, broken);
}

TEST(QrPrefixParser, BadLengthsAreBroken)
{
    // 23 is one below 24, and 39 is one below 24 + 16. The two largest values reach far past the
    // input, and 0xFFFFFFFF would also wrap if a 32-bit sum added to it.
    const int64_t lengths[] = {0, 23, 24 + 16 - 1, 0x7FFFFFFF, 0xFFFFFFFF};
    for (int64_t length : lengths) {
        SCOPED_TRACE(length);
        QrFrame f = Video(1);
        f.lengthField = length;
        const Bytes bad = BuildQrFrame(f);
        const Bytes good = BuildQrFrame(Video(2));
        const auto frames = ParseWhole(Concat({bad, good, kEnd}));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].info.status, 2u);
        EXPECT_EQ(frames[0].frame, bad);
        EXPECT_EQ(frames[1].info.status, 0u);
        EXPECT_EQ(frames[1].info.sequence, 2u);
    }
}

TEST(QrPrefixParser, ProbeNeedsThreeConsistentHeaders)
{
    const Bytes frames3 = Concat({BuildQrFrame(Video(1)), BuildQrFrame(Audio(1)), BuildQrFrame(Video(2))});
    // Two frames are too few to settle the type, so the probe gives -1; the third header decides
    // it, even without a closing signature.
    EXPECT_EQ(ProbedStreamType(Concat({BuildQrFrame(Video(1)), BuildQrFrame(Audio(1))})), -1);
    EXPECT_EQ(ProbedStreamType(frames3), 16);
    const Bytes stream = Concat({Bytes(30, 0x13), frames3, kEnd});
    EXPECT_EQ(ProbedStreamType(stream), 16);
    const auto probed = ParseWhole(stream, 0);
    const auto direct = ParseWhole(Concat({frames3, kEnd}));
    // The 30 leading bytes must be dropped without producing a broken frame of their own, or the
    // count and the pairing with the direct parse would be off.
    ASSERT_EQ(probed.size(), 3u);
    for (size_t i = 0; i < probed.size(); ++i)
        EXPECT_EQ(FrameDifference(probed[i], direct[i]), "");
}

TEST(QrPrefixParser, SameFramesForEveryBlockSchedule)
{
    H264Options o;
    o.frames = 6;
    const std::vector<Bytes> units = SplitAccessUnits(MakeH264(o));
    ASSERT_EQ(units.size(), 6u);
    std::vector<Bytes> parts;
    for (uint32_t i = 0; i < units.size(); ++i) {
        parts.push_back(BuildQrFrame(Video(i, i == 0 ? 1 : 2, units[i])));
        parts.push_back(BuildQrFrame(Audio(i)));
    }
    // The last video number was 5, so 9 leaves out 6 to 8.
    parts.push_back(BuildQrFrame(Video(9)));             // a gap
    parts.push_back(Concat({BuildQrFrame(Video(10)), Bytes(5, 0)}));  // broken
    // The audio number jumps from 5 to 20, yet this frame is expected to pass with status 0,
    // unlike the video gap above.
    QrFrame skip = Audio(20, Concat({QrSkipRecord(0x23, 0, 3, 0), QrAudioRecord(4, 1, 4)}));
    parts.push_back(BuildQrFrame(skip));
    parts.push_back(kEnd);
    const Bytes stream = Concat(parts);
    const auto frames = ExpectSameFramesForEverySchedule(stream, kQrPrefix);
    ExpectSameFramesForEverySchedule(stream, 0);
    // Six video and audio pairs give twelve zeros; then come 7 for the gap, 2 for the broken frame
    // and 0 for the final audio frame.
    std::vector<uint32_t> want(2 * units.size(), 0);
    want.insert(want.end(), {7, 2, 0});
    EXPECT_EQ(vtest::Statuses(frames), want);
}

}  // namespace
}  // namespace vtest
