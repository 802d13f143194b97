/*
 * Drives the FLV muxer through its handle interface and checks the bytes it hands out, once as a
 * file and once as a stream. The fixture creates and starts a muxer whose output lands in a
 * capture: the records keep each write with its offset, and the image is the output as it stands
 * after those writes. Tests feed small hand-made H.264, PCM, AAC or MP3 payloads, parse the image
 * into tags and compare types, times and payload bytes. The first accepted frame brings out the
 * head, the metadata and, for video, the sequence header, so a test opens with a key frame or with
 * audio marked as audio only. Ending the muxer rewrites the head in the file form and adds nothing
 * in the stream form.
 */
#include "mux/flv/flv_muxer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "output_capture.h"
#include "support/container_readers.h"

namespace {

using vtest::AudioFrame;
using vtest::CapturedRecord;
using vtest::OutputCapture;
using vtest::FlvMetaNumber;
using vtest::FlvTag;
using vtest::ParseFlvTags;
using vtest::ReadBE;
using vtest::VideoFrame;
using Bytes = std::vector<uint8_t>;

// The low five bits of the first byte give the NAL unit type, here 7. The next three bytes, 4D 40
// 1E, are profile, compatibility and level, which the sequence header must repeat.
const Bytes kSps = {0x67, 0x4D, 0x40, 0x1E, 0xAA, 0xBB};
const Bytes kPps = {0x68, 0xEE, 0x3C, 0x80};

// Builds an Annex B access unit of SPS, PPS and a five-byte IDR slice, each behind a start code.
// With four-byte codes that is 3 × 4 + 6 + 4 + 5 = 27 bytes. Tests rely on this order and on the
// slice length of 5.
Bytes KeyUnit(bool threeByteCodes = false)
{
    const Bytes four = {0, 0, 0, 1};
    const Bytes three = {0, 0, 1};
    const Bytes& sc = threeByteCodes ? three : four;
    Bytes unit;
    for (const Bytes* part : {&kSps, &kPps}) {
        unit.insert(unit.end(), sc.begin(), sc.end());
        unit.insert(unit.end(), part->begin(), part->end());
    }
    unit.insert(unit.end(), sc.begin(), sc.end());
    unit.insert(unit.end(), {0x65, 0x88, 0x84, 0x00, 0x21});
    return unit;
}

// A non-IDR slice: 0x41 & 0x1F is type 1. It carries no parameter sets, so it cannot open a
// recording.
const Bytes kPUnit = {0, 0, 0, 1, 0x41, 0x9A, 0x02, 0x03};

// The parameter is the muxer type. Expectations that differ between the two forms branch on
// IsFile(), and the rest must hold for both.
class FlvMuxerTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        MuxParams params = capture.Params();
        muxer = Mux_Create(GetParam(), &params);
        ASSERT_NE(muxer, nullptr);
        ASSERT_EQ(Mux_Start(muxer, 0), MUX_OK);
        // Starting must write nothing, because the head depends on the first accepted frame.
        EXPECT_TRUE(capture.records.empty());
    }
    void TearDown() override { Mux_Destroy(muxer); }
    bool IsFile() const { return GetParam() == MUX_TYPE_FLV; }

    OutputCapture capture;
    MuxHandle muxer = nullptr;
};

