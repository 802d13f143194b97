/*
 * Checks the ASF muxer's output byte by byte, in its file and its stream form. Frames go in
 * through Mux_InputFrame, an OutputCapture gathers the output as records and as one joined image,
 * and ReadLE and ReadAsfPacket pick fields out of it. The first key frame, or audio marked as
 * audio-only, brings out the header; packets of 2076 bytes follow, and in the file form Mux_End
 * adds an index and writes the header again. Expected times come from frame rate, sample count and
 * gaps.
 */
#include "mux/asf/asf_muxer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output_capture.h"
#include "support/container_readers.h"

namespace {

using vtest::AudioFrame;
using vtest::OutputCapture;
using vtest::AsfPacket;
using vtest::ReadAsfPacket;
using vtest::ReadLE;
using vtest::VideoFrame;
using Bytes = std::vector<uint8_t>;

// The file properties object is 104 bytes long, so the header extension starts at 30 + 104 = 134.
// Offsets added to an object's start below skip its 16-byte GUID and 8-byte size.
constexpr size_t kFilePropsAt = 30;
constexpr size_t kExtensionAt = 134;
constexpr size_t kPacketsAt = vtest::kAsfPacketsAt;

const Bytes kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// A four-byte start code and an IDR NAL header (0x65), then 0x33 to the end, so that payload can
// be told from zero padding. length must be at least 5 for the bytes set here.
Bytes H264Key(size_t length)
{
    Bytes b(length, 0x33);
    b[0] = 0;
    b[1] = 0;
    b[2] = 0;
    b[3] = 1;
    b[4] = 0x65;
    return b;
}

// Holds one muxer, whose type is the test parameter. Tests that need several make and destroy
// their own, with an OutputCapture for each.
class AsfMuxerTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        MuxParams params = capture.Params();
        muxer = Mux_Create(GetParam(), &params);
        ASSERT_NE(muxer, nullptr);
        ASSERT_EQ(Mux_Start(muxer, 0), MUX_OK);
        // Starting writes nothing: the header depends on the codec, which only arrives with a
        // frame.
        EXPECT_TRUE(capture.records.empty());
    }
    void TearDown() override { Mux_Destroy(muxer); }
    bool IsFile() const { return GetParam() == MUX_TYPE_ASF; }
    // A failed ASSERT leaves only this helper; the calling test goes on.
    void Input(const MuxFrame& frame) { ASSERT_EQ(Mux_InputFrame(muxer, &frame), MUX_OK); }

    OutputCapture capture;
    MuxHandle muxer = nullptr;
};

