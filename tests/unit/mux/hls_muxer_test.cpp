// The HLS segmenter: where segments are cut, what each holds and how long it
// lasts, and the segment length option.
#include "mux/mp4/hls_muxer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mp4_mux_fixture.h"
#include "support/fmp4_fragments.h"

using namespace mp4test;

namespace {

// The parts of a segmented output as a writer sees them.
struct Parts {
    Bytes init;
    std::map<uint32_t, Bytes> segments;
    std::vector<uint32_t> ended;          // numbers, in the order they ended
    std::vector<uint64_t> durationsUs;
    std::vector<std::string> misplaced;   // records that break the rules

    // Runs as the muxer's output callback, with `user` being the Parts set in `params.user`. It
    // notes broken rules in `misplaced` instead of asserting, so the test body can compare the
    // whole list once the muxer has ended. Returning 0 lets muxing go on after a broken rule.
    static int Receive(MuxOutput* record, void* user)
    {
        auto* self = static_cast<Parts*>(user);
        if (record->part == MUX_PART_INIT) {
            vtest::Append(&self->init, Bytes(record->data, record->data + record->length));
        } else if (record->part == MUX_PART_SEGMENT) {
            // Once segment 2 has ended, bytes for 1 or 2 are late and only 3 or higher may follow.
            // The empty check comes first because `back()` needs an element.
            if (!self->ended.empty() && record->number <= self->ended.back())
                self->misplaced.push_back("bytes of an ended segment");
            if (self->init.empty())
                self->misplaced.push_back("a segment before the init segment");
            // Indexing creates the entry on a segment's first bytes, and later records with the
            // same number are appended to it.
            vtest::Append(&self->segments[record->number], Bytes(record->data, record->data + record->length));
        } else if (record->part == MUX_PART_SEGMENT_END) {
            self->ended.push_back(record->number);
            self->durationsUs.push_back(record->durationUs);
        } else if (record->length > 0) {
            self->misplaced.push_back("bytes outside any part");
        }
        return 0;
    }
};

class HlsMuxTest : public ::testing::Test {
protected:
    // A null `segment` leaves the muxer's default length in place. The handle is overwritten
    // without being released, so a test that starts a second muxer must destroy the first one
    // itself.
    void Start(const char* segment)
    {
        MuxParams params{};
        params.size = 20;
        params.user = &m_parts;
        params.output = &Parts::Receive;
        m_muxer = Mux_Create(MUX_TYPE_HLS, &params);
        ASSERT_NE(m_muxer, nullptr);
        if (segment) {
            ASSERT_EQ(Mux_SetOption(m_muxer, "segment", segment), MUX_OK);
        }
        ASSERT_EQ(Mux_Start(m_muxer, 0), 0);
    }
    void TearDown() override { Mux_Destroy(m_muxer); }

    // A key picture is an SPS (0x67), a PPS (0x68) and an IDR slice (0x65) together; the others
    // are a single non-IDR slice (0x41). `gapTicks` is time lost before the frame, in units of
    // `kMuxClock` per second.
    void Video(bool key, uint32_t gapTicks = 0)
    {
        const Bytes unit = key ? Concat({H264Unit(0x67, 12), H264Unit(0x68, 8), H264Unit(0x65, 300)})
                               : H264Unit(0x41, 120);
        MuxFrame frame = vtest::VideoFrame(unit, key ? 0 : 1, 4, 25, 352, 288);
        frame.gapBefore = gapTicks;
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }

    Parts m_parts;
    MuxHandle m_muxer = nullptr;
};

TEST_F(HlsMuxTest, SegmentsStartAtTheFirstKeyFrameAfterTheTargetLength)
{
    struct Case {
        const char* what;
        const char* segment;  // the option; nullptr: the default of 4 s
        uint32_t gop;         // frames from one key frame to the next, at 25 per second
        uint32_t frames;
        // At 25 frames per second a frame lasts 40 ms. With a group of 30, key frames fall every
        // 1.2 s; the one at 3.6 s is too early for the 4 s target, so the cut is at 4.8 s. 250
        // frames are 10 s, which leaves 4.8, 4.8 and 0.4 s.
        std::vector<uint64_t> durationsMs;
    } cases[] = {
        {"one-second groups, default target", nullptr, 25, 250, {4000, 4000, 2000}},
        {"1.2 s groups: cut at the key frame after 4 s", nullptr, 30, 250, {4800, 4800, 400}},
        {"two-second groups, 3 s target", "3", 50, 250, {4000, 4000, 2000}},
        {"a group longer than the target: one per group", "2.5", 150, 300, {6000, 6000}},
        {"shorter than one segment", nullptr, 25, 60, {2400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_parts = Parts();
        // On the first pass the handle is still nullptr, so this relies on Mux_Destroy accepting
        // that. Later passes release the muxer of the case before, which Start would otherwise
        // overwrite.
        Mux_Destroy(m_muxer);
        Start(c.segment);
        for (uint32_t i = 0; i < c.frames; ++i)
            Video(i % c.gop == 0);
        // No key frame follows the last segment to close it, so its end and duration are complete
        // only after Mux_End. The checks therefore come after it.
        ASSERT_EQ(Mux_End(m_muxer, 0), 0);
        EXPECT_EQ(m_parts.misplaced, std::vector<std::string>{});
        std::vector<uint64_t> ms;
        for (uint64_t us : m_parts.durationsUs)
            ms.push_back(us / 1000);
        EXPECT_EQ(ms, c.durationsMs);
        ASSERT_EQ(m_parts.segments.size(), c.durationsMs.size());
        uint32_t frames = 0;
        for (const auto& [number, bytes] : m_parts.segments) {
            SCOPED_TRACE(number);
            // Holds only if segments are numbered from 1 without a hole and end in that order:
            // segment 3 must be the third to end.
            EXPECT_EQ(m_parts.ended.at(number - 1), number);
            // Each segment plays after the init segment alone.
            Bytes file = m_parts.init;
            vtest::Append(&file, bytes);
            const vtest::Fmp4File read = vtest::ReadFmp4(file);
            EXPECT_EQ(read.error, "");
            ASSERT_FALSE(read.fragments.empty());
            EXPECT_EQ(read.initEnd, m_parts.init.size()) << "a segment is fragments only";
            const std::vector<vtest::Fmp4Sample> samples = read.Samples(read.tracks.at(0).id);
            ASSERT_FALSE(samples.empty());
            EXPECT_TRUE(samples[0].Sync());
            // Summed over the segments, this must give back the number of frames put in, so a cut
            // neither drops a frame nor writes it twice.
            frames += static_cast<uint32_t>(samples.size());
        }
        EXPECT_EQ(frames, c.frames);
    }
}

// Lost time belongs to the segment it falls in: the durations still add up to
// the recording's timeline.
TEST_F(HlsMuxTest, LostTimeIsPartOfTheSegmentDurations)
{
    Start(nullptr);
    // 200 frames of 40 ms are 8 s, and 3 s are lost before frame 110. That frame is not a key
    // frame (110 % 25 is 10), so the gap lies inside a group and not at a possible cut.
    for (uint32_t i = 0; i < 200; ++i)
        Video(i % 25 == 0, i == 110 ? 3 * kMuxClock : 0);
    ASSERT_EQ(Mux_End(m_muxer, 0), 0);
    uint64_t total = 0;
    for (uint64_t us : m_parts.durationsUs)
        total += us;
    EXPECT_EQ(total, 8000000u + 3000000u);
}

TEST_F(HlsMuxTest, ASegmentLengthIsAPositiveDecimalOfSeconds)
{
    Start(nullptr);
    struct Case {
        const char* value;
        bool taken;
        uint64_t us;
    } cases[] = {
        {"4", true, 4000000},   {"2.5", true, 2500000}, {"0.1", true, 100000},
        {"3600", true, 3600000000}, {"1.0000009", true, 1000000},
        {"0.05", false, 0},     {"3600.5", false, 0},   {"", false, 0},
        {"-2", false, 0},       {"2s", false, 0},       {"1.", false, 0},
        {".5", false, 0},       {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The cast is valid only because Start creates the handle with MUX_TYPE_HLS.
        auto* muxer = static_cast<CHlsMuxer*>(m_muxer);
        const uint64_t before = muxer->SegmentUs();
        EXPECT_EQ(Mux_SetOption(m_muxer, "segment", c.value) == MUX_OK, c.taken);
        // A refused value must leave the length as it was, which is the one set by the last
        // accepted case. Digits below a microsecond are cut off, not rounded: 1.0000009 gives
        // 1000000.
        EXPECT_EQ(muxer->SegmentUs(), c.taken ? c.us : before);
    }
    EXPECT_EQ(Mux_SetOption(m_muxer, "segments", "4"), MUX_BAD_ARGUMENT);
}

}  // namespace