TEST_P(FlvMuxerTest, HeadMetadataAndSequenceHeader)
{
    const Bytes key = KeyUnit();
    MuxFrame frame = VideoFrame(key, 0, 4, 30);
    ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
    ASSERT_EQ(capture.records.size(), 1u);
    const Bytes& out = capture.image;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{'F', 'L', 'V', 1}));
    // The flags byte has 1 for video and 4 for audio. The file starts with video alone and is
    // corrected at the end; the stream cannot be corrected, so it announces both, 4 + 1 = 5.
    EXPECT_EQ(out[4], IsFile() ? 1 : 5);
    // The header is 9 bytes long and is followed by a four-byte previous tag size of 0, so the
    // first tag starts at byte 13.
    EXPECT_EQ(ReadBE(out, 5, 4), 9u);
    EXPECT_EQ(ReadBE(out, 9, 4), 0u);

    std::vector<FlvTag> tags = ParseFlvTags(out);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].type, 18);
    EXPECT_EQ(tags[0].dataSize, 268u);
    // The metadata tag takes 11 header bytes, 268 of data and 4 for the trailing tag size, 283 in
    // all. The next tag's data follows another 11-byte header, at 13 + 283 + 11 = 307.
    EXPECT_EQ(tags[1].dataPos, 13u + 283u + 11u);
    EXPECT_EQ(FlvMetaNumber(out, "width"), 352.0);
    EXPECT_EQ(FlvMetaNumber(out, "height"), 288.0);
    EXPECT_EQ(FlvMetaNumber(out, "framerate"), 30.0);
    EXPECT_EQ(FlvMetaNumber(out, "videocodecid"), 7.0);
    EXPECT_EQ(FlvMetaNumber(out, "duration"), 0.0);
    EXPECT_EQ(FlvMetaNumber(out, "audiocodecid"), 0.0);

    // Sequence header: avcC with the SPS and PPS, NAL header bytes included.
    const FlvTag& seq = tags[1];
    EXPECT_EQ(seq.type, 9);
    // The 16 bytes around the parameter sets are 5 of video tag header, 6 of avcC up to the SPS
    // count, 2 of SPS length, 1 of PPS count and 2 of PPS length.
    EXPECT_EQ(seq.dataSize, 16u + kSps.size() + kPps.size());
    const size_t p = seq.dataPos;
    // 0x17 is key frame (1) and AVC (7); packet type 0 marks a sequence header, and three bytes of
    // composition time follow. Then come avcC version 1, the SPS's profile bytes, 0xFF for
    // four-byte NAL lengths and 0xE1 for one SPS.
    EXPECT_EQ(Bytes(out.begin() + p, out.begin() + p + 11),
              (Bytes{0x17, 0, 0, 0, 0, 1, 0x4D, 0x40, 0x1E, 0xFF, 0xE1}));
    EXPECT_EQ(ReadBE(out, p + 11, 2), kSps.size());
    EXPECT_EQ(Bytes(out.begin() + p + 13, out.begin() + p + 13 + kSps.size()), kSps);
    const size_t q = p + 13 + kSps.size();
    EXPECT_EQ(out[q], 1);
    EXPECT_EQ(ReadBE(out, q + 1, 2), kPps.size());
    EXPECT_EQ(Bytes(out.begin() + q + 3, out.begin() + q + 3 + kPps.size()), kPps);

    // The key frame: three length-prefixed NAL units.
    const FlvTag& video = tags[2];
    EXPECT_EQ(video.time, 0u);
    EXPECT_EQ(Bytes(out.begin() + video.dataPos, out.begin() + video.dataPos + 5), (Bytes{0x17, 1, 0, 0, 0}));
    EXPECT_EQ(ReadBE(out, video.dataPos + 5, 4), kSps.size());
    // 5 bytes of tag header, three four-byte lengths and the units of 6, 4 and 5 bytes make 32.
    EXPECT_EQ(video.dataSize, 5u + 3 * 4 + kSps.size() + kPps.size() + 5);
}

TEST_P(FlvMuxerTest, ThreeByteStartCodesBecomeUnits)
{
    const Bytes key = KeyUnit(true);
    MuxFrame frame = VideoFrame(key, 0, 2);
    ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
    std::vector<FlvTag> tags = ParseFlvTags(capture.image);
    ASSERT_EQ(tags.size(), 3u);
    const Bytes& out = capture.image;
    EXPECT_EQ(out[tags[1].dataPos + 10], 0xE1) << "SPS captured";
    // Walks the length prefixes behind the 5-byte tag header. A three-byte code grows to a
    // four-byte length, so the payload cannot be converted in place byte for byte; landing exactly
    // on the tag's end shows that nothing is left over.
    size_t pos = tags[2].dataPos + 5;
    const std::vector<size_t> lengths = {kSps.size(), kPps.size(), 5};
    for (size_t length : lengths) {
        EXPECT_EQ(ReadBE(out, pos, 4), length);
        pos += 4 + length;
    }
    EXPECT_EQ(pos, tags[2].dataPos + tags[2].dataSize);
}