TEST_P(AsfMuxerTest, HeaderLayoutIsFixed)
{
    struct Case {
        uint32_t codec;
        Bytes payload;
        uint32_t codecPrivate;
        const char* fourcc;
    };
    // An MPEG-4 key frame: junk, VO and VOL headers (14 bytes), then the VOP.
    const Bytes mpeg4 = {0xAA, 0, 0, 1, 0x00, 0, 0, 1, 0x20, 0x08, 0xC8, 0x0D, 0x40, 0x00, 0, 0,
                         0,    1, 0xB6, 0x10, 0x20};
    const Case cases[] = {
        {4, H264Key(100), 0, "H264"},
        {2, H264Key(100), 0, "H264"},
        {3, Bytes(100, 0xFF), 0, "MJPG"},
        {1, mpeg4, 14, "M4S2"},
    };
    for (const Case& c : cases) {
        OutputCapture out;
        MuxParams params = out.Params();
        MuxHandle m = Mux_Create(GetParam(), &params);
        MuxFrame frame = VideoFrame(c.payload, 0, c.codec);
        ASSERT_EQ(Mux_InputFrame(m, &frame), MUX_OK);
        ASSERT_EQ(out.records.size(), 1u);
        const Bytes& b = out.records[0].bytes;
        EXPECT_EQ(out.records[0].offset, 0u);
        ASSERT_EQ(b.size(), kPacketsAt + 2076u);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), kHeaderGuid);
        EXPECT_EQ(ReadLE(b, 16, 8), 768u);
        EXPECT_EQ(ReadLE(b, 24, 4), 4u);
        EXPECT_EQ(ReadLE(b, kFilePropsAt + 16, 8), 104u);
        EXPECT_EQ(ReadLE(b, kFilePropsAt + 88, 4), IsFile() ? 2u : 3u);
        // Padding inside the extension makes up for the codec bytes in the video object, so the
        // header stays at 768: 134 + 389 + 129 + 116 without them, 134 + 375 + 143 + 116 with 14.
        const uint64_t extension = ReadLE(b, kExtensionAt + 16, 8);
        EXPECT_EQ(extension, 389u - c.codecPrivate);
        EXPECT_EQ(ReadLE(b, kExtensionAt + 42, 4), extension - 46);
        const size_t padding = kExtensionAt + 46 + 39 + 88;
        EXPECT_EQ(ReadLE(b, padding + 16, 8), 216u - c.codecPrivate);
        const size_t video = kExtensionAt + extension;
        EXPECT_EQ(ReadLE(b, video + 16, 8), 129u + c.codecPrivate);
        EXPECT_EQ(std::string(b.begin() + video + 78 + 27, b.begin() + video + 78 + 31), c.fourcc);
        EXPECT_EQ(ReadLE(b, video + 78, 4), 352u);
        const size_t audio = video + 129 + c.codecPrivate;
        EXPECT_EQ(ReadLE(b, audio + 16, 8), 116u);
        EXPECT_EQ(ReadLE(b, audio + 78, 2), 1u);      // PCM
        EXPECT_EQ(ReadLE(b, audio + 82, 4), 16000u);  // default format
        EXPECT_EQ(audio + 116, 768u);
        EXPECT_EQ(ReadLE(b, 768 + 16, 8), 50u);
        const AsfPacket p = ReadAsfPacket(b, kPacketsAt);
        EXPECT_EQ(p.stream, 0x81);
        EXPECT_EQ(p.object, 1);
        if (c.codec == 1) {
            // The junk byte at index 0 is left out: bytes 1 to 14 become the codec data, and the
            // VOP start code at index 15 leaves 21 - 15 = 6 bytes for the object.
            EXPECT_EQ(Bytes(b.begin() + video + 129, b.begin() + video + 143),
                      Bytes(mpeg4.begin() + 1, mpeg4.begin() + 15));
            EXPECT_EQ(p.objectSize, 6u) << "the frame starts at the picture start code";
            EXPECT_EQ(b[kPacketsAt + 28 + 3], 0xB6);
        }
        Mux_Destroy(m);
    }
}

TEST_P(AsfMuxerTest, KeyFrameSplitsIntoPaddedPackets)
{
    const Bytes key = H264Key(5000);
    Input(VideoFrame(key, 0, 4));
    const Bytes& b = capture.records[0].bytes;
    ASSERT_EQ(b.size(), kPacketsAt + 3 * 2076u);
    // A packet is 28 header bytes and 2048 of payload. 5000 bytes take 2048 + 2048 + 904, which
    // leaves 1144 to pad.
    const uint32_t offsets[] = {0, 2048, 4096};
    const uint32_t paddings[] = {0, 0, 1144};
    for (int i = 0; i < 3; ++i) {
        const size_t at = kPacketsAt + 2076u * i;
        const AsfPacket p = ReadAsfPacket(b, at);
        EXPECT_EQ(p.offset, offsets[i]);
        EXPECT_EQ(p.padding, paddings[i]);
        EXPECT_EQ(p.objectSize, 5000u);
        EXPECT_EQ(b[at + 28], key[offsets[i]]);
        EXPECT_EQ(b[at + 2075], i < 2 ? 0x33 : 0) << "payload then zero padding";
    }
}

TEST_P(AsfMuxerTest, SendTimesFollowTheFrameCount)
{
    struct Case {
        uint32_t rate;
        uint32_t frames;
        uint32_t lastTime;  // Send Time of the last frame
    };
    // The n-th frame carries (n - 1) frame durations.
    const Case cases[] = {
        {25, 4, 120},
        {30, 3601, 120000},  // (3601 - 1) × 1000 / 30: no per-frame truncation
        {0, 3, 80},          // rate 0 is taken as 25
    };
    for (const Case& c : cases) {
        OutputCapture out;
        MuxParams params = out.Params();
        MuxHandle m = Mux_Create(GetParam(), &params);
        const Bytes key = H264Key(100);
        std::vector<uint32_t> times;
        for (uint32_t i = 0; i < c.frames; ++i) {
            MuxFrame frame = VideoFrame(key, i == 0 ? 0 : 1, 4, c.rate);
            ASSERT_EQ(Mux_InputFrame(m, &frame), MUX_OK);
            const Bytes& b = out.records.back().bytes;
            // The 100 bytes fit one packet, which is the end of the record even when the header
            // comes before it.
            times.push_back(ReadAsfPacket(b, b.size() - 2076).sendTime);
        }
        EXPECT_EQ(times[0], 0u);
        EXPECT_EQ(times[1], 1000 / (c.rate ? c.rate : 25));
        // At 30 frames a second, adding a truncated 33 ms per frame would reach only 118800 at
        // frame 3601.
        EXPECT_EQ(times.back(), c.lastTime) << c.rate;
        Mux_Destroy(m);
    }
}

