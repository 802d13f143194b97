// Time in the MP4 output beyond the frame count: lost time, composition
// offsets of reordered pictures, the encoder's delay and audio without video.
#include <gtest/gtest.h>

#include "mp4_mux_fixture.h"

using namespace mp4test;
using vtest::GetU32BE;

namespace {

struct TableRun {
    uint32_t count;
    uint32_t value;
};

bool operator==(const TableRun& a, const TableRun& b)
{
    return a.count == b.count && a.value == b.value;
}

std::ostream& operator<<(std::ostream& os, const TableRun& r)
{
    return os << "{" << r.count << ", " << r.value << "}";
}

// The entries of stts or ctts.
std::vector<TableRun> Runs(const Bytes& content)
{
    std::vector<TableRun> runs;
    const uint32_t n = GetU32BE(content, 4);
    for (uint32_t i = 0; i < n; ++i)
        runs.push_back({GetU32BE(content, 8 + 8 * i), GetU32BE(content, 12 + 8 * i)});
    return runs;
}

struct Edit {
    uint32_t duration;
    int32_t mediaTime;
};

std::vector<Edit> Edits(const Bytes& elst)
{
    std::vector<Edit> edits;
    EXPECT_EQ(elst[0], 0) << "version 0";
    const uint32_t n = GetU32BE(elst, 4);
    for (uint32_t i = 0; i < n; ++i) {
        edits.push_back({GetU32BE(elst, 8 + 12 * i), static_cast<int32_t>(GetU32BE(elst, 12 + 12 * i))});
        EXPECT_EQ(GetU32BE(elst, 16 + 12 * i), 0x00010000u) << "rate 1.0";
    }
    return edits;
}

class Mp4TimingTest : public Mp4MuxTest {
protected:
    void VideoAt(uint32_t kind, uint32_t rate, uint32_t gapTicks, int32_t offset = 0)
    {
        const Bytes unit = H264Unit(kind == 0 ? 0x65 : 0x41, 40);
        MuxFrame frame = vtest::VideoFrame(unit, kind, 4, rate);
        frame.gapBefore = gapTicks;
        frame.compositionOffset = offset;
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }

    void AacAt(uint32_t flags, uint32_t gapTicks, uint32_t priming = 0, uint32_t sourceSamples = 0)
    {
        const Bytes adts = AdtsFrame(60, 8, 1);  // 16000 Hz mono
        MuxFrame frame = vtest::AudioFrame(adts, 16000, 26, 16, 1);
        frame.flags = flags;
        frame.gapBefore = gapTicks;
        frame.primingSamples = priming;
        frame.sourceSamples = sourceSamples;
        ASSERT_EQ(Mux_InputFrame(m_muxer, &frame), 0);
    }
};

struct LostVideoCase {
    uint32_t rate;
    uint32_t gapTicks;
    std::vector<TableRun> stts;
    uint32_t durationMs;
};

TEST_F(Mp4TimingTest, TheSampleBeforeLostVideoLastsLonger)
{
    const LostVideoCase cases[] = {
        // 50 frames at 25 per second lost after the second frame.
        {25, 50 * 3600, {{1, 40}, {1, 2040}, {2, 40}}, 2160},
        // At 30 per second the track counts 1000 units a frame: still exact.
        {30, 50 * 3000, {{1, 1000}, {1, 51000}, {2, 1000}}, 1800},
        // A lost time of no whole frames is rounded to the track's unit.
        {25, 4545, {{1, 40}, {1, 91}, {2, 40}}, 211},
    };
    for (const LostVideoCase& c : cases) {
        TearDown();
        m_capture = Capture();
        SetUp();
        VideoAt(0, c.rate, 0);
        VideoAt(1, c.rate, 0);
        VideoAt(1, c.rate, c.gapTicks);
        VideoAt(1, c.rate, 0);
        End();
        EXPECT_EQ(Runs(Content("stbl/stts")), c.stts) << c.rate;
        EXPECT_EQ(GetU32BE(Content("trak/tkhd"), 20), c.durationMs) << c.rate;
        EXPECT_EQ(FindMp4Box(m_boxes, "trak/edts"), nullptr) << "video needs no edit list";
    }
}

TEST_F(Mp4TimingTest, LostTimeBeforeTheFirstSampleIsNoPartOfTheTrack)
{
    VideoAt(0, 25, 90000);
    VideoAt(1, 25, 0);
    End();
    EXPECT_EQ(Runs(Content("stbl/stts")), (std::vector<TableRun>{{2, 40}}));
}

TEST_F(Mp4TimingTest, CompositionOffsetsGoIntoCtts)
{
    // Decoding order I P B B of pictures shown as I B B P: offsets in ticks.
    const int32_t offsets[] = {7200, 18000, 3600, 3600, 7200};
    for (int i = 0; i < 5; ++i)
        VideoAt(i == 0 ? 0 : 1, 25, 0, offsets[i]);
    End();
    Bytes ctts = Content("stbl/ctts");
    EXPECT_EQ(ctts[0], 0) << "version 0: no offset is negative";
    EXPECT_EQ(Runs(ctts), (std::vector<TableRun>{{1, 80}, {1, 200}, {2, 40}, {1, 80}}));
    EXPECT_EQ(Runs(Content("stbl/stts")), (std::vector<TableRun>{{5, 40}}));
}

TEST_F(Mp4TimingTest, CttsStartsWithTheFirstReorderedPicture)
{
    VideoAt(0, 30, 0);
    VideoAt(1, 30, 0);
    VideoAt(1, 30, 0, -3000);  // shown one frame before it is decoded
    End();
    Bytes ctts = Content("stbl/ctts");
    EXPECT_EQ(ctts[0], 1) << "version 1: signed offsets";
    EXPECT_EQ(Runs(ctts), (std::vector<TableRun>{{2, 0}, {1, static_cast<uint32_t>(-1000)}}));
}

TEST_F(Mp4TimingTest, StreamsWithoutReorderingHaveNoCtts)
{
    VideoAt(0, 25, 0);
    VideoAt(1, 25, 0);
    End();
    EXPECT_EQ(FindMp4Box(m_boxes, "stbl/ctts"), nullptr);
}

struct AudioEditCase {
    const char* name;
    uint32_t flags;
    uint32_t startTicks;  // gap of the first audio frame: where audio starts
    int32_t firstOffset;  // composition offset of the first picture
    uint32_t priming;     // samples not to be played at the start
    std::vector<Edit> edits;
    uint32_t durationMs;
};

TEST_F(Mp4TimingTest, AudioEditList)
{
    // Four AAC frames of 1024 samples at 16000 Hz: 4096 samples, 256 ms; the
    // encoder had taken 2500 source samples after 1024 of priming.
    const AudioEditCase cases[] = {
        {"encoded", MUX_FRAME_ENCODED_AUDIO, 0, 0, 1024, {{156, 1024}}, 156},
        {"encoded_late", MUX_FRAME_ENCODED_AUDIO, 80 * 90, 0, 1024, {{80, -1}, {156, 1024}}, 236},
        {"passed_through", 0, 0, 0, 0, {}, 256},
        {"passed_through_late", 0, 40 * 90, 0, 0, {{40, -1}, {256, 0}}, 296},
        // Audio stamped 32 ms before the first picture: its first 512 samples are not played.
        {"passed_through_lead_in", 0, 0, 0, 512, {{224, 512}}, 224},
    };
    for (const AudioEditCase& c : cases) {
        TearDown();
        m_capture = Capture();
        SetUp();
        VideoAt(0, 25, 0, c.firstOffset);
        const uint32_t taken[] = {2048, 2048, 2500, 2500};
        for (int i = 0; i < 4; ++i)
            AacAt(c.flags, i == 0 ? c.startTicks : 0, c.priming, taken[i]);
        End();
        const vtest::Mp4Box* elst = FindMp4Box(m_boxes, "trak/edts/elst");
        if (c.edits.empty()) {
            EXPECT_EQ(elst, nullptr) << c.name;
        } else {
            ASSERT_NE(elst, nullptr) << c.name << "\n" << vtest::DumpMp4Boxes(m_boxes);
            EXPECT_EQ(FindMp4Box(m_boxes, "moov/trak/edts", 1), nullptr) << "only the audio track has one";
            const std::vector<Edit> edits = Edits(vtest::Mp4BoxContent(m_capture.image, *elst));
            ASSERT_EQ(edits.size(), c.edits.size()) << c.name;
            for (size_t i = 0; i < edits.size(); ++i) {
                EXPECT_EQ(edits[i].duration, c.edits[i].duration) << c.name << " " << i;
                EXPECT_EQ(edits[i].mediaTime, c.edits[i].mediaTime) << c.name << " " << i;
            }
        }
        EXPECT_EQ(GetU32BE(Content("trak/tkhd", 1), 20), c.durationMs) << c.name;
        EXPECT_EQ(GetU32BE(Content("mdia/mdhd", 1), 16), 4096u) << "the media keeps every sample";
    }
}

struct ReorderedEditCase {
    const char* name;
    std::vector<int32_t> offsets;  // ticks, in decoding order
    uint32_t durationMs;           // of the edit and the track
};

TEST_F(Mp4TimingTest, ReorderedVideoPlaysFromItsFirstPictureShown)
{
    const ReorderedEditCase cases[] = {
        // Decoding order I P B b b of pictures shown as I b B b P, the last
        // ones shown two frames after they are decoded.
        {"two_frames_late_throughout", {7200, 14400, 3600, 0, 3600, 7200}, 240},
        // I P B B X, X shown three frames after it is decoded, a frame
        // later than the first picture: the edit runs to X's end at 320,
        // not to 280, which would leave X out.
        {"last_picture_shown_later", {7200, 14400, 3600, 3600, 10800}, 240},
    };
    for (const ReorderedEditCase& c : cases) {
        TearDown();
        m_capture = Capture();
        SetUp();
        for (size_t i = 0; i < c.offsets.size(); ++i)
            VideoAt(i == 0 ? 0 : 1, 25, 0, c.offsets[i]);
        for (int i = 0; i < 4; ++i)
            AacAt(0, 0);  // audio from the start
        End();
        const vtest::Mp4Box* elst = FindMp4Box(m_boxes, "trak/edts/elst");
        ASSERT_NE(elst, nullptr) << c.name << vtest::DumpMp4Boxes(m_boxes);
        const std::vector<Edit> edits = Edits(vtest::Mp4BoxContent(m_capture.image, *elst));
        ASSERT_EQ(edits.size(), 1u) << c.name;
        EXPECT_EQ(edits[0].duration, c.durationMs) << c.name << ": every picture is shown once";
        EXPECT_EQ(edits[0].mediaTime, 80) << c.name << ": the first picture shown is at 0";
        EXPECT_EQ(GetU32BE(Content("trak/tkhd"), 20), c.durationMs) << c.name;
        EXPECT_EQ(FindMp4Box(m_boxes, "moov/trak/edts", 1), nullptr)
            << c.name << ": audio is not delayed: it starts with the video";
        EXPECT_EQ(GetU32BE(Content("trak/tkhd", 1), 20), 256u) << c.name;
    }
}

TEST_F(Mp4TimingTest, TheAacSampleBeforeLostAudioLastsLonger)
{
    VideoAt(0, 25, 0);
    AacAt(0, 0);
    AacAt(0, 0);
    AacAt(0, 90000 / 2);  // half a second: 8000 samples
    End();
    EXPECT_EQ(Runs(Content("stbl/stts", 1)), (std::vector<TableRun>{{1, 1024}, {1, 9024}, {1, 1024}}));
}

TEST_F(Mp4TimingTest, AudioOnlyFileHasOneAudioTrack)
{
    AacAt(0, 0);  // without the mark, audio still waits for video
    EXPECT_EQ(m_capture.image.size(), 40u);
    AacAt(MUX_FRAME_AUDIO_ONLY | MUX_FRAME_ENCODED_AUDIO, 0, 1024, 2048);
    AacAt(MUX_FRAME_AUDIO_ONLY | MUX_FRAME_ENCODED_AUDIO, 0, 1024, 3000);
    VideoAt(0, 25, 0);  // video after an audio-only start is ignored
    End();
    ASSERT_EQ(FindMp4Box(m_boxes, "moov/trak", 1), nullptr) << vtest::DumpMp4Boxes(m_boxes);
    Bytes hdlr = Content("mdia/hdlr");
    EXPECT_EQ(std::string(hdlr.begin() + 8, hdlr.begin() + 12), "soun");
    EXPECT_EQ(GetU32BE(Content("trak/tkhd"), 12), 2u) << "track ID";
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 96), 3u) << "next_track_ID past the audio track's";
    EXPECT_EQ(Runs(Content("stbl/stts")), (std::vector<TableRun>{{2, 1024}}));
    // 2048 samples, of which 1024 priming: the file plays 1024 of them.
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 16), 64u);
}

}  // namespace