TEST_P(FlvMuxerTest, TimeStampsAndAudioFlags)
{
    // Zero audio fields in a video step are unused. The expected flags are the first data byte:
    // for video 0x17 or 0x27, key or inter frame; for audio SoundFormat 3 in the high four bits,
    // then two bits of rate, one for 16-bit samples and one for stereo.
    struct Step {
        bool video;
        uint32_t sampleRate;
        uint32_t bits;
        uint32_t length;
        uint32_t gapTicks;
        uint32_t expectedTime;
        uint8_t expectedFlags;
    };
    // A gap of 7200 ticks at 90 kHz is 80 ms. The first audio frame holds 4400 / 2 = 2200 samples,
    // 100 ms at 22000 Hz, which puts the second at 180. Fractions are carried on and cut only in
    // the tag: 280 + 99.95 gives 379, and another 1.13 ms gives 381, not 380.
    const Step steps[] = {
        {true, 0, 0, 0, 0, 0, 0x17},
        {true, 0, 0, 0, 0, 40, 0x27},
        {true, 0, 0, 0, 0, 80, 0x27},
        // The first audio frame's gap says where audio starts: with the third picture.
        {false, 22000, 16, 4400, 7200, 80, 0x3A},
        {false, 22000, 16, 4400, 0, 180, 0x3A},
        // Audio keeps its own count, whatever the pictures in between.
        {true, 0, 0, 0, 0, 120, 0x27},
        {false, 11025, 16, 2205, 0, 280, 0x36},  // 11025 Hz is SoundRate 1
        // Every frame is timed at its own rate.
        {false, 44100, 16, 100, 0, 379, 0x3E},   // 280 ms + 1102 / 11025 s
        {false, 5512, 16, 100, 0, 381, 0x32},    // + 50 / 44100 s
        {false, 11000, 8, 100, 0, 390, 0x34},    // + 50 / 5512 s; 8-bit: no 16-bit flag, one byte per sample
        // Lost audio moves the next frame: + 100 / 11000 s + 100 ms.
        {false, 8000, 16, 100, 9000, 499, 0x32},  // any other rate is SoundRate 0
    };
    const Bytes key = KeyUnit();
    for (const Step& s : steps) {
        Bytes audio(s.length, 0x11);
        // Only the first step finds no records, so it alone sends the key unit. The table must
        // therefore begin with a video step.
        MuxFrame frame = s.video ? VideoFrame(capture.records.empty() ? key : kPUnit,
                                              capture.records.empty() ? 0 : 1, 4)
                                 : AudioFrame(audio, s.sampleRate, s.bits == 8 ? 7 : 16, s.bits);
        frame.gapBefore = s.gapTicks;
        ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
        std::vector<FlvTag> tags = ParseFlvTags(capture.image);
        const FlvTag& last = tags.back();
        EXPECT_EQ(last.type, s.video ? 9 : 8);
        EXPECT_EQ(last.time, s.expectedTime) << s.expectedTime;
        EXPECT_EQ(capture.image[last.dataPos], s.expectedFlags);
    }
}

// Frames that come too early are accepted with MUX_OK and dropped, so a caller can join a running
// source at any point. A key frame whose codec value is 1 instead of 4 does not open the output
// either.
TEST_P(FlvMuxerTest, NothingBeforeTheFirstKeyFrame)
{
    const Bytes audio(100, 1);
    MuxFrame p = VideoFrame(kPUnit, 1, 4);
    MuxFrame a = AudioFrame(audio, 11025);
    MuxFrame mpeg4 = VideoFrame(KeyUnit(), 0, 1);
    EXPECT_EQ(Mux_InputFrame(muxer, &p), MUX_OK);
    EXPECT_EQ(Mux_InputFrame(muxer, &a), MUX_OK);
    EXPECT_EQ(Mux_InputFrame(muxer, &mpeg4), MUX_OK);
    EXPECT_TRUE(capture.records.empty());
    EXPECT_EQ(Mux_End(muxer, 0), MUX_OK);
    EXPECT_TRUE(capture.records.empty()) << "no head to finish";
}

