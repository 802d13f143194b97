/*
 * Feeds small hand-built H.264, AAC and MPEG audio frames to an MP4 muxer and checks the finished
 * file's boxes, sample tables and stored bytes. The fixture starts the muxer before each test; a
 * test then sends frames with Video() and Audio(), calls End(), and reads boxes with Content().
 * That order matters, because End() is what fills the box list Content() searches. Tests that
 * expect audio samples send a key frame first, since audio before it is dropped. Positions inside
 * a box count from after its 8-byte header, so version and flags stand at 0.
 */
#include <gtest/gtest.h>

#include "mp4_mux_fixture.h"

using namespace mp4test;
using vtest::GetU16BE;
using vtest::GetU32BE;
using vtest::Mp4TableEntries;

namespace {

// The entry count stands at 8, after version, flags and the common sample size; the entries are
// four bytes each.
std::vector<uint64_t> SampleSizes(const Bytes& stsz)
{
    return Mp4TableEntries(stsz, 8, 4);
}

// stco has no common size field, so its count stands at 4, right after version and flags.
std::vector<uint64_t> Offsets(const Bytes& stco)
{
    return Mp4TableEntries(stco, 4, 4);
}

// length must not exceed the size of bytes, or the range runs past the end.
Bytes Prefix(const Bytes& bytes, size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length));
}

}  // namespace

TEST_F(Mp4MuxTest, ThreeFrameLayoutAndOffsets)
{
    ASSERT_EQ(Video(H264Unit(0x65, 1000), 0), 0);
    ASSERT_EQ(Video(H264Unit(0x41, 200), 1), 0);
    ASSERT_EQ(Video(H264Unit(0x41, 300), 1), 0);
    End();
    ASSERT_GE(m_boxes.size(), 6u);
    EXPECT_EQ(m_boxes[0].type, "ftyp");
    EXPECT_EQ(m_boxes[0].size, 32u);
    EXPECT_EQ(m_boxes[1].type, "free");
    EXPECT_EQ(m_boxes[1].size, 8u);
    std::vector<uint64_t> mdats;
    for (const vtest::Mp4Box& box : m_boxes) {
        if (box.type == "mdat")
            mdats.push_back(box.offset);
    }
    // Each sample gets an mdat box of its own. The first starts after ftyp and free, at 32 + 8 =
    // 40; the next at 40 + 8 + 1000 = 1048, then 1048 + 8 + 200 = 1256.
    EXPECT_EQ(mdats, (std::vector<uint64_t>{40, 1048, 1256}));
    EXPECT_EQ(m_boxes.back().path.substr(0, 4), "moov");
    // Chunk offsets point at the sample data, 8 bytes past each mdat's start.
    EXPECT_EQ(Offsets(Content("stbl/stco")), (std::vector<uint64_t>{48, 1056, 1264}));
    // The sizes equal the input sizes because a four-byte length takes the place of the four-byte
    // start code.
    EXPECT_EQ(SampleSizes(Content("stbl/stsz")), (std::vector<uint64_t>{1000, 200, 300}));
    EXPECT_EQ(Mp4TableEntries(Content("stbl/stss"), 4, 4), (std::vector<uint64_t>{1}));
    // Three frames of 40 ms at 25 frames per second.
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 16), 120u);
    // The first sample is length-prefixed: 996 bytes of NAL unit.
    EXPECT_EQ(GetU32BE(m_capture.image, 48), 996u);
    EXPECT_EQ(m_capture.image[52], 0x65);
    // Every piece lands at the end of what came before.
    for (size_t i = 1; i < m_capture.records.size(); ++i)
        EXPECT_GT(m_capture.records[i].offset, m_capture.records[i - 1].offset);
}

// A frame rate and the timing it must give. samples * delta is the track's duration in timeScale
// units, and durationMs is the same time in milliseconds: 300 * 1000 / 30000 is 10 s, or 10000 ms.
struct VideoTimingCase {
    uint32_t frameRate;
    uint32_t samples;
    uint32_t timeScale;
    uint32_t delta;
    uint32_t durationMs;
};

class Mp4VideoTimingTest : public Mp4MuxTest, public ::testing::WithParamInterface<VideoTimingCase> {};

