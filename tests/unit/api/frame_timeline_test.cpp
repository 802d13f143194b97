// The time a conversion says was lost before each frame, from sequence
// numbers, dropped records and the frames' own time stamps.
#include "api/frame_timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/frame_status.h"
#include "media/stream_types.h"

namespace {

constexpr uint32_t kFrame = 3600;  // ticks of a picture at 25 per second

struct Step {
    FrameInfo frame;
    bool dropped;       // goes to NoteDropped, not to Take
    uint32_t gap;       // expected gapBefore of a taken frame
};

FrameInfo Video(uint32_t streamType, uint32_t sequence, bool key = false)
{
    FrameInfo f{};
    f.type = FRAME_TYPE_VIDEO;
    f.subType = key ? VIDEO_INTRA : VIDEO_PREDICTED;
    f.streamType = streamType;
    f.sequence = sequence;
    f.frameRate = 25;
    return f;
}

FrameInfo Failed(FrameInfo f, uint32_t status)
{
    f.status = status;
    return f;
}

FrameInfo Alaw(uint32_t streamType, uint32_t sequence, uint32_t bytes = 320);

FrameInfo Pes(uint64_t dts, int64_t reorder = 0, bool key = false)
{
    FrameInfo f = Video(STREAM_TRANSPORT, 0, key);
    SetFrameDts(&f, dts & ((uint64_t{1} << 33) - 1));
    SetFramePts(&f, (dts + reorder) & ((uint64_t{1} << 33) - 1));
    return f;
}

FrameInfo PesAudio(uint64_t pts)
{
    FrameInfo f = Alaw(STREAM_TRANSPORT, 0);
    SetFramePts(&f, pts & ((uint64_t{1} << 33) - 1));
    return f;
}

FrameInfo Dated(uint32_t seconds, bool key)
{
    FrameInfo f = Video(STREAM_PRIVATE_FRAMES, 0, key);
    f.timeStamp = seconds;
    return f;
}

FrameInfo Alaw(uint32_t streamType, uint32_t sequence, uint32_t bytes)
{
    static const uint8_t kPayload[4096] = {};
    FrameInfo f{};
    f.type = FRAME_TYPE_AUDIO;
    f.encoding = ENC_G711_ALAW;
    f.streamType = streamType;
    f.sequence = sequence;
    f.sampleRate = 8000;
    f.channels = 1;
    f.bitsPerSample = 8;
    f.payload = kPayload;
    f.payloadLength = bytes;
    return f;
}

struct TimelineCase {
    const char* name;
    std::vector<Step> steps;
};

std::vector<TimelineCase> Cases()
{
    const uint32_t Q = STREAM_QRAV;
    std::vector<TimelineCase> cases = {
        {"qrav_gap_marker_and_jump",
         {{Video(Q, 0, true), false, 0},
          {Video(Q, 1), false, 0},
          {Failed(Video(Q, 11), FRAME_STATUS_GAP), true, 0},  // frames 2 to 11 lost
          {Video(Q, 12), false, 10 * kFrame},
          {Video(Q, 13), false, 0}}},
        {"repeated_number_is_no_loss", {{Video(Q, 5, true), false, 0}, {Video(Q, 5), false, 0}}},
        // A recorder whose clock or counter went back: nominal timing.
        {"backwards_jump", {{Video(Q, 10, true), false, 0}, {Video(Q, 3), false, 0}, {Video(Q, 4), false, 0}}},
        // 299 frames are 11.96 s: taken for a clock change, not loss.
        {"jump_longer_than_10s", {{Video(Q, 0, true), false, 0}, {Video(Q, 300), false, 0}}},
        {"qr_prefix_frame_dropped_for_its_jump",
         {{Video(STREAM_QR_PREFIX, 5, true), false, 0},
          {Video(STREAM_QR_PREFIX, 6), false, 0},
          {Failed(Video(STREAM_QR_PREFIX, 8), FRAME_STATUS_GAP), true, 0},
          {Video(STREAM_QR_PREFIX, 9), false, 2 * kFrame}}},
        // The parser's own count never jumps; the dropped frame still counts.
        {"failed_check_counts_as_lost",
         {{Video(STREAM_PRIVATE_FRAMES, 1, true), false, 0},
          {Failed(Video(STREAM_PRIVATE_FRAMES, 2), FRAME_STATUS_BROKEN), true, 0},
          {Video(STREAM_PRIVATE_FRAMES, 3), false, kFrame}}},
        {"counters_of_other_formats_say_nothing",
         {{Video(STREAM_AVI, 1, true), false, 0}, {Video(STREAM_AVI, 7), false, 0}}},
        // Video before the first key frame is no part of the output.
        {"timeline_starts_at_the_first_key_frame",
         {{Video(Q, 0), false, 0}, {Failed(Video(Q, 1), FRAME_STATUS_BROKEN), true, 0},
          {Video(Q, 5, true), false, 0}, {Video(Q, 6), false, 0}}},
        {"pes_time_stamps",
         {{Pes(0, 0, true), false, 0}, {Pes(kFrame), false, 0}, {Pes(52 * kFrame), false, 50 * kFrame},
          {Pes(53 * kFrame), false, 0}}},
        {"pes_clock_wraps_without_loss",
         {{Pes((uint64_t{1} << 33) - kFrame, 0, true), false, 0}, {Pes(0), false, 0}, {Pes(kFrame), false, 0}}},
        {"pes_clock_going_back_is_nominal",
         {{Pes(90000, 0, true), false, 0}, {Pes(0), false, 0}, {Pes(kFrame), false, 0}}},
        // Stamps in whole seconds: one second of frames, then the stamp says
        // five seconds have passed since the first: three seconds lost.
        {"dated_frames",
         [] {
             std::vector<Step> s = {{Dated(1000, true), false, 0}};
             for (int i = 1; i < 25; ++i)
                 s.push_back({Dated(1000, false), false, 0});
             s.push_back({Dated(1001, true), false, 0});
             for (int i = 1; i < 25; ++i)
                 s.push_back({Dated(1001, false), false, 0});
             s.push_back({Dated(1005, true), false, 3 * 90000});
             s.push_back({Dated(1005, false), false, 0});
             return s;
         }()},
        // Lost audio frames last as long as the one before them; the first
        // audio frame's gap is where it starts: at the latest picture.
        {"audio",
         {{Video(Q, 0, true), false, 0},
          {Video(Q, 1), false, 0},
          {Alaw(Q, 0), false, kFrame},
          {Alaw(Q, 1), false, 0},
          {Alaw(Q, 4, 160), false, 2 * kFrame},
          {Failed(Alaw(Q, 5, 160), FRAME_STATUS_PAYLOAD_CHECK), true, 0},
          {Alaw(Q, 6, 160), false, kFrame / 2}}},
        // With time stamps on both, the first audio frame starts where its
        // stamp lies after the first picture's, however late it arrives;
        // audio stamped earlier starts with the picture.
        {"pes_audio_starts_at_its_stamp",
         {{Pes(90000, 0, true), false, 0}, {Pes(90000 + kFrame), false, 0}, {Pes(90000 + 2 * kFrame), false, 0},
          {PesAudio(90000 + 900), false, 900}, {PesAudio(90000 + 900 + 3600), false, 0}}},
        {"pes_audio_stamped_before_the_picture",
         {{Pes(90000, 0, true), false, 0}, {Pes(90000 + kFrame), false, 0}, {PesAudio(90000 - 1800), false, 0}}},
        {"audio_without_video_starts_at_0", {{Alaw(Q, 7), false, 0}, {Alaw(Q, 9), false, kFrame}}},
    };
    return cases;
}

TEST(FrameTimelineTest, GapsBeforeFrames)
{
    for (const TimelineCase& c : Cases()) {
        CFrameTimeline timeline;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.dropped) {
                timeline.NoteDropped(s.frame);
                continue;
            }
            EXPECT_EQ(timeline.Take(s.frame).gapBefore, s.gap) << c.name << ", step " << i;
        }
    }
}