// Each case copies the valid frame afresh and spoils one field, so a refusal can only come from
// that field. Unlike frames that are merely dropped, these return an error, and they too leave no
// output.
TEST_P(FlvMuxerTest, BadDescriptorsAreRefused)
{
    const Bytes key = KeyUnit();
    MuxFrame frame = VideoFrame(key, 0, 4);
    MuxFrame bad = frame;
    bad.size = 75;
    EXPECT_EQ(Mux_InputFrame(muxer, &bad), MUX_BAD_ARGUMENT);
    bad = frame;
    bad.mediaType = 3;
    EXPECT_EQ(Mux_InputFrame(muxer, &bad), MUX_BAD_ARGUMENT);
    bad = frame;
    bad.length = 0;
    EXPECT_EQ(Mux_InputFrame(muxer, &bad), MUX_BAD_ARGUMENT);
    bad = frame;
    bad.data = nullptr;
    EXPECT_EQ(Mux_InputFrame(muxer, &bad), MUX_BAD_ARGUMENT);
    EXPECT_TRUE(capture.records.empty());
}

TEST_P(FlvMuxerTest, EndRewritesHeadAndMetadata)
{
    const Bytes key = KeyUnit();
    const Bytes audio(2205 * 2, 0);
    MuxFrame k = VideoFrame(key, 0, 4, 0);  // rate 0 is taken as 25
    MuxFrame p = VideoFrame(kPUnit, 1, 4);
    MuxFrame a = AudioFrame(audio, 11025);
    ASSERT_EQ(Mux_InputFrame(muxer, &k), MUX_OK);
    ASSERT_EQ(Mux_InputFrame(muxer, &a), MUX_OK);
    ASSERT_EQ(Mux_InputFrame(muxer, &p), MUX_OK);
    const size_t bodySize = capture.image.size();
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    const Bytes& out = capture.image;
    std::vector<FlvTag> tags = ParseFlvTags(out);
    // A stream gets no end of sequence and no rewritten metadata, so duration and file size keep
    // the zeros they were first written with.
    if (!IsFile()) {
        EXPECT_EQ(out.size(), bodySize);
        EXPECT_EQ(out[4], 5);
        EXPECT_EQ(FlvMetaNumber(out, "duration"), 0.0);
        EXPECT_EQ(FlvMetaNumber(out, "filesize"), 0.0);
        return;
    }
    // Three input frames give three records, the first of them also holding head, metadata and
    // sequence header. Ending adds the end-of-sequence tag and then the rewrite.
    ASSERT_EQ(capture.records.size(), 5u);
    EXPECT_EQ(capture.records.back().offset, 0u);
    // The rewrite covers the file header with its zero tag size and the whole metadata tag. It
    // must keep its first length of 296 bytes, or it would run into the sequence header behind it.
    EXPECT_EQ(capture.records.back().bytes.size(), 13u + 283u);
    EXPECT_EQ(out[4], 5);
    // As long as the longer medium: 2205 samples at 11025 Hz against two pictures.
    EXPECT_EQ(FlvMetaNumber(out, "duration"), 0.2);
    EXPECT_EQ(FlvMetaNumber(out, "framerate"), 25.0);
    EXPECT_EQ(FlvMetaNumber(out, "filesize"), static_cast<double>(out.size()));
    EXPECT_EQ(FlvMetaNumber(out, "audiosamplerate"), 11025.0);
    EXPECT_EQ(FlvMetaNumber(out, "audiosamplesize"), 16.0);
    EXPECT_EQ(FlvMetaNumber(out, "audiocodecid"), 3.0);
    const FlvTag& end = tags.back();
    EXPECT_EQ(end.type, 9);
    EXPECT_EQ(end.time, 80u);
    // Packet type 2 is AVC's end of sequence. It is stamped where the next picture would have
    // been: two pictures of 40 ms give 80.
    EXPECT_EQ(Bytes(out.begin() + end.dataPos, out.begin() + end.dataPos + 5), (Bytes{0x17, 2, 0, 0, 0}));
}

// Without audio the rewrite at the end must not add the audio flag to the file's head. The stream
// has promised both from the start.
TEST_P(FlvMuxerTest, VideoOnlyFileKeepsFlagOne)
{
    const Bytes key = KeyUnit();
    MuxFrame k = VideoFrame(key, 0, 4);
    ASSERT_EQ(Mux_InputFrame(muxer, &k), MUX_OK);
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    EXPECT_EQ(capture.image[4], IsFile() ? 1 : 5);
}

