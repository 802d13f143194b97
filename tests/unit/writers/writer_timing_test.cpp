// What the writers do with a frame's timing: audio before the first key
// frame, where audio starts, lost audio as silence or as a longer sample, the
// encoder's delay, and recordings without video.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mux/common/mux.h"
#include "support/mp4_boxes.h"
#include "support/test_env.h"
#include "writers/mp4_writer.h"
#include "writers/writer_base.h"

namespace {

using vtest::Bytes;
using vtest::GetU32BE;

const Bytes kKeyUnit = {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x1E, 0x11, 0, 0, 0, 1, 0x68, 0xEE, 0x3C,
                        0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const Bytes kPUnit = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03};

// Size and rate are given with key frames only; for other frames they stay zero from the value
// initialisation.
WriterFrameParams Video(bool key)
{
    WriterFrameParams p{};
    p.kind = key ? WRITER_KEY_VIDEO : WRITER_VIDEO;
    p.encoding = ENC_H264;
    if (key) {
        p.frameRate = 25;
        p.width = 320;
        p.height = 240;
    }
    return p;
}

// Every encoding but 16-bit PCM is described as 8 bits per sample, AAC included. At the default
// rate one G.711 byte is one sample, so 8 bytes make a millisecond.
WriterFrameParams Audio(uint32_t encoding, uint32_t rate = 8000)
{
    WriterFrameParams p{};
    p.kind = WRITER_AUDIO;
    p.encoding = encoding;
    p.sampleRate = rate;
    p.bitsPerSample = encoding == ENC_PCM16 ? 16 : 8;
    p.channels = 1;
    return p;
}

// Ticks run at 90 per millisecond, so the tests write 40 ms as 40 * 90. The lead-in stays zero
// here; a test that needs one sets it on the result.
WriterFrameTiming Timing(uint32_t gapTicks, uint32_t flags = 0)
{
    WriterFrameTiming timing{};
    timing.gapBefore = gapTicks;
    timing.flags = flags;
    return timing;
}

// Feeds one frame and checks the writer's answer, by default that the frame was taken. A failed
// assertion leaves only this helper, so the calling test goes on to its next step.
void Input(CWriterBase* writer, const Bytes& payload, const WriterFrameParams& params,
           const WriterFrameTiming& timing = WriterFrameTiming{}, int32_t expected = WRITER_FRAME_TAKEN)
{
    uint32_t capacity = 0x100000;
    ASSERT_EQ(writer->InputFrame(nullptr, &capacity, payload.data(), static_cast<uint32_t>(payload.size()), &params,
                                 timing),
              expected);
}

void VT_CALL Collect(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), data, data + length);
}

// One tag taken out of the stream: the time is in milliseconds, and the data is the tag's body
// without its header or the size that follows it.
struct FlvTag {
    uint8_t type;
    uint32_t time;
    Bytes data;
};

std::vector<FlvTag> FlvTags(const Bytes& flv)
{
    std::vector<FlvTag> tags;
    // The first tag comes after the 9-byte FLV header and a 4-byte previous-tag size, hence 13.
    // Each tag has an 11-byte header with big-endian 24-bit size and time, then its body, then 4
    // bytes repeating the tag's size. A tail too short for a header ends the loop.
    for (size_t pos = 13; pos + 11 <= flv.size();) {
        const uint32_t size = (flv[pos + 1] << 16) | (flv[pos + 2] << 8) | flv[pos + 3];
        const uint32_t time = (flv[pos + 4] << 16) | (flv[pos + 5] << 8) | flv[pos + 6];
        tags.push_back({flv[pos], time, Bytes(flv.begin() + pos + 11, flv.begin() + pos + 11 + size)});
        pos += 11 + size + 4;
    }
    return tags;
}

class PcmWriterTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_writer.reset(CreateWriter(VT_CONTAINER_FLV_STREAM));
        ASSERT_NE(m_writer, nullptr);
        ASSERT_EQ(m_writer->Open(WriterTarget{nullptr, Collect, &m_stream}, 0), 0);
    }
    // Parses the whole collected stream anew on each call, so the result covers whatever the
    // writer has delivered so far. Type 8 is FLV audio.
    std::vector<FlvTag> AudioTags() const
    {
        std::vector<FlvTag> audio;
        for (const FlvTag& t : FlvTags(m_stream)) {
            if (t.type == 8)
                audio.push_back(t);
        }
        return audio;
    }
    std::unique_ptr<CWriterBase> m_writer;
    Bytes m_stream;
};

TEST_F(PcmWriterTimingTest, AudioWaitsForTheFirstKeyFrame)
{
    const Bytes alaw(320, 0xD5);
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW), {}, WRITER_FRAME_BEFORE_KEY);
    Input(m_writer.get(), kPUnit, Video(false), {}, WRITER_FRAME_BEFORE_KEY);
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW), {}, WRITER_FRAME_BEFORE_KEY);
    // Refused frames leave no trace: not even the FLV header has been delivered yet.
    EXPECT_TRUE(m_stream.empty());
    Input(m_writer.get(), kKeyUnit, Video(true));
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW));
    ASSERT_EQ(AudioTags().size(), 1u);
    // The two refused 40 ms frames don't move the clock: the first audio taken after the key frame
    // starts at 0, not at 80.
    EXPECT_EQ(AudioTags()[0].time, 0u);
}