TEST_P(Mp4VideoTimingTest, TablesAndDurations)
{
    const VideoTimingCase& c = GetParam();
    for (uint32_t i = 0; i < c.samples; ++i)
        ASSERT_EQ(Video(H264Unit(i == 0 ? 0x65 : 0x41, 40), i == 0 ? 0 : 1, 4, c.frameRate), 0);
    End();
    Bytes stts = Content("stbl/stts");
    // One stts entry covers the whole track, as all samples last equally long; its sample count
    // and delta follow at 8 and 12.
    EXPECT_EQ(GetU32BE(stts, 4), 1u);
    EXPECT_EQ(GetU32BE(stts, 8), c.samples);
    EXPECT_EQ(GetU32BE(stts, 12), c.delta);
    Bytes mdhd = Content("mdia/mdhd");
    EXPECT_EQ(GetU32BE(mdhd, 12), c.timeScale);
    EXPECT_EQ(GetU32BE(mdhd, 16), c.samples * c.delta);
    // tkhd and mvhd count in the movie's milliseconds, mdhd above in the track's own time scale.
    EXPECT_EQ(GetU32BE(Content("trak/tkhd"), 20), c.durationMs);
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 16), c.durationMs);
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp4VideoTimingTest,
                         ::testing::Values(VideoTimingCase{25, 250, 1000, 40, 10000},
                                           // Rates whose frame time is no whole millisecond do not drift.
                                           VideoTimingCase{30, 300, 30000, 1000, 10000},
                                           VideoTimingCase{15, 150, 15000, 1000, 10000},
                                           VideoTimingCase{20, 100, 1000, 50, 5000},
                                           // A key frame without a rate gives 25 frames per second.
                                           VideoTimingCase{0, 50, 1000, 40, 2000}));

// The ADTS header (index 4, two channels) contradicts the 16000 Hz mono given with the frame, and
// the header must win.
TEST_F(Mp4MuxTest, AacTrackAt44100)
{
    ASSERT_EQ(Video(H264Unit(0x65, 100), 0), 0);
    Bytes frame = AdtsFrame(100, 4, 2);
    for (int i = 0; i < 431; ++i)
        ASSERT_EQ(Audio(frame, 26, 16000, 1), 0);
    End();
    Bytes stts = Content("stbl/stts", 1);
    EXPECT_EQ(GetU32BE(stts, 8), 431u);
    EXPECT_EQ(GetU32BE(stts, 12), 1024u);
    Bytes mdhd = Content("mdia/mdhd", 1);
    EXPECT_EQ(GetU32BE(mdhd, 12), 44100u);
    // 431 frames of 1024 samples each.
    EXPECT_EQ(GetU32BE(mdhd, 16), 441344u);
    // 441344 samples last 10007.8 ms: the nearest millisecond.
    EXPECT_EQ(GetU32BE(Content("trak/tkhd", 1), 20), 10008u);
    // The movie lasts as long as its longest track, here the audio; the single video frame lasts
    // only 40 ms.
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 16), 10008u);
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 96), 3u);  // next_track_ID
    Bytes mp4a = Content("stsd/mp4a");
    EXPECT_EQ(GetU16BE(mp4a, 16), 2u);  // channels from the ADTS header, not the frame's 1
    // The rate is a 16.16 fixed-point number. The unsigned literal matters: 44100 << 16 does not
    // fit a signed 32-bit int.
    EXPECT_EQ(GetU32BE(mp4a, 24), 44100u << 16);
}

// The config packs five bits of object type (2, AAC LC), four of frequency index, four of channels
// and three zero bits. Index 4 with 2 channels is 00010 0100 0010 000, which is 0x12 0x10.
struct AscCase {
    uint32_t frequencyIndex;
    uint32_t channels;
    Bytes config;
};

void PrintTo(const AscCase& c, std::ostream* os)
{
    *os << "frequency index " << c.frequencyIndex << ", " << c.channels << " channels";
}

class Mp4AudioConfigTest : public Mp4MuxTest, public ::testing::WithParamInterface<AscCase> {};