TEST_P(FlvMuxerTest, LongParameterSetIsNotKept)
{
    Bytes unit = {0, 0, 0, 1, 0x67};
    // 4 bytes of start code, the header byte and 255 of filling make an SPS of 256 bytes. The
    // filling has no zeros, so no start code can arise inside it.
    unit.resize(5 + 255, 0x42);
    unit.insert(unit.end(), {0, 0, 0, 1, 0x68, 0x01, 0, 0, 0, 1, 0x65, 0x01});
    MuxFrame k = VideoFrame(unit, 0, 4);
    ASSERT_EQ(Mux_InputFrame(muxer, &k), MUX_OK);
    std::vector<FlvTag> tags = ParseFlvTags(capture.image);
    ASSERT_EQ(tags.size(), 3u);
    // The SPS's two-byte length field is still counted in the 16; only its content is absent. The
    // 2 is the PPS, 68 01.
    EXPECT_EQ(tags[1].dataSize, 16u + 2u) << "only the PPS was kept";
}

TEST_P(FlvMuxerTest, FrameLargerThanWorkBufferAndLateTimes)
{
    Bytes big = KeyUnit();
    // The filling lengthens the last unit, the slice, and contains no start code, so the count of
    // units stays three.
    big.resize(3 * 1024 * 1024, 0x5A);
    MuxFrame k = VideoFrame(big, 0, 4, 1);
    ASSERT_EQ(Mux_InputFrame(muxer, &k), MUX_OK);
    std::vector<FlvTag> tags = ParseFlvTags(capture.image);
    ASSERT_EQ(tags.size(), 3u);
    // Four-byte start codes are exchanged for four-byte lengths, so the data is the 3 MiB input
    // plus the 5-byte tag header.
    EXPECT_EQ(tags[2].dataSize, 5u + 3 * 4 + big.size() - 3 * 4);

    // At 1 frame per second, frame 16778 lands past 2^24 ms.
    const MuxFrame p = VideoFrame(kPUnit, 1, 4);
    // These frames are given no rate of their own and still advance by 1000 ms each, the rate set
    // by the key frame.
    for (int i = 0; i < 16778; ++i)
        ASSERT_EQ(Mux_InputFrame(muxer, &p), MUX_OK);
    const CapturedRecord& last = capture.records.back();
    // The last record is a single tag. FLV stores the low 24 bits of the time first, in bytes 4 to
    // 6, and the high 8 bits after them in byte 7. 16778000 is 2^24 + 784, so byte 7 must be 1.
    const uint32_t time = ReadBE(last.bytes, 4, 3) | (static_cast<uint32_t>(last.bytes[7]) << 24);
    EXPECT_EQ(time, 16778000u);
    EXPECT_EQ(last.bytes[7], 1) << "the extended byte carries bit 24";
}

TEST_P(FlvMuxerTest, LostVideoMovesTheNextTagAndTheEnd)
{
    const Bytes key = KeyUnit();
    // 50 × 3600 ticks are 2000 ms at 90 kHz. The third picture moves from 80 to 2080 ms and those
    // after it follow at 40 ms steps.
    const uint32_t gaps[] = {0, 0, 50 * 3600, 0};  // 50 frames lost before the third
    for (int i = 0; i < 4; ++i) {
        MuxFrame frame = VideoFrame(i == 0 ? key : kPUnit, i == 0 ? 0 : 1, 4);
        frame.gapBefore = gaps[i];
        ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
    }
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    std::vector<FlvTag> tags = ParseFlvTags(capture.image);
    std::vector<uint32_t> times;
    // Skips the metadata and the sequence header, which are not pictures.
    for (size_t i = 2; i < tags.size(); ++i)
        times.push_back(tags[i].time);
    if (IsFile()) {
        EXPECT_EQ(times, (std::vector<uint32_t>{0, 40, 2080, 2120, 2160})) << "the end of sequence last";
        EXPECT_DOUBLE_EQ(FlvMetaNumber(capture.image, "duration"), 2.16);
    } else {
        EXPECT_EQ(times, (std::vector<uint32_t>{0, 40, 2080, 2120}));
    }
}