TEST(FrameTimelineTest, CompositionOffsetsFromPesStamps)
{
    const uint64_t wrap = uint64_t{1} << 33;
    FrameInfo ptsOnly = Video(STREAM_TRANSPORT, 0);
    SetFramePts(&ptsOnly, 5 * kFrame);  // shown as it is decoded
    FrameInfo dtsOnly = Video(STREAM_TRANSPORT, 0);
    SetFrameDts(&dtsOnly, 5 * kFrame);
    FrameInfo ptsBeforeDts = Video(STREAM_TRANSPORT, 0);
    SetFrameDts(&ptsBeforeDts, 5 * kFrame);
    SetFramePts(&ptsBeforeDts, 4 * kFrame);
    const struct {
        const char* name;
        FrameInfo frame;
        int32_t offset;
    } cases[] = {
        {"reordered", Pes(90000, 2 * kFrame), 2 * 3600},
        {"shown_when_decoded", Pes(90000, 0), 0},
        {"pts_only", ptsOnly, 0},
        {"dts_only", dtsOnly, 0},
        {"pts_across_the_clock_wrap", Pes(wrap - kFrame, 3 * kFrame), 3 * 3600},
        {"pts_before_dts_is_damage", ptsBeforeDts, 0},
        {"offset_beyond_10s_is_damage", Pes(90000, 11 * 90000), 0},
    };
    for (const auto& c : cases) {
        CFrameTimeline timeline;
        timeline.Take(Pes(0, 0, true));
        EXPECT_EQ(timeline.Take(c.frame).compositionOffset, c.offset) << c.name;
    }
    // The key frame that starts the timeline carries its own; audio starts
    // where its stamp lies after that picture's presentation.
    CFrameTimeline timeline;
    EXPECT_EQ(timeline.Take(Pes(90000, 2 * kFrame, true)).compositionOffset, 2 * 3600);
    EXPECT_EQ(timeline.Take(Pes(90000 + kFrame, 5 * kFrame)).compositionOffset, 5 * 3600);
    EXPECT_EQ(timeline.Take(PesAudio(90000 + 2 * kFrame + 900)).gapBefore, 900u);
    EXPECT_EQ(timeline.Take(PesAudio(90000)).compositionOffset, 0) << "audio has none";
}