TEST_F(PcmWriterTimingTest, TheFirstGapIsWhereAudioStartsLaterGapsBecomeSilence)
{
    Input(m_writer.get(), kKeyUnit, Video(true));
    const Bytes alaw(320, 0xA5);  // 40 ms at 8000 Hz of a loud constant
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW), Timing(40 * 90));
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW), Timing(100 * 90));
    const std::vector<FlvTag> tags = AudioTags();
    ASSERT_GE(tags.size(), 3u);
    EXPECT_EQ(tags.front().time, 40u) << "no silence before the first audio";
    // The first frame starts at 40 and lasts 320 / 8000 s = 40 ms, so the filling begins at 80.
    EXPECT_EQ(tags[1].time, 80u) << "silence where the audio was lost";
    // The silence lasts 100 ms at 11025 Hz, and the frame after it keeps its place.
    size_t silent = 0;
    // Leaves out the first and last tags, which hold the real frames. Each body has one byte of
    // audio header before its 16-bit samples, hence minus one and halved.
    for (size_t i = 1; i + 1 < tags.size(); ++i)
        silent += (tags[i].data.size() - 1) / 2;
    EXPECT_NEAR(silent, 1102.5, 2);
    // 40 ms start + 40 ms of audio + 100 ms of silence = 180; the tolerance allows for rounding to
    // whole milliseconds.
    EXPECT_NEAR(tags.back().time, 180, 1);
    const Bytes& middle = tags[1].data;
    EXPECT_EQ(middle[middle.size() / 2], 0) << "the filling is silence";
}

TEST_F(PcmWriterTimingTest, AudioOnlyRecordingWritesNoVideo)
{
    const Bytes alaw(800, 0xD5);
    // With the audio-only flag the frame is taken at once, with no key frame before it.
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW), Timing(0, WRITER_AUDIO_ONLY));
    Input(m_writer.get(), kKeyUnit, Video(true), {}, WRITER_FRAME_NOT_CARRIED);
    Input(m_writer.get(), alaw, Audio(ENC_G711_ALAW), Timing(0, WRITER_AUDIO_ONLY));
    ASSERT_GT(m_stream.size(), 13u);
    // In the header's flag byte 4 stands for audio and 1 for video, so equality also proves that
    // the video bit is clear.
    EXPECT_EQ(m_stream[4], 4) << "the head says audio only";
    const std::vector<FlvTag> tags = FlvTags(m_stream);
    for (const FlvTag& t : tags)
        EXPECT_NE(t.type, 9) << "no video tag";
    ASSERT_EQ(AudioTags().size(), 2u);
    // 800 bytes at 8000 Hz last 100 ms, which is where the second frame must start.
    EXPECT_EQ(AudioTags()[1].time, 100u);
}

class Mp4WriterTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running test's name goes into the path, so tests of this fixture don't overwrite
        // each other's files.
        m_path = vtest::ScratchDir("writer_timing") + "/" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mp4";
        m_writer.reset(new CMp4Writer);
        ASSERT_EQ(m_writer->Open(WriterTarget{m_path.c_str(), nullptr, nullptr}, 1), 0);
    }
    // 8000 Hz A-law in frames of 40 ms; the first frame's timing is given.
    void Alaw(double seconds, const WriterFrameTiming& first)
    {
        const Bytes frame(320, 0xD5);
        // 25 frames of 40 ms make a second. Only the first frame carries the gap, while the flags
        // are repeated on each one.
        for (int i = 0; i < static_cast<int>(seconds * 25); ++i)
            Input(m_writer.get(), frame, Audio(ENC_G711_ALAW), i == 0 ? first : Timing(0, first.flags));
    }
    // Call this after the last input and before looking at boxes: it completes the recording, then
    // loads the file that the checks read.
    void Finish()
    {
        m_writer->Finish();
        ASSERT_TRUE(vtest::ReadFile(m_path, &m_file));
        m_boxes = vtest::ParseMp4Boxes(m_file);
    }
    // The audio track's edit list as (duration, media time) pairs.
    std::vector<std::pair<uint32_t, int32_t>> AudioEdits(const std::string& trak = "moov/trak/edts/elst")
    {
        std::vector<std::pair<uint32_t, int32_t>> edits;
        const vtest::Mp4Box* elst = vtest::FindMp4Box(m_boxes, trak);
        if (!elst)
            return edits;
        // The content starts with 4 bytes of version and flags and 4 of entry count. Entries are
        // 12 bytes: duration, media time and a rate that isn't read. Media time is signed because
        // -1 marks an empty edit.
        const Bytes content = vtest::Mp4BoxContent(m_file, *elst);
        for (uint32_t i = 0; i < GetU32BE(content, 4); ++i)
            edits.emplace_back(GetU32BE(content, 8 + 12 * i), static_cast<int32_t>(GetU32BE(content, 12 + 12 * i)));
        return edits;
    }
    std::string m_path;
    std::unique_ptr<CMp4Writer> m_writer;
    Bytes m_file;
    std::vector<vtest::Mp4Box> m_boxes;
};