TEST_P(AsfMuxerTest, AudioBeforeAndAfterTheHeader)
{
    const Bytes pcm(3000, 0x10);
    Input(AudioFrame(pcm, 22050, 16, 16, 2));
    ASSERT_EQ(capture.records.size(), 1u);
    // Audio ahead of the first key frame yields an empty record, but its format is kept: the
    // header below holds 22050, not the default 16000.
    EXPECT_TRUE(capture.records[0].bytes.empty());
    Input(AudioFrame(pcm, 8000, 7, 8));  // no format tag: dropped, no record
    EXPECT_EQ(capture.records.size(), 1u);

    const Bytes key = H264Key(100);
    Input(VideoFrame(key, 0, 4));
    Input(VideoFrame(key, 1, 4));
    Input(VideoFrame(key, 1, 4));
    MuxFrame first = AudioFrame(pcm, 22050, 16, 16, 2);
    // Gaps count 90 kHz ticks, so 90 × 80 is 80 ms, the send time of the third picture when
    // pictures are 40 ms apart.
    first.gapBefore = 90 * 80;  // the audio starts with the third picture
    Input(first);
    const Bytes& header = capture.records[1].bytes;
    const size_t audio = 768 - 116;
    EXPECT_EQ(ReadLE(header, audio + 80, 2), 2u);
    EXPECT_EQ(ReadLE(header, audio + 82, 4), 22050u);
    EXPECT_EQ(ReadLE(header, audio + 86, 4), 44100u);
    const Bytes& b = capture.records.back().bytes;
    ASSERT_EQ(b.size(), 2 * 2076u);
    const AsfPacket p = ReadAsfPacket(b, 0);
    EXPECT_EQ(p.stream, 0x82);
    // Audio given before the header takes no object number, so counting starts here.
    EXPECT_EQ(p.object, 1);
    EXPECT_EQ(p.sendTime, 80u) << "where the first audio frame's gap puts it";
    EXPECT_EQ(ReadAsfPacket(b, 2076).offset, 2048u);
}

TEST_P(AsfMuxerTest, EndWritesIndexAndFinalHeader)
{
    const Bytes key = H264Key(3000);
    const Bytes small = H264Key(50);
    const Bytes pcm(640, 0);
    for (uint32_t i = 0; i < 60; ++i) {
        Input(VideoFrame(i % 25 == 0 ? key : small, i % 25 == 0 ? 0 : 1, 4));
        Input(AudioFrame(pcm, 16000));
    }
    const size_t bodySize = capture.image.size();
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    const Bytes& b = capture.image;
    const uint64_t packets = (bodySize - kPacketsAt) / 2076;
    EXPECT_EQ((bodySize - kPacketsAt) % 2076, 0u);
    if (!IsFile()) {
        // The stream form gets no index, and its header keeps 1 as file size and packet count.
        EXPECT_EQ(b.size(), bodySize);
        EXPECT_EQ(ReadLE(b, kFilePropsAt + 40, 8), 1u);
        EXPECT_EQ(ReadLE(b, kFilePropsAt + 56, 8), 1u);
        return;
    }
    // Key frames at frames 1, 26 and 51; entries at 0 s, 1 s and 2 s.
    const size_t index = bodySize;
    ASSERT_EQ(b.size(), index + 56 + 6 * 3u);
    EXPECT_EQ(ReadLE(b, index + 16, 8), 56u + 18u);
    EXPECT_EQ(ReadLE(b, index + 52, 4), 3u);
    // Each second holds a key frame of 2 packets (3000 bytes), then 24 small pictures and 25 audio
    // frames of one packet each. That is 51, so the key frames start at packets 0, 51 and 102.
    const uint32_t keyPackets[] = {0, 2 + 24 + 25, 2 * (2 + 24 + 25)};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(ReadLE(b, index + 56 + 6 * k, 4), keyPackets[k]) << k;
        // An entry is a 4-byte packet number and a 2-byte count of the key frame's packets.
        EXPECT_EQ(ReadLE(b, index + 60 + 6 * k, 2), 2u);
    }
    // The last record goes over the first 818 bytes, the 768 of the header and the 50 that open
    // the data object. Its file size counts the index too.
    EXPECT_EQ(capture.records.back().offset, 0u);
    EXPECT_EQ(capture.records.back().bytes.size(), 818u);
    EXPECT_EQ(ReadLE(b, kFilePropsAt + 40, 8), b.size());
    EXPECT_EQ(ReadLE(b, kFilePropsAt + 56, 8), packets);
    // 60 frames of 40 ms, in ASF's units of 100 ns, 10000 to the millisecond.
    EXPECT_EQ(ReadLE(b, kFilePropsAt + 64, 8), 60u * 40 * 10000);
    EXPECT_EQ(ReadLE(b, kFilePropsAt + 72, 8), 60u * 40 * 10000);
    EXPECT_EQ(ReadLE(b, 768 + 16, 8), 50 + 2076 * packets);
    EXPECT_EQ(ReadLE(b, 768 + 40, 8), packets);
}