TEST_P(Mp4AudioConfigTest, AudioSpecificConfigComesFromTheFirstAdtsHeader)
{
    const AscCase& c = GetParam();
    ASSERT_EQ(Video(H264Unit(0x65, 100), 0), 0);
    // The frame's own fields are placeholders, as a transport stream reports them.
    ASSERT_EQ(Audio(AdtsFrame(50, c.frequencyIndex, c.channels), 26, 16000, 1), 0);
    End();
    Bytes esds = Content("mp4a/esds");
    // version/flags 4, ES_Descriptor 5 + 3, DecoderConfig 5 + 13, DecoderSpecificInfo header 5.
    ASSERT_EQ(esds.size(), 4u + 5 + 3 + 5 + 13 + 5 + 2 + 6);
    EXPECT_EQ(esds[17], 0x40);  // MPEG-4 audio
    // Stream type 5 (audio) in the upper six bits, then a 0 and a reserved bit that is 1: 5 << 2 |
    // 1.
    EXPECT_EQ(esds[18], 0x15);
    EXPECT_EQ(esds[30], 0x05);
    EXPECT_EQ(Bytes(esds.begin() + 35, esds.begin() + 37), c.config);
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp4AudioConfigTest,
                         ::testing::Values(AscCase{4, 2, {0x12, 0x10}},    // 44100 Hz stereo
                                           AscCase{8, 1, {0x14, 0x08}},    // 16000 Hz mono
                                           AscCase{11, 1, {0x15, 0x88}}));  // 8000 Hz mono

// A payload and the sizes of the samples it must give, in order. The header takes 7 bytes off each
// frame, or 9 with a CRC, so 200 becomes 193 or 191.
struct AdtsCase {
    const char* name;
    Bytes payload;
    std::vector<uint64_t> sizes;
};