using Edits = std::vector<std::pair<uint32_t, int32_t>>;

TEST_F(Mp4WriterTimingTest, TheEncoderDelayIsLeftOut)
{
    Input(m_writer.get(), kKeyUnit, Video(true));
    Alaw(1.0, Timing(0));
    Finish();
    // The edit plays 1000 ms starting at media sample 1024, which skips the encoder's delay.
    EXPECT_EQ(AudioEdits(), (Edits{{1000, 1024}})) << vtest::DumpMp4Boxes(m_boxes);
}

TEST_F(Mp4WriterTimingTest, LateAudioAndLostAudio)
{
    Input(m_writer.get(), kKeyUnit, Video(true));
    // Audio starts 80 ms after the first picture; half a second of it is lost
    // after the first second and becomes silence in the encoder.
    Alaw(1.0, Timing(80 * 90));
    Alaw(1.0, Timing(45000));
    Finish();
    // An empty edit of 80 ms holds the audio back. The second edit covers 1000 + 500 + 1000 = 2500
    // ms, because 45000 ticks are 500 ms and the silence counts as media.
    EXPECT_EQ(AudioEdits(), (Edits{{80, -1}, {2500, 1024}}));
}

TEST_F(Mp4WriterTimingTest, PassedThroughAacKeepsItsGapAsALongerSample)
{
    Input(m_writer.get(), kKeyUnit, Video(true));
    Bytes adts = {0xFF, 0xF1, 0x60, 0x40, 0x02, 0x9F, 0xFC};  // 16000 Hz mono, 20 bytes
    adts.resize(20, 0x11);
    Input(m_writer.get(), adts, Audio(ENC_AAC, 16000));
    Input(m_writer.get(), adts, Audio(ENC_AAC, 16000));
    Input(m_writer.get(), adts, Audio(ENC_AAC, 16000), Timing(90000));  // one second lost
    Finish();
    // Index 1 picks the second match, the audio track's table, as the video track comes first.
    const Bytes stts = vtest::Mp4BoxContent(m_file, *vtest::FindMp4Box(m_boxes, "stbl/stts", 1));
    // Entries are 8 bytes, a count and a duration, and equal neighbours share one. Durations of
    // 1024, 17024 and 1024 therefore need three entries.
    ASSERT_EQ(GetU32BE(stts, 4), 3u);
    EXPECT_EQ(GetU32BE(stts, 8 + 8), 1u);
    // The gap arrives with the third frame but lengthens the second: its own 1024 samples plus one
    // second at 16000 Hz.
    EXPECT_EQ(GetU32BE(stts, 12 + 8), 1024u + 16000u);
    EXPECT_TRUE(AudioEdits().empty()) << "passed-through AAC has no edit list";
}

TEST_F(Mp4WriterTimingTest, LeadInOfPassedThroughAudioIsLeftOut)
{
    Input(m_writer.get(), kKeyUnit, Video(true));
    Bytes adts = {0xFF, 0xF1, 0x60, 0x40, 0x02, 0x9F, 0xFC};  // 16000 Hz mono, 20 bytes
    adts.resize(20, 0x11);
    // Stamped 64 ms before the first picture: 1024 samples not to be played.
    WriterFrameTiming early = Timing(0);
    early.leadIn = 64 * 90;
    Input(m_writer.get(), adts, Audio(ENC_AAC, 16000), early);
    Input(m_writer.get(), adts, Audio(ENC_AAC, 16000));
    Input(m_writer.get(), adts, Audio(ENC_AAC, 16000));
    Finish();
    // Three frames of 64 ms make 192 ms; without the 64 ms lead-in 128 remain, starting at sample
    // 1024.
    EXPECT_EQ(AudioEdits(), (Edits{{128, 1024}})) << vtest::DumpMp4Boxes(m_boxes);
}

TEST_F(Mp4WriterTimingTest, AudioOnlyRecordingHasOneTrack)
{
    Alaw(1.0, Timing(0, WRITER_AUDIO_ONLY));
    Input(m_writer.get(), kKeyUnit, Video(true), {}, WRITER_FRAME_NOT_CARRIED);
    Finish();
    // Index 1 asks for a second track, which must not exist even though a key frame was offered.
    EXPECT_EQ(vtest::FindMp4Box(m_boxes, "moov/trak", 1), nullptr) << vtest::DumpMp4Boxes(m_boxes);
    const Bytes hdlr = vtest::Mp4BoxContent(m_file, *vtest::FindMp4Box(m_boxes, "mdia/hdlr"));
    // The handler type follows 4 bytes of version and flags and 4 predefined bytes; "soun" marks a
    // sound track.
    EXPECT_EQ(std::string(hdlr.begin() + 8, hdlr.begin() + 12), "soun");
    EXPECT_EQ(AudioEdits(), (Edits{{1000, 1024}}));
}

}  // namespace