// A picture with PES stamps is decoded where they say, early or late; holes
// are kept, and a jump of more than 10 s or back in time leaves it where the
// rate puts it. A picture without stamps comes a frame period after the one
// before and is not marked as placed.
TEST(FrameTimelineTest, StampedPicturesAreDecodedAtTheirStamps)
{
    constexpr int64_t kNone = -1;  // a picture without stamps
    const uint64_t wrap = uint64_t{1} << 33;
    const struct {
        const char* name;
        std::vector<int64_t> dts;     // the pictures' own decoding times
        std::vector<uint64_t> start;  // where the timeline decodes them
    } cases[] = {
        {"regular", {90000, 90000 + kFrame, 90000 + 2 * kFrame}, {0, kFrame, 2 * kFrame}},
        {"early_and_late", {0, 4500, 7200, 10800 + 900, 14400}, {0, 4500, 7200, 11700, 14400}},
        {"hole_kept", {0, kFrame, 52 * kFrame, 53 * kFrame}, {0, kFrame, 52 * kFrame, 53 * kFrame}},
        {"jump_beyond_10s",
         {0, kFrame, kFrame + 11 * 90000, 2 * kFrame + 11 * 90000},
         {0, kFrame, 2 * kFrame, 3 * kFrame}},
        {"backwards", {90000, 0, kFrame}, {0, kFrame, 2 * kFrame}},
        {"not_after_the_one_before", {0, kFrame, kFrame, 2 * kFrame}, {0, kFrame, 2 * kFrame, 3 * kFrame}},
        {"clock_wraps", {static_cast<int64_t>(wrap) - kFrame, 0, 4000}, {0, kFrame, kFrame + 4000}},
        {"unstamped_between", {0, kNone, 2 * kFrame + 900}, {0, kFrame, 2 * kFrame + 900}},
    };
    for (const auto& c : cases) {
        CFrameTimeline timeline;
        for (size_t i = 0; i < c.dts.size(); ++i) {
            FrameInfo f = c.dts[i] == kNone ? Video(STREAM_TRANSPORT, 0, i == 0)
                                            : Pes(static_cast<uint64_t>(c.dts[i]), 0, i == 0);
            const WriterFrameTiming timing = timeline.Take(f);
            const bool stamped = c.dts[i] != kNone;
            EXPECT_EQ((timing.flags & WRITER_TIMED) != 0, stamped) << c.name << ", picture " << i;
            if (stamped) {
                EXPECT_EQ(timing.decodeTime, c.start[i]) << c.name << ", picture " << i;
            }
            EXPECT_EQ(timeline.VideoEnd(), c.start[i] + kFrame) << c.name << ", picture " << i;
        }
    }
}