TEST_P(AsfMuxerTest, NothingWithoutAKeyFrame)
{
    const Bytes p = H264Key(100);
    // The payload begins like an IDR picture, but the frame type 1 given with it decides, so no
    // header comes out.
    Input(VideoFrame(p, 1, 4));
    ASSERT_EQ(capture.records.size(), 1u);
    EXPECT_TRUE(capture.records[0].bytes.empty());
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    EXPECT_TRUE(capture.image.empty());
    MuxFrame bad = VideoFrame(p, 0, 4);
    bad.mediaType = 3;
    EXPECT_EQ(Mux_InputFrame(muxer, &bad), MUX_BAD_ARGUMENT);
}

TEST_P(AsfMuxerTest, FrameLargerThanWorkBuffer)
{
    // 3 MiB fill 1536 packets exactly, all expected in one record; the last starts at byte
    // 3143680.
    const Bytes big = H264Key(3 * 1024 * 1024);
    Input(VideoFrame(big, 0, 4));
    const uint32_t packets = (big.size() + 2047) / 2048;
    ASSERT_EQ(capture.records[0].bytes.size(), kPacketsAt + 2076u * packets);
    const AsfPacket last = ReadAsfPacket(capture.records[0].bytes, kPacketsAt + 2076u * (packets - 1));
    EXPECT_EQ(last.offset, 2048u * (packets - 1));
}

// Send and presentation time of every video or audio packet, in order.
std::vector<AsfPacket> Packets(const Bytes& image)
{
    std::vector<AsfPacket> packets;
    // Ends at the first place that does not begin with 0x82 or has no whole packet left, so an
    // index behind the packets is not read as one.
    for (size_t at = kPacketsAt; at + 2076 <= image.size() && image[at] == 0x82; at += 2076)
        packets.push_back(ReadAsfPacket(image, at));
    return packets;
}

TEST_P(AsfMuxerTest, LostVideoMovesTheNextFrameAndFillsTheIndex)
{
    const Bytes key = H264Key(100);
    const uint32_t gaps[] = {0, 0, 3 * 90000, 0};  // three seconds lost before the third frame
    for (int i = 0; i < 4; ++i) {
        MuxFrame frame = VideoFrame(key, i == 0 ? 0 : 1, 4);
        frame.gapBefore = gaps[i];
        Input(frame);
    }
    const size_t bodySize = capture.image.size();
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    std::vector<uint32_t> times;
    for (const AsfPacket& p : Packets(capture.image))
        times.push_back(p.sendTime);
    // The third frame moves from 80 to 80 + 3000 = 3080 and the fourth follows 40 ms later. With
    // its own 40 ms the recording lasts 3160.
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 40, 3080, 3120}));
    if (!IsFile())
        return;
    EXPECT_EQ(ReadLE(capture.image, kFilePropsAt + 64, 8), 3160u * 10000);
    // Seconds 0 to 3, the lost ones pointing at the key frame before them.
    EXPECT_EQ(ReadLE(capture.image, bodySize + 52, 4), 4u);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(ReadLE(capture.image, bodySize + 56 + 6 * k, 4), 0u) << k;
}

TEST_P(AsfMuxerTest, ReorderedPicturesArePresentedAfterTheirSendTime)
{
    const Bytes key = H264Key(100);
    const int32_t offsets[] = {7200, 18000, 3600};  // ticks: 80, 200 and 40 ms
    for (int i = 0; i < 3; ++i) {
        MuxFrame frame = VideoFrame(key, i == 0 ? 0 : 1, 4);
        frame.compositionOffset = offsets[i];
        Input(frame);
    }
    const Bytes pcm(640, 0);
    Input(AudioFrame(pcm, 16000));
    const std::vector<AsfPacket> packets = Packets(capture.image);
    ASSERT_EQ(packets.size(), 4u);
    const uint32_t send[] = {0, 40, 80, 80};
    // Send time plus offset, at 90 ticks per ms: 0 + 80, 40 + 200, 80 + 40. The first audio frame,
    // with no gap set here, starts at the latest picture's send time.
    const uint32_t shown[] = {80, 240, 120, 80};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[i].sendTime, send[i]) << i;
        EXPECT_EQ(packets[i].presentation, shown[i]) << i;
    }
}

