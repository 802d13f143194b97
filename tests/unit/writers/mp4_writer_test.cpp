/*
 * Records short streams through CMp4Writer into real files, then parses those files and checks
 * their boxes, tables and sample bytes. A recording test calls Open, feeds frames with Video and
 * Audio, and calls Finish, which alone fills the m_file and m_boxes that Content reads. The
 * recordings start with a key video frame, so video is the first track and the audio tables are
 * looked up at index 1.
 */
#include "writers/mp4_writer.h"

#include <gtest/gtest.h>

#include <memory>

#include "aac_test_util.h"
#include "support/mp4_boxes.h"

using namespace aactest;
using vtest::Mp4TableEntries;

namespace {

Bytes KeyUnit()
{
    // A four-byte start code, then 0x65, whose low five bits give NAL type 5, an IDR slice. The
    // 0x3C filler holds no zeros, so no second start code can appear inside the unit.
    Bytes unit = {0, 0, 0, 1, 0x65};
    unit.resize(200, 0x3C);
    return unit;
}

class Mp4WriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Named after the running test, so tests in this fixture do not overwrite each other's
        // output.
        m_path = vtest::ScratchDir("mp4_writer") + "/" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mp4";
        m_writer.reset(new CMp4Writer);
    }

    void Open() { ASSERT_EQ(m_writer->Open(WriterTarget{m_path.c_str(), nullptr, nullptr}, 1), 0); }

    void Video(bool key)
    {
        Bytes unit = KeyUnit();
        // 0x41 & 0x1F is 1, a non-IDR slice, so the unit's bytes agree with the kind set in
        // params.
        if (!key)
            unit[4] = 0x41;
        WriterFrameParams params{};
        params.kind = key ? WRITER_KEY_VIDEO : WRITER_VIDEO;
        params.encoding = ENC_H264;
        // Only key frames carry rate and size; for the others these fields stay zero.
        if (key) {
            params.frameRate = 25;
            params.width = 320;
            params.height = 240;
        }
        ASSERT_EQ(m_writer->InputFrame(nullptr, nullptr, unit.data(), static_cast<uint32_t>(unit.size()), &params), 0);
    }

    void Audio(uint32_t encoding, const Bytes& payload, uint32_t sampleRate, uint32_t channels,
               int32_t expected = WRITER_FRAME_TAKEN)
    {
        WriterFrameParams params{};
        params.kind = WRITER_AUDIO;
        params.encoding = encoding;
        params.sampleRate = sampleRate;
        params.bitsPerSample = encoding == ENC_PCM16 ? 16 : 8;
        params.channels = channels;
        ASSERT_EQ(
            m_writer->InputFrame(nullptr, nullptr, payload.data(), static_cast<uint32_t>(payload.size()), &params),
            expected);
    }

    // Finishes and reads the file back.
    void Finish()
    {
        // Must precede the read: the file is complete only once the writer has finished.
        m_writer->Finish();
        ASSERT_TRUE(vtest::ReadFile(m_path, &m_file));
        EXPECT_EQ(m_writer->OutputBytes(), m_file.size());
        m_boxes = vtest::ParseMp4Boxes(m_file);
    }

    Bytes Content(const std::string& suffix, int nth = 0)
    {
        const vtest::Mp4Box* box = vtest::FindMp4Box(m_boxes, suffix, nth);
        if (!box) {
            ADD_FAILURE() << "no " << suffix << " in\n" << vtest::DumpMp4Boxes(m_boxes);
            // The failure is already recorded; 64 zero bytes keep callers' fixed offsets, such as
            // 17 or 35 in esds, within range.
            return Bytes(64, 0);
        }
        return vtest::Mp4BoxContent(m_file, *box);
    }

    std::string m_path;
    std::unique_ptr<CMp4Writer> m_writer;
    Bytes m_file;
    std::vector<vtest::Mp4Box> m_boxes;
};

}  // namespace

TEST_F(Mp4WriterTest, OpenReportsAFileThatCannotBeCreated)
{
    std::string missing = vtest::ScratchDir("mp4_writer") + "/no/such/folder/out.mp4";
    EXPECT_NE(m_writer->Open(WriterTarget{missing.c_str(), nullptr, nullptr}, 1), 0);
    EXPECT_NE(m_writer->Open(WriterTarget{nullptr, nullptr, nullptr}, 1), 0);
    EXPECT_EQ(m_writer->GetType(), 3u);
}

TEST_F(Mp4WriterTest, ReplacesAnExistingFile)
{
    ASSERT_TRUE(vtest::WriteFile(m_path, Bytes(100000, 0xEE)));
    Open();
    Video(true);
    Video(false);
    Finish();
    ASSERT_GE(m_boxes.size(), 4u);
    EXPECT_EQ(m_boxes[0].type, "ftyp");
    EXPECT_EQ(m_boxes.back().path.substr(0, 4), "moov");
    // Two 200-byte units come nowhere near 100000 bytes, so a larger file would mean the old tail
    // survived.
    EXPECT_LT(m_file.size(), 100000u);
    m_writer.reset();  // destroying after Finish closes nothing twice
}