TEST(FrameTimelineTest, AudioFrameSamplesByEncoding)
{
    FrameInfo f = Alaw(STREAM_QRAV, 0, 320);
    EXPECT_EQ(AudioFrameSamples(f), 320u);
    f.channels = 2;
    EXPECT_EQ(AudioFrameSamples(f), 160u);
    f.encoding = ENC_PCM16;
    EXPECT_EQ(AudioFrameSamples(f), 80u);
    // Two ADTS frames of 20 bytes: 2048 samples.
    uint8_t adts[40] = {};
    for (int k = 0; k < 2; ++k) {
        const uint8_t header[7] = {0xFF, 0xF1, 0x60, 0x40, 0x02, 0x9F, 0xFC};
        std::copy(header, header + 7, adts + 20 * k);
    }
    f.encoding = ENC_AAC;
    f.payload = adts;
    f.payloadLength = 40;
    EXPECT_EQ(AudioFrameSamples(f), 2048u);
    f.encoding = ENC_AUDIO8_RAW + 2;
    EXPECT_EQ(AudioFrameSamples(f), 0u) << "an encoding that does not say";
}

}  // namespace

namespace {

// Video counts at the exact rate its frames state, where that rate's whole
// part is their frameRate; an exact rate a later rule replaced gives way to
// the whole one. After 1001 frames at 30000/1001 the video has lasted
// exactly 1001 × 3003 ticks, and the writer hears the rate with the frames.
TEST(FrameTimelineTest, VideoCountsAtItsExactRate)
{
    struct Case {
        const char* name;
        uint32_t frameRate, num, den;
        uint64_t ticks;  // after 1001 frames
        uint32_t toWriterNum, toWriterDen;
    };
    const Case cases[] = {
        {"30000/1001", 29, 30000, 1001, 1001ull * 3003, 30000, 1001},
        {"a whole rate only", 29, 0, 0, 1001ull * 90000 / 29, 29, 1},
        {"an exact rate that a rule replaced", 25, 30000, 1001, 1001ull * 3600, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameTimeline timeline;
        WriterFrameTiming timing{};
        for (uint32_t k = 0; k < 1001; ++k) {
            FrameInfo f = Video(STREAM_TRANSPORT, k + 1, k == 0);
            f.frameRate = c.frameRate;
            f.frameRateNum = c.num;
            f.frameRateDen = c.den;
            timing = timeline.Take(f);
        }
        EXPECT_EQ(timeline.VideoEnd(), c.ticks);
        EXPECT_EQ(timing.rateNum, c.toWriterNum);
        EXPECT_EQ(timing.rateDen, c.toWriterDen);
    }
}

}  // namespace