TEST_P(FlvMuxerTest, CompositionTimeOfReorderedPictures)
{
    const Bytes key = KeyUnit();
    const int32_t offsets[] = {7200, 18000, 0, -3600};  // ticks: 80, 200, 0 and -40 ms
    for (int i = 0; i < 4; ++i) {
        MuxFrame frame = VideoFrame(i == 0 ? key : kPUnit, i == 0 ? 0 : 1, 4);
        frame.compositionOffset = offsets[i];
        ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK);
    }
    std::vector<FlvTag> tags = ParseFlvTags(capture.image);
    ASSERT_EQ(tags.size(), 6u);
    // A negative offset is stored as 24-bit two's complement: 2^24 - 40 is 0xFFFFD8. The field
    // sits behind the flags byte and the packet type, hence dataPos + 2 below.
    const uint32_t expected[] = {80, 200, 0, 0xFFFFD8};  // SI24
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tags[2 + i].time, 40u * i) << "tags are stamped in decoding order";
        EXPECT_EQ(ReadBE(capture.image, tags[2 + i].dataPos + 2, 3), expected[i]) << i;
    }
}

TEST_P(FlvMuxerTest, AudioAfterReorderedPicturesStartsWithTheFirstShown)
{
    const Bytes key = KeyUnit();
    MuxFrame k = VideoFrame(key, 0, 4);
    k.compositionOffset = 7200;
    ASSERT_EQ(Mux_InputFrame(muxer, &k), MUX_OK);
    const Bytes pcm(2205 * 2, 0);
    MuxFrame a = AudioFrame(pcm, 11025);
    ASSERT_EQ(Mux_InputFrame(muxer, &a), MUX_OK);
    ASSERT_EQ(Mux_InputFrame(muxer, &a), MUX_OK);
    std::vector<FlvTag> tags = ParseFlvTags(capture.image);
    ASSERT_EQ(tags.size(), 5u);
    // The key frame is decoded at 0 but shown at 80 ms, so audio without a gap of its own starts
    // at 80 to stay beside the picture. 2205 samples at 11025 Hz last 200 ms, which puts the next
    // tag at 280.
    EXPECT_EQ(tags[3].time, 80u);
    EXPECT_EQ(tags[4].time, 280u);
}

TEST_P(FlvMuxerTest, AudioOnlyRecording)
{
    const Bytes pcm(2205 * 2, 0);
    MuxFrame a = AudioFrame(pcm, 11025);
    ASSERT_EQ(Mux_InputFrame(muxer, &a), MUX_OK);
    EXPECT_TRUE(capture.records.empty()) << "without the mark audio waits for video";
    // The mark lets audio open the recording. The unmarked frame before it was dropped and takes
    // no time, so the first written tag is at 0.
    a.flags = MUX_FRAME_AUDIO_ONLY;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Mux_InputFrame(muxer, &a), MUX_OK);
    const Bytes key = KeyUnit();
    MuxFrame k = VideoFrame(key, 0, 4);
    // What opens the recording settles its tracks: a key frame that comes later is accepted but
    // not written.
    ASSERT_EQ(Mux_InputFrame(muxer, &k), MUX_OK);
    const size_t bodySize = capture.image.size();
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    const Bytes& out = capture.image;
    // Both forms know from the first frame that there will be no video, so here even the stream's
    // head has the audio flag alone.
    EXPECT_EQ(out[4], 4) << "audio only";
    std::vector<FlvTag> tags = ParseFlvTags(out);
    ASSERT_EQ(tags.size(), 4u) << "metadata and three audio tags: no video, no end of sequence";
    EXPECT_EQ(tags[0].type, 18);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tags[1 + i].type, 8);
        EXPECT_EQ(tags[1 + i].time, 200u * i);
    }
    EXPECT_EQ(FlvMetaNumber(out, "videocodecid"), 0.0);
    EXPECT_EQ(FlvMetaNumber(out, "width"), 0.0);
    EXPECT_EQ(FlvMetaNumber(out, "audiocodecid"), 3.0) << "the head describes the audio that starts it";
    if (IsFile()) {
        EXPECT_DOUBLE_EQ(FlvMetaNumber(out, "duration"), 0.6);
        EXPECT_EQ(capture.records.back().offset, 0u);
    } else {
        EXPECT_EQ(out.size(), bodySize);
    }
}

INSTANTIATE_TEST_SUITE_P(FileAndStream, FlvMuxerTest, ::testing::Values(MUX_TYPE_FLV, MUX_TYPE_FLV_STREAM));

}  // namespace