TEST_F(Mp4WriterTest, AacPassesThroughFrameByFrame)
{
    Open();
    Video(true);
    Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x9F, 0xFC};  // 44100 Hz stereo, 20 bytes
    for (uint8_t i = 0; i < 13; ++i)
        adts.push_back(i);
    // The 16000 Hz mono given here contradicts the ADTS header on purpose: the track's timescale
    // must come out as 44100.
    Audio(ENC_AAC, vtest::Concat({adts, adts}), 16000, 1);
    Finish();
    std::vector<uint64_t> sizes = Mp4TableEntries(Content("stbl/stsz", 1), 8, 4);
    // Each 20-byte frame loses its 7-byte ADTS header, leaving 13.
    EXPECT_EQ(sizes, (std::vector<uint64_t>{13, 13}));
    std::vector<uint64_t> offsets = Mp4TableEntries(Content("stbl/stco", 1), 4, 4);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(Bytes(m_file.begin() + static_cast<long>(offsets[1]), m_file.begin() + static_cast<long>(offsets[1]) + 13),
              Bytes(adts.begin() + 7, adts.end()));
    EXPECT_EQ(vtest::GetU32BE(Content("mdia/mdhd", 1), 12), 44100u);
}

TEST_F(Mp4WriterTest, MpegAudioPassesThroughAsItsOwnTrack)
{
    Open();
    Video(true);
    // MPEG-1 layer II, 48 kHz, 128 kbit/s: 384-byte frames, two in one payload.
    Bytes frame = {0xFF, 0xFD, 0x84, 0x00};
    for (uint32_t i = 4; i < 384; ++i)
        frame.push_back(static_cast<uint8_t>(i));
    Audio(ENC_MPEG_AUDIO, vtest::Concat({frame, frame}), 16000, 1);
    Finish();
    EXPECT_EQ(Mp4TableEntries(Content("stbl/stsz", 1), 8, 4), (std::vector<uint64_t>{384, 384}));
    const std::vector<uint64_t> offsets = Mp4TableEntries(Content("stbl/stco", 1), 4, 4);
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_EQ(Bytes(m_file.begin() + static_cast<long>(offsets[1]), m_file.begin() + static_cast<long>(offsets[1]) + 384),
              frame);
    EXPECT_EQ(vtest::GetU32BE(Content("mdia/mdhd", 1), 12), 48000u);
    // With four-byte descriptor lengths, offset 17 is the object type; 0x6B means MPEG-1 audio.
    EXPECT_EQ(Content("mp4a/esds")[17], 0x6B);
}

TEST_F(Mp4WriterTest, G711IsEncodedAndTheEncoderDrainedAtTheEnd)
{
    Open();
    Video(true);
    Bytes pcm = Sine16(8000, 1, 16000);
    Bytes alaw(pcm.size() / 2, 0xD5);
    // 320 samples at 8000 Hz last 40 ms, one video frame at 25 fps. The slices stay in range
    // because 16000 is a multiple of 320.
    for (size_t pos = 0; pos < alaw.size(); pos += 320) {
        Video(false);
        Audio(ENC_G711_ALAW, Bytes(alaw.begin() + static_cast<long>(pos), alaw.begin() + static_cast<long>(pos + 320)),
              8000, 1);
    }
    Finish();
    // Offset 8 is the sample count of the first stts run. At 1024 samples a frame, 16000 make
    // 15.625 frames, hence at least 16.
    Bytes stts = Content("stbl/stts", 1);
    // 16000 samples fill 16 encoder frames only when the last, partial one is
    // drained as well.
    EXPECT_GE(vtest::GetU32BE(stts, 8), 16u);
    EXPECT_EQ(vtest::GetU32BE(Content("mdia/mdhd", 1), 12), 8000u);
    Bytes esds = Content("mp4a/esds");
    // The AudioSpecificConfig: 0x15 0x88 splits into 00010 (AAC LC), 1011 (index 11, 8000 Hz) and
    // 0001 (mono).
    EXPECT_EQ(Bytes(esds.begin() + 35, esds.begin() + 37), (Bytes{0x15, 0x88}));
}

TEST_F(Mp4WriterTest, UndecodableAudioIsDropped)
{
    Open();
    Video(true);
    // No rate in the first audio frame: the encoder cannot be opened, and the
    // first frame's format holds for the whole recording. Neither frame is
    // in the file, and the writer says so.
    Audio(ENC_G711_ALAW, Bytes(4000, 0xD5), 0, 1, WRITER_FRAME_NOT_CARRIED);
    Audio(ENC_G711_ALAW, Bytes(4000, 0xD5), 8000, 1, WRITER_FRAME_NOT_CARRIED);
    // An encoding MP4 does not carry is refused at once.
    Audio(ENC_MPEG_AUDIO + 1, Bytes(400, 1), 8000, 1, WRITER_FRAME_NOT_CARRIED);
    EXPECT_STREQ(m_writer->Refusal(false, ENC_MPEG_AUDIO + 1), "MP4 carries AAC, MPEG, AC-3, G.711 and PCM audio only");
    Finish();
    // Index 1 would be a second track; refused audio must not leave even an empty one beside the
    // video.
    EXPECT_EQ(vtest::FindMp4Box(m_boxes, "moov/trak", 1), nullptr);
}