TEST_P(AsfMuxerTest, AudioIsTimedByItsOwnSampleCount)
{
    const Bytes key = H264Key(100);
    const Bytes pcm(640, 0);  // 20 ms at 16000 Hz
    Input(VideoFrame(key, 0, 4));
    Input(AudioFrame(pcm, 16000));
    Input(AudioFrame(pcm, 16000));
    Input(VideoFrame(key, 1, 4));
    Input(AudioFrame(pcm, 16000));
    MuxFrame late = AudioFrame(pcm, 16000);
    late.gapBefore = 9000;  // 100 ms of audio lost
    Input(late);
    std::vector<uint32_t> audio;
    for (const AsfPacket& p : Packets(capture.image)) {
        if (p.stream == 0x82)
            audio.push_back(p.sendTime);
    }
    // Each frame moves the audio clock by 20 ms, whatever the pictures do. After three it stands
    // at 60, and the lost 100 ms put the last frame at 160.
    EXPECT_EQ(audio, (std::vector<uint32_t>{0, 20, 40, 160}));
}

TEST_P(AsfMuxerTest, AudioOnlyRecording)
{
    const Bytes pcm(3200, 0);  // 100 ms at 16000 Hz
    Input(AudioFrame(pcm, 16000));
    ASSERT_TRUE(capture.records.back().bytes.empty()) << "without the mark audio waits for video";
    MuxFrame a = AudioFrame(pcm, 16000);
    a.flags = MUX_FRAME_AUDIO_ONLY;
    // 3200 bytes take two packets, so 15 frames give the 30 counted below; the unmarked frame
    // before them adds none.
    for (int i = 0; i < 15; ++i)
        Input(a);
    Input(VideoFrame(H264Key(100), 0, 4));
    EXPECT_TRUE(capture.records.back().bytes.empty()) << "video after an audio-only start is ignored";
    const size_t bodySize = capture.image.size();
    ASSERT_EQ(Mux_End(muxer, 0), MUX_OK);
    const Bytes& b = capture.image;
    EXPECT_EQ(ReadLE(b, 16, 8), 768u);
    EXPECT_EQ(ReadLE(b, 24, 4), 3u) << "file properties, header extension, one stream";
    const uint64_t extension = ReadLE(b, kExtensionAt + 16, 8);
    EXPECT_EQ(extension, 518u);
    // Without the 88 bytes of video properties and the 129 of the video stream object, padding
    // grows from 216 to 433 and the header keeps its 768 bytes.
    const size_t padding = kExtensionAt + 46 + 39;
    EXPECT_EQ(ReadLE(b, padding + 16, 8), 433u) << "no extended video properties";
    const size_t audio = kExtensionAt + extension;
    EXPECT_EQ(ReadLE(b, audio + 16, 8), 116u);
    EXPECT_EQ(ReadLE(b, audio + 72, 2), 2u) << "stream number";
    EXPECT_EQ(audio + 116, 768u);
    const std::vector<AsfPacket> packets = Packets(b);
    ASSERT_EQ(packets.size(), 30u);
    EXPECT_EQ(packets[0].stream, 0x82);
    EXPECT_EQ(packets[2].sendTime, 100u);
    EXPECT_EQ(packets.back().sendTime, 1400u);
    if (!IsFile())
        return;
    EXPECT_EQ(ReadLE(b, kFilePropsAt + 64, 8), 1500u * 10000);
    EXPECT_EQ(ReadLE(b, kFilePropsAt + 56, 8), 30u);
    // Entries at 0 and 1 s, at the audio frames that start there.
    EXPECT_EQ(ReadLE(b, bodySize + 52, 4), 2u);
    EXPECT_EQ(ReadLE(b, bodySize + 56, 4), 0u);
    // The frame at 1000 ms is the eleventh, and the ten before it take two packets each.
    EXPECT_EQ(ReadLE(b, bodySize + 62, 4), 20u);
}

INSTANTIATE_TEST_SUITE_P(FileAndStream, AsfMuxerTest, ::testing::Values(MUX_TYPE_ASF, MUX_TYPE_ASF_STREAM));

}  // namespace