void PrintTo(const AdtsCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4AdtsTest : public Mp4MuxTest, public ::testing::WithParamInterface<AdtsCase> {};

TEST_P(Mp4AdtsTest, EveryAdtsFrameBecomesItsOwnSample)
{
    const AdtsCase& c = GetParam();
    ASSERT_EQ(Video(H264Unit(0x65, 100), 0), 0);
    ASSERT_EQ(Audio(c.payload), 0);
    End();
    EXPECT_EQ(SampleSizes(Content("stbl/stsz", 1)), c.sizes);
    std::vector<uint64_t> offsets = Offsets(Content("stbl/stco", 1));
    // Every sample has a chunk offset of its own; the check also guards offsets[0] below.
    ASSERT_EQ(offsets.size(), c.sizes.size());
    // The stored bytes are the raw frame: the header is gone.
    EXPECT_EQ(m_capture.image[offsets[0]], c.payload.back());
}

// The cut second frame claims 180 bytes but only 90 are there, so it is dropped. A payload without
// an ADTS header is stored whole as one sample.
INSTANTIATE_TEST_SUITE_P(
    Frames, Mp4AdtsTest,
    ::testing::Values(AdtsCase{"plain_header", AdtsFrame(200, 8, 1), {193}},
                      AdtsCase{"header_with_crc", AdtsFrame(200, 8, 1, true), {191}},
                      AdtsCase{"mpeg2_identifier", AdtsFrame(200, 8, 1, false, true), {193}},
                      AdtsCase{"two_frames", Concat({AdtsFrame(200, 8, 1), AdtsFrame(180, 8, 1)}), {193, 173}},
                      AdtsCase{"truncated_second_frame",
                               Concat({AdtsFrame(200, 8, 1), Prefix(AdtsFrame(180, 8, 1), 90)}),
                               {193}},
                      AdtsCase{"raw_frame_without_header", Bytes(150, 0x21), {150}}),
    [](const ::testing::TestParamInfo<AdtsCase>& info) { return std::string(info.param.name); });

// Frames the file cannot take yet, or at all, are dropped but still answered with 0, so the caller
// may go on.
TEST_F(Mp4MuxTest, AudioNeedsAVideoTrackAndAnAacOrMpegEncoding)
{
    ASSERT_EQ(Audio(AdtsFrame(100, 8, 1)), 0);
    // Only the 32-byte ftyp and the 8-byte free box, both written at the start.
    EXPECT_EQ(m_capture.image.size(), 40u);
    ASSERT_EQ(Video(H264Unit(0x41, 100), 1), 0);  // no key frame yet
    EXPECT_EQ(m_capture.image.size(), 40u);
    ASSERT_EQ(Video(H264Unit(0x65, 100), 0), 0);
    ASSERT_EQ(Audio(Bytes(320, 0), 16), 0);  // PCM
    ASSERT_EQ(Video(Bytes(100, 1), 1, 1), 0); // another video encoding
    End();
    EXPECT_EQ(FindMp4Box(m_boxes, "moov/trak", 1), nullptr);
    EXPECT_EQ(SampleSizes(Content("stbl/stsz")).size(), 1u);
}

// Each step breaks one field and restores the one before it, so each refusal has a single cause.
// The frame is built by hand because the fixture's helpers give no access to these fields.
TEST_F(Mp4MuxTest, BadFramesAreRefusedWithoutOutput)
{
    Bytes data = H264Unit(0x65, 100);
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = data.data();
    frame.length = 100;
    frame.mediaType = 3;
    EXPECT_EQ(Mux_InputFrame(m_muxer, &frame), 3);
    frame.mediaType = 1;
    frame.length = 0;
    EXPECT_EQ(Mux_InputFrame(m_muxer, &frame), 3);
    frame.length = 100;
    frame.data = nullptr;
    EXPECT_EQ(Mux_InputFrame(m_muxer, &frame), 3);
    frame.data = data.data();
    // A structure size other than kMuxFrameSize is refused as well.
    frame.size = 75;
    EXPECT_EQ(Mux_InputFrame(m_muxer, &frame), 3);
    EXPECT_EQ(m_capture.image.size(), 40u);
}

TEST_F(Mp4MuxTest, MoovWithoutVideoHoldsOnlyTheMovieHeader)
{
    End();
    // The list is flat and counts nested boxes: ftyp, free, moov and the mvhd inside it.
    ASSERT_EQ(m_boxes.size(), 4u) << vtest::DumpMp4Boxes(m_boxes);
    EXPECT_EQ(m_boxes[2].path, "moov");
    EXPECT_EQ(m_boxes[2].size, 8u + 108u);
    // next_track_ID is still 1, as no track was made.
    EXPECT_EQ(GetU32BE(Content("moov/mvhd"), 96), 1u);
}

TEST_F(Mp4MuxTest, SyncSamplesAndHandler)
{
    for (int i = 0; i < 60; ++i) {
        bool key = i % 25 == 0;
        ASSERT_EQ(Video(H264Unit(key ? 0x65 : 0x41, 30), key ? 0 : 1), 0);
    }
    End();
    // stss numbers samples from 1, so key frames at i = 0, 25 and 50 are listed as 1, 26 and 51.
    EXPECT_EQ(Mp4TableEntries(Content("stbl/stss"), 4, 4), (std::vector<uint64_t>{1, 26, 51}));
    const vtest::Mp4Box* hdlr = FindMp4Box(m_boxes, "mdia/hdlr");
    ASSERT_NE(hdlr, nullptr);
    // 8 bytes of header, 24 of fixed fields and 13 of name.
    EXPECT_EQ(hdlr->size, 45u);
    Bytes content = Content("mdia/hdlr");
    EXPECT_EQ(std::string(content.begin() + 8, content.begin() + 12), "vide");
    // The length 13 takes in the literal's terminating zero, which the box stores too.
    EXPECT_EQ(std::string(content.begin() + 24, content.end()), std::string("VideoHandler", 13));
}

TEST_F(Mp4MuxTest, MpegAudioTakesItsFormatFromTheFrameHeader)
{
    ASSERT_EQ(Video(H264Unit(0x65, 100), 0), 0);
    // MPEG-2 layer III, 22050 Hz, mono.
    Bytes frame = {0xFF, 0xF3, 0x40, 0xC4};
    frame.resize(200, 0x11);
    // The 16000 Hz and two channels given here are wrong on purpose; the checks below expect the
    // header's values.
    ASSERT_EQ(Audio(frame, 31, 16000, 2), 0);
    End();
    EXPECT_EQ(GetU32BE(Content("mdia/mdhd", 1), 12), 22050u);
    // A layer III frame holds 576 samples in MPEG-2, against 1152 in MPEG-1.
    EXPECT_EQ(GetU32BE(Content("stbl/stts", 1), 12), 576u);
    Bytes mp4a = Content("stsd/mp4a");
    EXPECT_EQ(GetU16BE(mp4a, 16), 1u);
    EXPECT_EQ(Content("mp4a/esds")[17], 0x69);
}

// frameLength must be the length the header itself implies, because the muxer splits the payload
// by it. delta is the number of samples in one frame.
struct MpegAudioCase {
    const char* name;
    Bytes header;
    uint32_t frameLength, sampleRate, channels, delta;
    uint8_t objectType;
};

void PrintTo(const MpegAudioCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4MpegAudioTest : public Mp4MuxTest, public ::testing::WithParamInterface<MpegAudioCase> {};

TEST_P(Mp4MpegAudioTest, EveryMpegAudioFrameOfAPayloadIsOneSample)
{
    const MpegAudioCase& c = GetParam();
    ASSERT_EQ(Video(H264Unit(0x65, 100), 0), 0);
    const Bytes frame = MpegAudioFrame(c.header, c.frameLength);
    // Three whole frames and the start of a fourth in one payload.
    const Bytes payload = Concat({frame, frame, frame, Bytes(frame.begin(), frame.begin() + 20)});
    ASSERT_EQ(Audio(payload, 31, 16000, 1), 0);
    End();
    EXPECT_EQ(Mp4TableEntries(Content("stbl/stsz", 1), 8, 4), (std::vector<uint64_t>(3, c.frameLength)));
    const Bytes stts = Content("stbl/stts", 1);
    EXPECT_EQ(GetU32BE(stts, 8), 3u);
    EXPECT_EQ(GetU32BE(stts, 12), c.delta);
    EXPECT_EQ(GetU32BE(Content("mdia/mdhd", 1), 12), c.sampleRate);
    EXPECT_EQ(GetU16BE(Content("stsd/mp4a"), 16), c.channels);
    EXPECT_EQ(Content("mp4a/esds")[17], c.objectType);
    // The samples keep their frame headers.
    for (uint64_t offset : Mp4TableEntries(Content("stbl/stco", 1), 4, 4))
        EXPECT_EQ(Bytes(m_capture.image.begin() + static_cast<long>(offset),
                        m_capture.image.begin() + static_cast<long>(offset) + 4),
                  c.header);
}

// For layers II and III in MPEG-1 the length is 144 * bit rate / sample rate, rounded down: 144 *
// 128000 / 44100 gives 417. The padding bit, 0x92 instead of 0x90, adds one byte. Object type 0x6B
// stands for MPEG-1 audio and 0x69 for MPEG-2.
INSTANTIATE_TEST_SUITE_P(
    Headers, Mp4MpegAudioTest,
    ::testing::Values(
        MpegAudioCase{"mpeg1_layer2_48k_stereo", {0xFF, 0xFD, 0x84, 0x00}, 384, 48000, 2, 1152, 0x6B},
        MpegAudioCase{"mpeg1_layer3_44k1_mono", {0xFF, 0xFB, 0x90, 0xC0}, 417, 44100, 1, 1152, 0x6B},
        MpegAudioCase{"mpeg1_layer3_padded", {0xFF, 0xFB, 0x92, 0xC0}, 418, 44100, 1, 1152, 0x6B},
        MpegAudioCase{"mpeg1_layer1_32k", {0xFF, 0xFF, 0x48, 0x00}, 192, 32000, 2, 384, 0x6B},
        MpegAudioCase{"mpeg2_layer2_24k", {0xFF, 0xF5, 0x84, 0x00}, 384, 24000, 2, 1152, 0x69},
        MpegAudioCase{"mpeg2_layer3_22k05_mono", {0xFF, 0xF3, 0x40, 0xC4}, 104, 22050, 1, 576, 0x69}),
    [](const ::testing::TestParamInfo<MpegAudioCase>& info) { return std::string(info.param.name); });