namespace {

// One ADTS frame (MPEG-4, AAC LC, no CRC) with rawLength bytes of data.
Bytes AdtsFrame(uint32_t frequencyIndex, uint32_t channels, uint32_t rawLength, uint8_t fill)
{
    // The length counts the 7 header bytes and is a 13-bit field spread over three bytes: 2 bits,
    // 8 bits, 3 bits. For 20 raw bytes it is 27, giving 3 in the fifth byte and 0x7F in the sixth.
    // A total above 8191 would spill into the channel bits.
    const uint32_t length = 7 + rawLength;
    Bytes frame = {0xFF, 0xF1, static_cast<uint8_t>((1u << 6) | (frequencyIndex << 2) | (channels >> 2)),
                   static_cast<uint8_t>(((channels & 3) << 6) | (length >> 11)), static_cast<uint8_t>(length >> 3),
                   static_cast<uint8_t>(((length & 7) << 5) | 0x1F), 0xFC};
    frame.insert(frame.end(), rawLength, fill);
    return frame;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One MP3 frame: header bytes 1 to 3 name version, rate and bit rate; the
// length follows from them.
Bytes Mp3Frame(uint8_t b1, uint8_t b2, uint8_t b3, uint32_t length)
{
    // The caller's length must match what the header bytes imply, or the next frame would not be
    // found where it is expected. FB 90 means 128 kbit/s at 44100 Hz: 144 × 128000 / 44100, cut to
    // 417.
    Bytes frame = {0xFF, b1, b2, b3};
    frame.resize(length, 0x5A);
    return frame;
}

// Returns the audio tags in file order, AAC configs included. Their positions refer to the image
// passed in, so they must be used with that same image.
std::vector<FlvTag> AudioTags(const Bytes& image)
{
    std::vector<FlvTag> audio;
    for (const FlvTag& t : ParseFlvTags(image)) {
        if (t.type == 8)
            audio.push_back(t);
    }
    return audio;
}

}  // namespace

// AAC: the AudioSpecificConfig once, then each ADTS frame's raw data in a tag
// of its own, timed by 1024 samples a frame; a new config when it changes.
TEST_P(FlvMuxerTest, AacBecomesSequenceHeaderAndRawFrames)
{
    const Bytes key = KeyUnit();
    MuxFrame video = VideoFrame(key, 0, 4);
    ASSERT_EQ(Mux_InputFrame(muxer, &video), MUX_OK);
    // Two frames at 16000 Hz mono (index 8), then one, then one at 44100 Hz stereo (index 4).
    const Bytes first = Joined({AdtsFrame(8, 1, 20, 0x21), AdtsFrame(8, 1, 30, 0x22)});
    const Bytes second = AdtsFrame(8, 1, 10, 0x23);
    const Bytes third = AdtsFrame(4, 2, 12, 0x24);
    for (const Bytes* payload : {&first, &second, &third}) {
        // The description says 16000 Hz for all three payloads, also for the one whose ADTS header
        // says 44100. The config expected for it shows that the ADTS header decides.
        MuxFrame audio = vtest::AudioFrame(*payload, 16000, ENC_AAC);
        ASSERT_EQ(Mux_InputFrame(muxer, &audio), MUX_OK);
    }
    struct Expected {
        uint8_t packetType;
        uint32_t time;
        uint32_t dataSize;
        uint16_t configOrFirstByte;
    } expected[] = {
        {0, 0, 4, 0x1408},  // object type 2, index 8, one channel
        {1, 0, 22, 0x21},
        {1, 64, 32, 0x22},
        {1, 128, 12, 0x23},
        {0, 192, 4, 0x1210},  // index 4, two channels
        {1, 192, 14, 0x24},
    };
    const std::vector<FlvTag> tags = AudioTags(capture.image);
    ASSERT_EQ(tags.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < tags.size(); ++i) {
        SCOPED_TRACE(i);
        const uint8_t* data = capture.image.data() + tags[i].dataPos;
        // For AAC the flags are fixed at SoundFormat 10, 44 kHz, 16 bits and stereo, even for
        // 16000 Hz mono; the real values are in the config.
        EXPECT_EQ(data[0], 0xAF);
        EXPECT_EQ(data[1], expected[i].packetType);
        EXPECT_EQ(tags[i].time, expected[i].time);
        EXPECT_EQ(tags[i].dataSize, expected[i].dataSize);
        if (expected[i].packetType == 0)
            EXPECT_EQ(ReadBE(capture.image, tags[i].dataPos + 2, 2), expected[i].configOrFirstByte);
        else
            EXPECT_EQ(data[2], expected[i].configOrFirstByte);  // the raw data, without the ADTS header
    }
    Mux_End(muxer, 0);
    if (IsFile()) {
        EXPECT_EQ(FlvMetaNumber(capture.image, "audiocodecid"), 10);
        // The rewritten metadata has the rate of the last config, not of the first.
        EXPECT_EQ(FlvMetaNumber(capture.image, "audiosamplerate"), 44100);
    }
}

// FLV has no edit list: the priming's whole frames are left out, and the
// audio after them starts at the audio's start.
TEST_P(FlvMuxerTest, AacPrimingFramesAreLeftOut)
{
    const Bytes key = KeyUnit();
    MuxFrame video = VideoFrame(key, 0, 4);
    ASSERT_EQ(Mux_InputFrame(muxer, &video), MUX_OK);
    const Bytes payload = Joined({AdtsFrame(8, 1, 5, 0x31), AdtsFrame(8, 1, 5, 0x32), AdtsFrame(8, 1, 5, 0x33)});
    MuxFrame audio = vtest::AudioFrame(payload, 16000, ENC_AAC);
    // 1324 / 1024 leaves one whole frame to drop. The 300 samples that remain are less than a
    // frame, so the second frame is kept and starts at 0.
    audio.primingSamples = 1024 + 300;  // one whole frame and part of the next
    ASSERT_EQ(Mux_InputFrame(muxer, &audio), MUX_OK);
    const std::vector<FlvTag> tags = AudioTags(capture.image);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(capture.image[tags[1].dataPos + 2], 0x32);
    EXPECT_EQ(tags[1].time, 0u);
    EXPECT_EQ(tags[2].time, 64u);
}

// MP3 goes in frame by frame at FLV's rates; at other rates, 8000 Hz among
// them (its SoundFormat 14 is reserved), it is not taken.
TEST_P(FlvMuxerTest, Mp3AtFlvRatesOnly)
{
    const Bytes key = KeyUnit();
    MuxFrame video = VideoFrame(key, 0, 4);
    ASSERT_EQ(Mux_InputFrame(muxer, &video), MUX_OK);
    struct Case {
        Bytes payload;
        uint32_t tags;       // new audio tags
        uint8_t flags;       // of the first of them
        uint32_t firstTime;  // ms
    } cases[] = {
        // MPEG-1, 44100 Hz, 128 kbit/s, stereo: 417 bytes, 1152 samples; two frames.
        {Joined({Mp3Frame(0xFB, 0x90, 0x04, 417), Mp3Frame(0xFB, 0x90, 0x04, 417)}), 2, 0x2F, 0},
        // MPEG-1 at 48000 Hz has no FLV rate.
        {Mp3Frame(0xFB, 0x94, 0x04, 384), 0, 0, 0},
        // MPEG-2.5, 8000 Hz, 8 kbit/s, mono: 72 bytes, 576 samples.
        {Mp3Frame(0xE3, 0x18, 0xC4, 72), 0, 0, 0},
        // Layer II is not MP3.
        {Mp3Frame(0xFD, 0x90, 0x04, 417), 0, 0, 0},
    };
    // The image grows from case to case, so this marks where the current case's tags begin.
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(before);
        MuxFrame audio = vtest::AudioFrame(c.payload, 44100, ENC_MPEG_AUDIO);
        // A payload that FLV cannot hold still returns MUX_OK; only the unchanged tag count shows
        // that it was left out.
        ASSERT_EQ(Mux_InputFrame(muxer, &audio), MUX_OK);
        const std::vector<FlvTag> tags = AudioTags(capture.image);
        ASSERT_EQ(tags.size(), before + c.tags);
        if (c.tags > 0) {
            // 0x2F is SoundFormat 2 (MP3), rate 3 (44 kHz), 16 bits and stereo. MP3 has no packet
            // type byte, so the frame's 0xFF sync byte follows at once.
            EXPECT_EQ(capture.image[tags[before].dataPos], c.flags);
            EXPECT_EQ(tags[before].time, c.firstTime);
            EXPECT_EQ(capture.image[tags[before].dataPos + 1], 0xFF);  // the frame as it came, header included
        }
        before = tags.size();
    }
}
