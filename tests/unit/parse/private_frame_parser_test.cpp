/*
 * Builds streams of start-code frames (stream type 4) from known parts, feeds them to the parser
 * and compares the captured frames with what went in. A stream normally ends in kEnd, because a
 * frame is handed out once the bytes after it show where it ends. Real H.264 pictures come from
 * H264Units and are shared by the tests; where the headers alone matter, short filler payloads do.
 * Intra frames carry picture size, rate and time, which later predicted frames take over, so the
 * order of frames in a stream matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/media.h"
#include "support/parse_harness.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

constexpr uint32_t kPrivate = 4;
const Bytes kEnd = {0xFF, 0xFF, 0xFF, 0xFF};  // a window that ends the last frame

// Hands over the input as one block. With 0 instead of kPrivate the parser has to probe for the
// format first, which ProbeChoosesTheParser relies on.
std::vector<CapturedFrame> ParseWhole(const Bytes& input, uint32_t streamType = kPrivate)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), streamType);
}

// A function-local static, so the pictures are made at the first call and shared afterwards. With
// a gop of 2 they alternate: units 0 and 2 are intra, 1 and 3 predicted. Tests check the size
// before they index the list, as it is short when the input could not be made.
const std::vector<Bytes>& H264Units()
{
    static const std::vector<Bytes> units = [] {
        H264Options o;
        o.width = 704;
        o.height = 576;
        o.frames = 4;
        o.gop = 2;
        return SplitAccessUnits(MakeH264(o));
    }();
    return units;
}

std::vector<uint32_t> Field(const std::vector<CapturedFrame>& frames, uint32_t FrameInfo::*field)
{
    std::vector<uint32_t> out;
    for (const CapturedFrame& f : frames)
        out.push_back(f.info.*field);
    return out;
}

TEST(PrivateFrameParser, FramesOfEveryKind)
{
    ASSERT_GE(H264Units().size(), 2u) << "ffmpeg did not make the H.264 input";
    const Bytes alaw = MakeAudio("alaw", 8000, 1, 0.1);
    ASSERT_GE(alaw.size(), 640u);
    const Bytes audio1(alaw.begin(), alaw.begin() + 320), audio2(alaw.begin() + 320, alaw.begin() + 640);
    PrivateIntra intra;
    intra.encodingDetail = 3;
    intra.frameRate = 25;
    // From the top: six bits of year, four of month, five each of day and hour, six each of minute
    // and second. 0x64C85187 splits into 25, 3, 4, 5, 6, 7.
    intra.packedTime = 0x64C85187;  // year field 25, 03-04 05:06:07
    const Bytes dataBody = {'h', 'e', 'l', 'l', 'o'};
    const Bytes stream = Concat({
        PrivatePredictedFrame(true, Bytes(5, 9)),  // before any intra frame
        PrivateIntraFrame(intra, H264Units()[0]),
        PrivateAudioFrame(14, 0, audio1),
        PrivatePredictedFrame(true, H264Units()[1]),
        PrivateDataFrame(2, dataBody),
        PrivateAudioFrame(14, 0, audio2),
        kEnd,
    });
    const auto frames = ParseWhole(stream);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(Field(frames, &FrameInfo::status), std::vector<uint32_t>(6, 0));
    EXPECT_EQ(Field(frames, &FrameInfo::type), std::vector<uint32_t>({1, 1, 2, 1, 3, 2}));
    // Numbers count per frame type: the video frames get 1, 2, 3, the audio frames 1, 2 and the
    // data frame 1, although they are interleaved.
    EXPECT_EQ(Field(frames, &FrameInfo::sequence), std::vector<uint32_t>({1, 2, 1, 3, 1, 2}));
    EXPECT_EQ(Field(frames, &FrameInfo::streamType), std::vector<uint32_t>(6, 4));

    // A predicted frame ahead of the first intra frame is still delivered and numbered, but it has
    // no format to take over, so these fields stay 0.
    const FrameInfo& early = frames[0].info;
    EXPECT_EQ(std::vector<uint32_t>({early.encoding, early.width, early.height, early.frameRate, early.year}),
              std::vector<uint32_t>({0, 0, 0, 0, 0}));

    const FrameInfo& key = frames[1].info;
    EXPECT_EQ(key.subType, 0u);
    EXPECT_EQ(key.encoding, 4u);
    EXPECT_EQ(key.encodingDetail, 3u);
    EXPECT_EQ(key.width, 704u);
    EXPECT_EQ(key.height, 576u);
    EXPECT_EQ(key.frameRate, 25u);
    EXPECT_EQ(key.fieldMode, 0u);
    // Year field 25 is 2025, reported 16 years earlier.
    EXPECT_EQ(std::vector<uint32_t>({key.year, key.month, key.day, key.hour, key.minute, key.second}),
              std::vector<uint32_t>({2009, 3, 4, 5, 6, 7}));
    EXPECT_EQ(key.timeStamp, 1236143167u);  // that date as local time, with TZ=UTC
    EXPECT_EQ(frames[1].payload, H264Units()[0]);
    EXPECT_EQ(key.frameLength, H264Units()[0].size() + 16);

    // Frame 3 was built without size, rate or time; the expected values are those of the intra
    // frame at index 1, unaffected by the audio frame in between.
    const FrameInfo& predicted = frames[3].info;
    EXPECT_EQ(predicted.subType, 1u);
    EXPECT_EQ(std::vector<uint32_t>({predicted.encoding, predicted.width, predicted.height, predicted.frameRate,
                                     predicted.encodingDetail, predicted.year, predicted.second}),
              std::vector<uint32_t>({4, 704, 576, 25, 3, 2009, 7}));
    EXPECT_EQ(frames[3].payload, H264Units()[1]);

    const FrameInfo& sound = frames[2].info;
    EXPECT_EQ(std::vector<uint32_t>({sound.encoding, sound.sampleRate, sound.channels, sound.bitsPerSample}),
              std::vector<uint32_t>({14, 8000, 1, 16}));
    EXPECT_EQ(frames[2].payload, audio1);
    EXPECT_EQ(frames[5].payload, audio2);

    EXPECT_EQ(frames[4].payload, dataBody);
    EXPECT_EQ(frames[4].info.frameLength, 12u + dataBody.size());
}

// What decides the field mode, as the table shows: structure 1 gives 1 even at 352x288, where
// structure 0 gives 2. Detail 2 gives 1 for H.264, but for MPEG-4 the size decides as before. By
// size, 704x576, 704x480, 352x576 and 352x480 give 0, while 352x288 and 1280x720 give 2.
TEST(PrivateFrameParser, FieldMode)
{
    struct Case {
        bool h264;
        uint32_t width, height;
        uint8_t structure, detail;
        uint32_t fieldMode;
    };
    const Case cases[] = {
        {true, 704, 576, 0, 0, 0},  {true, 352, 288, 0, 0, 2},  {true, 704, 480, 0, 0, 0},
        {true, 352, 576, 0, 0, 0},  {true, 352, 480, 0, 0, 0},  {false, 1280, 720, 0, 0, 2},
        {true, 352, 288, 1, 0, 1},  {true, 704, 576, 0, 2, 1},  {false, 704, 576, 0, 2, 0},
        {false, 352, 288, 2, 2, 2},
    };
    for (const Case& c : cases) {
        // The unary plus turns a uint8_t into an int; without it a character would be printed
        // instead of a number.
        SCOPED_TRACE(testing::Message() << (c.h264 ? "H.264 " : "MPEG-4 ") << c.width << "x" << c.height
                                        << " structure " << +c.structure << " detail " << +c.detail);
        PrivateIntra h;
        h.h264 = c.h264;
        h.width = c.width;
        h.height = c.height;
        h.structure = c.structure;
        h.encodingDetail = c.detail;
        const auto frames = ParseWhole(Concat({PrivateIntraFrame(h, Bytes(8, 1)), kEnd}));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.fieldMode, c.fieldMode);
        EXPECT_EQ(frames[0].info.encoding, c.h264 ? 4u : 1u);
    }
}

// The time stamp is computed from the reduced year: 1236143167 is 2009-03-04 05:06:07 in UTC, not
// the same day of 2025.
TEST(PrivateFrameParser, YearsFrom2020AreReducedBy16)
{
    struct Case {
        uint32_t packed, year, timeStamp;
    };
    const Case cases[] = {
        {0x4F3F7EFB, 2019, 1577836799},  // 2019-12-31 23:59:59 stays
        {0x64C85187, 2009, 1236143167},
    };
    for (const Case& c : cases) {
        PrivateIntra h;
        h.packedTime = c.packed;
        const auto frames = ParseWhole(Concat({PrivateIntraFrame(h, Bytes(8, 1)), kEnd}));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.year, c.year);
        EXPECT_EQ(frames[0].info.timeStamp, c.timeStamp);
    }
}

// Rate indexes 10 and 255 come out as 8000, the same as index 0. The sample width follows the
// encoding: 7 and 30 report 8 bits, while 14, 16 and 22 report 16.
TEST(PrivateFrameParser, AudioFormat)
{
    struct Case {
        uint8_t encoding, rateIndex;
        uint32_t sampleRate, bitsPerSample;
    };
    const Case cases[] = {
        {14, 0, 8000, 16}, {22, 4, 16000, 16}, {16, 8, 44100, 16}, {7, 9, 48000, 8},
        {30, 3, 11025, 8}, {14, 10, 8000, 16}, {14, 255, 8000, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoding " << +c.encoding << " rate index " << +c.rateIndex);
        const auto frames = ParseWhole(Concat({PrivateAudioFrame(c.encoding, c.rateIndex, Bytes(10, 0xD5)), kEnd}));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.encoding, c.encoding);
        EXPECT_EQ(frames[0].info.sampleRate, c.sampleRate);
        EXPECT_EQ(frames[0].info.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(frames[0].info.channels, 1u);
    }
}

TEST(PrivateFrameParser, DataFrameHeaderLengths)
{
    // Indexed by kind, so it needs an entry for each value the loop reaches. A 0 means that no
    // header is taken off and the payload is the whole frame, as for kinds 0, 3 and 8.
    const uint32_t lengths[] = {0, 12, 12, 0, 17, 16, 17, 12, 0};
    // Three 0xFF bytes at the end are one short of the four that end a data frame. An audio frame
    // follows rather than kEnd, since kEnd would complete a run of four inside the body and cut
    // the frame three bytes early.
    const Bytes body = {'t', 'e', 'x', 't', 0xFF, 0xFF, 0xFF};
    for (uint8_t kind = 0; kind <= 8; ++kind) {
        SCOPED_TRACE(+kind);
        const Bytes frame = PrivateDataFrame(kind, body);
        const auto frames = ParseWhole(Concat({frame, PrivateAudioFrame(14, 0, Bytes(4, 0)), kEnd}));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].info.type, 3u);
        EXPECT_EQ(frames[0].info.status, 0u);
        EXPECT_EQ(frames[0].frame, frame);
        EXPECT_EQ(frames[0].info.payloadLength, frame.size() - lengths[kind]);
        EXPECT_EQ(frames[1].info.type, 2u);
    }
}

TEST(PrivateFrameParser, DataFrameEndsAtFourFFBytes)
{
    const Bytes frame = PrivateDataFrame(1, Bytes(20, 0x41));
    const auto frames = ParseWhole(Concat({frame, kEnd}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame, frame);
    // Without anything after it, the end is not known yet.
    EXPECT_TRUE(ParseWhole(frame).empty());
}

// When the stated length does not lead to another start code, the frame gets status 2 and takes
// along everything up to the next start code, here the 6 junk bytes.
TEST(PrivateFrameParser, FrameNotFollowedByAStartCodeIsBroken)
{
    const Bytes audio = PrivateAudioFrame(14, 0, Bytes(12, 0x55));
    const Bytes junk = {1, 2, 3, 4, 5, 6};
    const Bytes next = PrivateAudioFrame(14, 0, Bytes(6, 0x66));
    const auto frames = ParseWhole(Concat({audio, junk, next, kEnd}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].info.status, 2u);
    EXPECT_EQ(frames[0].frame, Concat({audio, junk}));
    EXPECT_EQ(frames[0].payload, Concat({audio, junk}));
    EXPECT_EQ(frames[1].info.status, 0u);
    // The broken frame took its number, as it was read before the check.
    EXPECT_EQ(Field(frames, &FrameInfo::sequence), std::vector<uint32_t>({1, 2}));
    // With no start code after it at all, the broken frame waits.
    EXPECT_TRUE(ParseWhole(Concat({audio, junk})).empty());
}

// Unlike a frame that merely lacks a following start code, one with an impossible length is
// refused before it gets a type or a number: its type is 0, and the good frame after it has
// sequence 1.
TEST(PrivateFrameParser, LengthBeyondTheBufferIsBroken)
{
    Bytes intra = PrivateIntraFrame(PrivateIntra(), Bytes(8, 1));
    intra[12] = 0xFF, intra[13] = 0xFF, intra[14] = 0xFF, intra[15] = 0x7F;
    Bytes predicted = PrivatePredictedFrame(true, Bytes(8, 1));
    // Just too long for the frame and the following start code to be held.
    const uint32_t tooLong = 0x100000 + 512000 - 8 - 4 + 1;
    // Writes the length low byte first at offset 4. 0x100000 + 512000 is 1560576; with 8 header
    // bytes and a 4-byte start code, a length of 1560565 needs 1560577, one byte more than fits.
    for (int i = 0; i < 4; ++i)
        predicted[4 + i] = static_cast<uint8_t>(tooLong >> (8 * i));
    const Bytes good = PrivatePredictedFrame(true, Bytes(3, 2));
    for (const Bytes& bad : {intra, predicted}) {
        const auto frames = ParseWhole(Concat({bad, good, kEnd}));
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].info.status, 2u);
        EXPECT_EQ(frames[0].info.type, 0u);
        EXPECT_EQ(frames[0].frame, bad);
        EXPECT_EQ(frames[1].info.status, 0u);
        EXPECT_EQ(frames[1].info.sequence, 1u);
    }
}

TEST(PrivateFrameParser, ProbeChoosesTheParser)
{
    const Bytes tail = Concat({PrivateAudioFrame(14, 0, Bytes(8, 0)), kEnd});
    const Bytes starts[] = {
        PrivateIntraFrame(PrivateIntra(), Bytes(8, 1)),
        PrivatePredictedFrame(true, Bytes(8, 1)),
        PrivatePredictedFrame(false, Bytes(8, 1)),
        [] {
            PrivateIntra h;
            h.h264 = false;
            return PrivateIntraFrame(h, Bytes(8, 1));
        }(),
    };
    for (const Bytes& start : starts) {
        // The 37 leading bytes belong to no frame. The first frame must equal start exactly, so
        // they have to be dropped rather than delivered with it.
        const Bytes stream = Concat({Bytes(37, 0x13), start, tail});
        EXPECT_EQ(ProbedStreamType(stream), 4);
        const auto frames = ParseWhole(stream, 0);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].frame, start);
        EXPECT_EQ(frames[0].info.status, 0u);
    }
}

TEST(PrivateFrameParser, SameFramesForEveryBlockSchedule)
{
    ASSERT_GE(H264Units().size(), 4u);
    const Bytes alaw = MakeAudio("alaw", 8000, 1, 0.2);
    std::vector<Bytes> parts;
    PrivateIntra intra;
    intra.packedTime = 0x64C85187;
    // The alternation has to follow the gop of 2 in H264Units, so that intra pictures get intra
    // headers.
    for (size_t i = 0; i < H264Units().size(); ++i) {
        parts.push_back(i % 2 == 0 ? PrivateIntraFrame(intra, H264Units()[i])
                                   : PrivatePredictedFrame(true, H264Units()[i]));
        parts.push_back(PrivateAudioFrame(14, 0, Bytes(alaw.begin() + 320 * i, alaw.begin() + 320 * (i + 1))));
    }
    parts.push_back(PrivateDataFrame(4, Bytes(100, 0x44)));
    parts.push_back(PrivateAudioFrame(14, 0, Bytes(50, 1)));
    parts.push_back(Bytes(30, 0x77));  // makes the audio frame before it broken
    parts.push_back(PrivatePredictedFrame(true, Bytes(9, 3)));
    parts.push_back(kEnd);
    const Bytes stream = Concat(parts);
    const auto frames = ExpectSameFramesForEverySchedule(stream, kPrivate);
    // Type 0 behind 11 stray bytes repeats the check with probing in the path.
    ExpectSameFramesForEverySchedule(Concat({Bytes(11, 0x13), stream}), 0);
    // With four units there are 8 video and audio frames; data, broken audio and predicted frame
    // make 11, the broken one at index 9. It is the fifth audio frame and the last one the fifth
    // video frame, so both have sequence 5.
    ASSERT_EQ(frames.size(), 2 * H264Units().size() + 3);
    const size_t broken = 2 * H264Units().size() + 1;
    EXPECT_EQ(frames[broken].info.status, 2u);
    EXPECT_EQ(frames[broken].info.sequence, H264Units().size() + 1);
    EXPECT_EQ(frames.back().info.sequence, H264Units().size() + 1);
}

}  // namespace
}  // namespace vtest
