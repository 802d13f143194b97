/*
 * Runs MPEG program streams, made by ffmpeg or assembled packet by packet, through the parser and
 * compares the captured frames with a separate account of the same bytes. For ffmpeg's streams
 * that account is ffprobe's list of packets and decoded frames; for the assembled ones it is the
 * pictures and audio chunks the test put in. Small builders wrap payloads into PES packets and
 * packs, and since a pack is read once the next one begins, many inputs close with an empty pack.
 * The harness does the feeding, except in the test of pack timing, which drives a parser handle
 * itself.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "parse/core/input_formats.h"
#include "parse/core/parser_api.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/ps_builder.h"
#include "support/readers.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

// Keeps the order of delivery, so an index into the result is the index within that one type and
// can be matched with ffprobe's per-stream lists. Frames of other types are dropped silently; a
// test that must rule them out has to count the full list.
std::vector<CapturedFrame> OfType(const std::vector<CapturedFrame>& frames, uint32_t type)
{
    std::vector<CapturedFrame> out;
    for (const CapturedFrame& f : frames) {
        if (f.info.type == type)
            out.push_back(f);
    }
    return out;
}

// Hands over the entire input as one block. Stream type 0 names no format, so the parser has to
// recognise the stream from its bytes; the test of pack timing creates its handle with type 7
// instead.
std::vector<CapturedFrame> ParseWhole(const Bytes& input)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), 0);
}

std::string SaveInput(const std::string& name, const Bytes& bytes)
{
    const std::string path = ScratchDir("ps_inputs") + "/" + name;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // compile only in functions that return void. The path is returned even after a failed write.
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
}

// ffprobe's reading of a source: its packets, decoded frames and streams.
struct ProbedMedia {
    std::vector<ProbedPacket> video;
    std::vector<ProbedPacket> audio;
    std::vector<ProbedFrame> frames;
    ProbeReport streams;
};

ProbedMedia ProbeMedia(const std::string& path)
{
    // The values fill ProbedMedia in the order of its fields. Video and audio packets have the
    // same type, so swapping these two calls would still compile and would compare each stream
    // with the other.
    return {ProbePackets(path, "video"), ProbePackets(path, "audio"), ProbeVideoFrames(path), ProbeOutput(path)};
}

// The rate the decoding times (else the presentation times) of ffprobe's
// video packets give.
uint32_t PacketRate(const std::vector<ProbedPacket>& packets)
{
    if (packets.size() < 2)
        return 0;
    // Decoding times are used only if both ends have one; a negative value counts as absent. A dts
    // at one end and a pts at the other would distort the span wherever the two differ, as they do
    // with B-frames.
    const bool decoding = packets.front().dts >= 0 && packets.back().dts >= 0;
    const double first = decoding ? packets.front().dts : packets.front().pts;
    const double last = decoding ? packets.back().dts : packets.back().pts;
    // N packets span N - 1 intervals: 25 packets from 1.00 s to 1.96 s give 24 / 0.96 = 25, and
    // adding 0.5 before the cast rounds to the nearest whole rate. A span that is zero or runs
    // backwards gives 0 and is not divided by.
    return last > first ? static_cast<uint32_t>((packets.size() - 1) / (last - first) + 0.5) : 0;
}

// Where the source stamps the packet; pictures it leaves unstamped get
// stamps of their own from their order, which the conversion suites check.
void ExpectTime(const FrameInfo& f, uint32_t flag, uint64_t ticks, double seconds)
{
    if ((f.timeFlags & flag) && seconds >= 0) {
        // One tick of the 90 kHz clock is about 1.11e-5 s, so a tolerance of 1e-5 s absorbs the
        // rounding of ffprobe's decimals but not a stamp that is one tick off.
        EXPECT_NEAR(static_cast<double>(ticks) / 90000, seconds, 1e-5);
    }
}

// Every video and audio frame against ffprobe's packets of the same input:
// count, key frames, sizes and time stamps; picture size against its decoded
// frames, frame rate against its packets' decoding times.
void ExpectSameAsFfprobe(const std::vector<CapturedFrame>& frames, const ProbedMedia& probe, uint32_t audioEncoding)
{
    // The ASSERT lines leave this helper only, and the calling test runs on after them. They have
    // to stand before the loops, which use the frame's index on ffprobe's lists.
    const std::vector<CapturedFrame> video = OfType(frames, FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), probe.video.size()) << probe.streams.raw;
    ASSERT_EQ(probe.frames.size(), probe.video.size());
    const uint32_t rate = PacketRate(probe.video);
    // Checks ffprobe's own figure first, so that the comparison in the loop cannot pass with a
    // rate of 0 on both sides.
    EXPECT_EQ(rate, 25u);
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE("video frame " + std::to_string(i));
        const FrameInfo& f = video[i].info;
        const ProbedPacket& p = probe.video[i];
        EXPECT_EQ(f.status, 0u);
        EXPECT_EQ(f.streamType, 7u);
        EXPECT_EQ(IsKeySubType(f.subType), p.key);
        EXPECT_EQ(f.payloadLength, p.size);
        ExpectTime(f, FRAME_HAS_PTS, FramePts(f), p.pts);
        ExpectTime(f, FRAME_HAS_DTS, FrameDts(f), p.dts);
        EXPECT_EQ(f.width, static_cast<uint32_t>(probe.frames[i].width));
        EXPECT_EQ(f.height, static_cast<uint32_t>(probe.frames[i].height));
        EXPECT_EQ(f.frameRate, rate);
    }
    const std::vector<CapturedFrame> audio = OfType(frames, FRAME_TYPE_AUDIO);
    const ProbedStream* stream = probe.streams.Find("audio");
    ASSERT_NE(stream, nullptr) << probe.streams.raw;
    ASSERT_EQ(audio.size(), probe.audio.size());
    for (size_t i = 0; i < audio.size(); ++i) {
        SCOPED_TRACE("audio frame " + std::to_string(i));
        const FrameInfo& f = audio[i].info;
        EXPECT_EQ(f.encoding, audioEncoding);
        EXPECT_EQ(f.sampleRate, static_cast<uint32_t>(stream->sampleRate));
        EXPECT_EQ(f.channels, static_cast<uint32_t>(stream->channels));
        EXPECT_EQ(f.payloadLength, probe.audio[i].size);
        // Audio frames are numbered from 1 on their own; the video frames between them use up no
        // numbers.
        EXPECT_EQ(f.sequence, i + 1);
        ExpectTime(f, FRAME_HAS_PTS, FramePts(f), probe.audio[i].pts);
    }
}

// The name goes into the test's name and into the saved file's name. It has to be unique and made
// of letters, digits and underscores, as GoogleTest demands of parameter names.
struct FfmpegCase {
    const char* name;
    FfmpegPsOptions options;
};

// GoogleTest finds this function through the argument's namespace and uses it to print the
// parameter; without it a failure would show the case as raw bytes.
void PrintTo(const FfmpegCase& c, std::ostream* os)
{
    *os << c.name;
}

// Sets these fields and leaves any others at their own defaults. The muxer also serves as the
// extension of the saved file.
FfmpegPsOptions Options(const std::string& muxer, const std::string& profile, int bframes, int sampleRate,
                        int channels, int width = 352, int height = 288)
{
    FfmpegPsOptions o;
    o.muxer = muxer;
    o.profile = profile;
    o.bframes = bframes;
    o.sampleRate = sampleRate;
    o.channels = channels;
    o.width = width;
    o.height = height;
    return o;
}

class FfmpegProgramStreams : public testing::TestWithParam<FfmpegCase> {};

// ffmpeg's program streams carry no stream map and fill fixed-size packets
// without regard to frames: the pictures and MPEG audio frames are cut out
// of the payloads by their own headers.
TEST_P(FfmpegProgramStreams, EveryFrameAsFfprobeReadsIt)
{
    const FfmpegCase& c = GetParam();
    const Bytes input = MakeFfmpegProgramStream(c.options);
    ASSERT_FALSE(input.empty()) << "ffmpeg did not make the program stream";
    EXPECT_EQ(ProbedStreamType(input), 7);
    const std::vector<CapturedFrame> frames = ExpectSameFramesForEverySchedule(input);
    ExpectSameAsFfprobe(frames, ProbeMedia(SaveInput(std::string(c.name) + "." + c.options.muxer, input)),
                        ENC_MPEG_AUDIO);
    const std::vector<CapturedFrame> video = OfType(frames, FRAME_TYPE_VIDEO);
    // Needed although the helper has compared the counts: its assertions do not stop this test,
    // and the next line reads the first element.
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(video[0].info.encoding, ENC_H264);
    size_t stampedWithDts = 0;
    for (const CapturedFrame& f : video)
        stampedWithDts += (f.info.timeFlags & FRAME_HAS_DTS) != 0;
    // Without B-frames the decoding and presentation times agree, and a PES header may then carry
    // the presentation time alone. Decoding stamps are therefore demanded only of the cases with
    // two and three B-frames.
    if (c.options.bframes > 0) {
        EXPECT_GT(stampedWithDts, 0u) << "reference frames before B-frames carry a decoding time stamp";
    }
}

// Between them the cases cover both muxers, both profiles, three audio rates, mono and stereo, and
// zero, two and three B-frames. The last one also leaves the default picture size for 720x576.
const FfmpegCase kFfmpegCases[] = {
    {"vob_main_mp2_48000_stereo", Options("vob", "main", 0, 48000, 2)},
    {"vob_high_bframes_mp2_44100_mono", Options("vob", "high", 3, 44100, 1)},
    {"dvd_main_bframes_mp2_32000_stereo", Options("dvd", "main", 2, 32000, 2, 720, 576)},
};

INSTANTIATE_TEST_SUITE_P(Muxers, FfmpegProgramStreams, testing::ValuesIn(kFfmpegCases),
                         [](const testing::TestParamInfo<FfmpegCase>& info) { return std::string(info.param.name); });

// Drops a leading access unit delimiter, NAL type 9. Its six bytes are a four-byte start code, the
// NAL header and one byte of content, so 00 00 00 01 09 F0 goes and the unit then begins with the
// next start code. Units that open with another type are copied whole, and the number of units
// stays the same.
std::vector<Bytes> WithoutDelimiters(const std::vector<Bytes>& units)
{
    std::vector<Bytes> out;
    for (const Bytes& u : units)
        out.emplace_back(u.begin() + (FirstNalType(u) == 9 ? 6 : 0), u.end());
    return out;
}

// The key flags come from the position and not from the bitstream: with a gop of 10, pictures 0,
// 10 and 20 are marked. That relies on the encoder placing key frames at exactly this interval.
// The gop is a divisor and must not be 0.
CameraStream H264Camera(int width, int height, int frames, int gop, double seconds)
{
    H264Options o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.gop = gop;
    CameraStream s;
    s.pictures = WithoutDelimiters(SplitAccessUnits(MakeH264(o)));
    for (size_t i = 0; i < s.pictures.size(); ++i)
        s.keys.push_back(i % static_cast<size_t>(gop) == 0);
    s.audio = MakeAudio("alaw", 8000, 1, seconds);
    return s;
}

// H.264 with G.711 as cameras write it: the map before every key frame, key
// frames over several PES packets of which only the first is stamped.
TEST(ProgramStreamParser, CameraH264WithG711)
{
    CameraStream camera = H264Camera(704, 576, 25, 10, 1.0);
    camera.maxPesPayload = 2000;
    ASSERT_EQ(camera.pictures.size(), 25u) << "ffmpeg did not make the H.264 input";
    // More than 4000 bytes at 2000 per packet makes at least three packets, so the frame has a
    // middle piece as well as a first and a last one.
    ASSERT_GT(camera.pictures[0].size(), 2 * camera.maxPesPayload) << "key frames must span several packets";
    // A-law takes one byte per sample, so one second at 8000 Hz is 8000 bytes. Spread over 25
    // pictures that makes the 320 bytes expected of each audio frame below.
    ASSERT_EQ(camera.audio.size(), 8000u);
    const Bytes input = MakeCameraProgramStream(camera);
    const std::vector<CapturedFrame> frames = ExpectSameFramesForEverySchedule(input);
    const std::vector<CapturedFrame> video = OfType(frames, FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), camera.pictures.size());
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameInfo& f = video[i].info;
        EXPECT_EQ(video[i].payload, camera.pictures[i]);
        EXPECT_EQ(f.subType, camera.keys[i] ? VIDEO_INTRA : VIDEO_PREDICTED);
        EXPECT_EQ(f.encoding, ENC_H264);
        EXPECT_EQ(f.width, 704u);
        EXPECT_EQ(f.height, 576u);
        EXPECT_EQ(f.frameRate, 25u);
        EXPECT_EQ(f.sequence, i + 1);
        EXPECT_EQ(f.timeFlags, FRAME_HAS_PTS);
        // At 25 pictures per second one picture lasts 3600 ticks of the 90 kHz clock, so picture
        // 10 is due at 90000 + 36000 = 126000. An audio chunk of 320 bytes lasts the same 40 ms,
        // which is why chunk i shares the stamp of picture i.
        EXPECT_EQ(FramePts(f), 90000 + 3600 * i);
    }
    const std::vector<CapturedFrame> audio = OfType(frames, FRAME_TYPE_AUDIO);
    ASSERT_EQ(audio.size(), 25u);
    for (size_t i = 0; i < audio.size(); ++i) {
        SCOPED_TRACE(i);
        const FrameInfo& f = audio[i].info;
        EXPECT_EQ(f.encoding, ENC_G711_ALAW);
        EXPECT_EQ(f.sampleRate, 8000u);
        EXPECT_EQ(f.channels, 1u);
        EXPECT_EQ(f.bitsPerSample, 16u);
        EXPECT_EQ(audio[i].payload, Bytes(camera.audio.begin() + 320 * static_cast<long>(i),
                                          camera.audio.begin() + 320 * static_cast<long>(i + 1)));
        EXPECT_EQ(FramePts(f), 90000 + 3600 * i);
    }
    // ffmpeg reads the video of such a stream as well (its audio it takes
    // for MPEG audio by the stream id).
    const std::string path = SaveInput("camera_h264_g711.ps", input);
    // The stream builder and the parser could agree on a wrong layout. Reading the same file with
    // ffprobe ties the count, key flags, sizes and rate to an independent reader.
    const std::vector<ProbedPacket> packets = ProbePackets(path, "video");
    ASSERT_EQ(packets.size(), video.size());
    for (size_t i = 0; i < video.size(); ++i) {
        EXPECT_EQ(IsKeySubType(video[i].info.subType), packets[i].key) << i;
        EXPECT_EQ(static_cast<int64_t>(video[i].info.payloadLength), packets[i].size) << i;
    }
    EXPECT_EQ(PacketRate(packets), 25u);
}

// The time stamps decide the rate of H.264 video over what its sequence
// parameter set states.
TEST(ProgramStreamParser, FrameRateFromVideoTimeStamps)
{
    CameraStream camera = H264Camera(176, 144, 8, 4, 0.1);
    ASSERT_EQ(camera.pictures.size(), 8u);
    camera.ticksPerPicture = 7500;  // 12 per second, while the stream says 25
    const std::vector<CapturedFrame> video = OfType(ParseWhole(MakeCameraProgramStream(camera)), FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), 8u);
    // The first picture is held to 12 as well, although its own stamp alone gives no interval.
    for (const CapturedFrame& f : video)
        EXPECT_EQ(f.info.frameRate, 12u);
}

// The pictures of an MPEG-4 Part 2 stream, each VOP with the headers that
// precede it (ffmpeg repeats them before every key frame).
std::vector<Bytes> Mpeg4Pictures(const Bytes& stream)
{
    // Holds the offset at which each picture starts. The first is 0, so picture 0 takes in
    // whatever precedes the first VOP. The end of the stream is added last, so n VOPs give n + 1
    // entries and n pictures; a stream without a VOP comes back in one piece.
    std::vector<size_t> cuts = {0};
    bool vopSeen = false;
    size_t headerAt = 0;
    bool header = false;
    for (size_t i = 0; i + 4 <= stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1)
            continue;
        const uint8_t code = stream[i + 3];
        // 0xB6 is the VOP start code. Cuts are made from the second VOP on, at the first header
        // seen since the previous VOP if there was one. With VOPs at 40 and 950 and headers at 900
        // and 920 the cut falls at 900, so both headers go with the later picture.
        if (code == 0xB6) {
            if (vopSeen)
                cuts.push_back(header ? headerAt : i);
            vopSeen = true;
            // Without this reset a VOP that has no headers would be cut at the offset of an older
            // one.
            header = false;
        } else if (vopSeen && !header && (code == 0xB0 || code == 0xB3 || code == 0xB5 || code <= 0x2F)) {
            // Further headers before the next VOP do not move headerAt. The codes that count are
            // those of the visual object sequence, the visual object, the group of VOPs, and the
            // video objects and their layers; another code, such as user data, does not start a
            // picture by itself.
            header = true;
            headerAt = i;
        }
    }
    cuts.push_back(stream.size());
    std::vector<Bytes> out;
    for (size_t k = 0; k + 1 < cuts.size(); ++k)
        out.emplace_back(stream.begin() + static_cast<long>(cuts[k]), stream.begin() + static_cast<long>(cuts[k + 1]));
    return out;
}

TEST(ProgramStreamParser, CameraMpeg4)
{
    CameraStream camera;
    // 0x10 is the MPEG-2 Systems stream type for MPEG-4 Part 2 video.
    camera.videoType = 0x10;
    camera.pictures = Mpeg4Pictures(MakeMpeg4(320, 240, 25, 20, 10));
    ASSERT_EQ(camera.pictures.size(), 20u) << "ffmpeg did not make the MPEG-4 input";
    // Must follow the interval of 10 passed to MakeMpeg4: of the 20 pictures, 0 and 10 are key
    // frames.
    for (size_t i = 0; i < camera.pictures.size(); ++i)
        camera.keys.push_back(i % 10 == 0);
    const std::vector<CapturedFrame> video =
        OfType(ExpectSameFramesForEverySchedule(MakeCameraProgramStream(camera)), FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), 20u);
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(video[i].payload, camera.pictures[i]);
        EXPECT_EQ(video[i].info.encoding, ENC_MPEG4);
        EXPECT_EQ(video[i].info.subType, camera.keys[i] ? VIDEO_INTRA : VIDEO_PREDICTED);
        EXPECT_EQ(video[i].info.width, 320u);
        EXPECT_EQ(video[i].info.height, 240u);
        EXPECT_EQ(video[i].info.frameRate, 25u);
    }
}

// Puts the packets behind one pack header that carries scr. Without packets the result is a bare
// header, which tests append to complete the pack before it. The packets go in unchanged, so
// damaged lengths reach the parser as they were built.
Bytes Pack(uint64_t scr, const std::vector<Bytes>& packets)
{
    Bytes pack = PackHeader(scr);
    for (const Bytes& p : packets)
        Append(&pack, p);
    return pack;
}

// Only the stream id makes this an audio packet, which is why VideoPes can pass its arguments
// straight on. The time stamp is in ticks of the 90 kHz clock.
Bytes AudioPes(uint8_t id, const Bytes& payload, int64_t pts = -1)
{
    PesFields s;
    s.streamId = id;
    s.payload = payload;
    s.pts = pts;
    return PesPacket(s);
}

Bytes VideoPes(uint8_t id, const Bytes& payload, int64_t pts = -1)
{
    return AudioPes(id, payload, pts);
}

// Takes frames until Parser_GetFrame returns something other than 0, which empties what is ready
// at that moment; the handle can be used further. The bytes are copied because f.payload is only a
// pointer, so tests should compare the copy and not the pointer left in the info.
std::vector<CapturedFrame> Pull(int32_t handle)
{
    std::vector<CapturedFrame> out;
    FrameInfo f;
    while (Parser_GetFrame(handle, &f) == 0) {
        CapturedFrame c;
        c.info = f;
        c.payload.assign(f.payload, f.payload + f.payloadLength);
        out.push_back(c);
    }
    return out;
}

TEST(ProgramStreamParser, APackIsTakenOnceTheNextOneBegins)
{
    const Bytes chunk(200, 0x55);
    const Bytes input = Concat({Pack(1, {AudioPes(0xC0, chunk)}), Pack(2, {AudioPes(0xC0, chunk)}),
                                Pack(3, {AudioPes(0xC0, chunk)})});
    const int32_t handle = Parser_CreateStreamOfType(7, 0x100000);
    ASSERT_NE(handle, 0);
    EXPECT_EQ(Parser_InputData(handle, input.data(), static_cast<uint32_t>(input.size())), 0);
    EXPECT_EQ(Pull(handle).size(), 2u) << "the last pack waits for the next pack start";
    // Ending the input does the work of a further pack start and releases the third pack.
    EXPECT_EQ(Parser_EndInput(handle), 0);
    const std::vector<CapturedFrame> last = Pull(handle);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].payload, chunk);
    // The three chunks are alike, so it is the sequence number that shows this to be the third
    // packet and not an earlier one delivered again.
    EXPECT_EQ(last[0].info.sequence, 3u);
    EXPECT_EQ(Parser_EndInput(handle), 0);
    EXPECT_TRUE(Pull(handle).empty()) << "a second end delivers nothing again";
    Parser_Destroy(handle);
}

// A padding packet is stepped over by its length, also when a block ends
// right after its start code, before the length: the next block's scan must
// begin at that start code again, or a pack start inside the padding would
// end the pack early and the packet after it would count.
TEST(ProgramStreamParser, PaddingWhoseLengthComesInTheNextBlock)
{
    const Bytes chunk(200, 0x55);
    // Inside the padding: a pack header and an audio packet of its own.
    Bytes body(8, 0xFF);
    Append(&body, PackHeader(9));
    Append(&body, AudioPes(0xC0, Bytes(10, 0x33)));
    // The 16-bit length counts the bytes after itself. Its high byte is written as 0, so the body
    // has to stay below 256 bytes or the cast would cut the length down.
    Bytes padding = {0x00, 0x00, 0x01, 0xBE, 0x00, static_cast<uint8_t>(body.size())};
    Append(&padding, body);
    const Bytes first = Pack(1, {AudioPes(0xC0, chunk), padding, AudioPes(0xC0, chunk)});
    const Bytes input = Concat({first, Pack(2, {AudioPes(0xC0, chunk)}), Pack(3, {AudioPes(0xC0, chunk)})});
    // Pack 1 ends with the padding and one audio packet. Taking off both sizes gives the offset of
    // the padding, and the 4 steps past 00 00 01 BE, so the first block stops just before the two
    // length bytes.
    const size_t split = first.size() - padding.size() - AudioPes(0xC0, chunk).size() + 4;
    const std::vector<CapturedFrame> whole = ParseWhole(input);
    // Two chunks come from pack 1 and one each from packs 2 and 3. The packet of 0x33 bytes inside
    // the padding must not add to them.
    ASSERT_EQ(OfType(whole, FRAME_TYPE_AUDIO).size(), 4u);
    const std::vector<CapturedFrame> blocks =
        FeedInBlocks(input, BlockSchedule::Sizes({split, input.size() - split}), 0);
    ASSERT_EQ(blocks.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i)
        EXPECT_EQ(FrameDifference(blocks[i], whole[i]), "") << i;
}

// Without a map every stream id 0xC0 to 0xDF is audio; audio whose coding
// cannot be told keeps the unknown encoding and the default format.
TEST(ProgramStreamParser, AudioWithoutAMap)
{
    // The ids are both ends of the range and one in between. A payload of 0x55 bytes contains no
    // 0xFF and therefore no sync word of MPEG audio or ADTS, which leaves its coding unknown.
    for (const uint8_t id : {0xC0, 0xC7, 0xDF}) {
        SCOPED_TRACE(static_cast<int>(id));
        const Bytes chunk(300, 0x55);
        const auto audio = OfType(ParseWhole(Concat({Pack(1, {AudioPes(id, chunk, 9000)}), Pack(2, {})})),
                                  FRAME_TYPE_AUDIO);
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(audio[0].info.encoding, 0xFFFFFFFFu);
        EXPECT_EQ(audio[0].info.sampleRate, 16000u);
        EXPECT_EQ(audio[0].info.channels, 1u);
        EXPECT_EQ(audio[0].payload, chunk);
        EXPECT_EQ(FramePts(audio[0].info), 9000u);
    }
}

// Describes what ffmpeg makes, how the stream is announced and which encoding must come out. A
// mapType of 0 or more is the stream type the map gives for streamId.
struct AudioCase {
    const char* name;
    const char* codec;  // ffmpeg encoder: "mp2" or "aac"
    int sampleRate;
    int channels;
    int mapType;        // -1: no stream map
    uint8_t streamId;
    uint32_t encoding;
};

Bytes AudioElementaryStream(const AudioCase& c)
{
    if (std::string(c.codec) == "aac")
        return MakeAdtsAac(c.sampleRate, c.channels, 0.5);
    std::ostringstream key, args;
    // The key names the rate and the channels because these are the parts of the arguments that
    // vary. Anything else made variable in the arguments needs a place in the key too.
    key << "mp2_" << c.sampleRate << "_" << c.channels;
    args << "-f lavfi -i sine=frequency=440:sample_rate=" << c.sampleRate << ":duration=0.5 -ac " << c.channels
         << " -c:a mp2 -f mp2";
    return FfmpegCached(key.str(), args.str(), "mp2");
}

// MPEG audio and AAC frames cross the packets; each frame is delivered whole
// with its own header's format (ffprobe's packets of the elementary stream
// are the frames), and a packet's time stamp goes to the first frame that
// begins in it.
TEST(ProgramStreamParser, AudioFramesAcrossPackets)
{
    const AudioCase cases[] = {
        {"MPEG audio 48 kHz stereo, no map", "mp2", 48000, 2, -1, 0xC0, ENC_MPEG_AUDIO},
        {"MPEG audio 24 kHz mono, map type 3", "mp2", 24000, 1, 0x03, 0xC2, ENC_MPEG_AUDIO},
        {"AAC 16 kHz mono, no map", "aac", 16000, 1, -1, 0xC0, ENC_AAC},
        {"AAC 48 kHz stereo, map type 0x0F", "aac", 48000, 2, 0x0F, 0xC1, ENC_AAC},
    };
    for (const AudioCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes es = AudioElementaryStream(c);
        ASSERT_FALSE(es.empty()) << "ffmpeg did not make the audio input";
        // The two cases of a codec save under the same file name, so the probe has to be done with
        // the file before the next case writes it.
        const std::vector<ProbedPacket> expected = ProbePackets(SaveInput(std::string(c.codec) + ".es", es), "audio");
        ASSERT_GT(expected.size(), 5u);
        const size_t packet = 700;
        std::vector<Bytes> packs;
        for (size_t pos = 0, k = 0; pos < es.size(); pos += packet, ++k) {
            const Bytes payload(es.begin() + static_cast<long>(pos),
                                es.begin() + static_cast<long>(std::min(es.size(), pos + packet)));
            std::vector<Bytes> packets;
            if (c.mapType >= 0 && k == 0)
                packets.push_back(StreamMapPacket({{static_cast<uint8_t>(c.mapType), c.streamId}}));
            // The stamps are 1000 plus the index of the packet, so a frame's stamp tells which
            // packet it was taken from.
            packets.push_back(AudioPes(c.streamId, payload, static_cast<int64_t>(1000 + k)));
            packs.push_back(Pack(k, packets));
        }
        const auto audio = OfType(ExpectSameFramesForEverySchedule(Concat(packs)), FRAME_TYPE_AUDIO);
        ASSERT_EQ(audio.size(), expected.size());
        size_t offset = 0;
        // No packet has this index, so the first frame is expected to carry a stamp.
        size_t lastPacket = SIZE_MAX;
        for (size_t i = 0; i < audio.size(); ++i) {
            SCOPED_TRACE(i);
            const FrameInfo& f = audio[i].info;
            EXPECT_EQ(f.encoding, c.encoding);
            EXPECT_EQ(f.sampleRate, static_cast<uint32_t>(c.sampleRate));
            EXPECT_EQ(f.channels, static_cast<uint32_t>(c.channels));
            // Asserted because the length is used next to slice es and to advance offset; a wrong
            // one would shift every later comparison or run past the end.
            ASSERT_EQ(static_cast<int64_t>(f.payloadLength), expected[i].size);
            EXPECT_EQ(audio[i].payload, Bytes(es.begin() + static_cast<long>(offset),
                                              es.begin() + static_cast<long>(offset + f.payloadLength)));
            // The packet that holds the frame's first byte stamps it, unless
            // an earlier frame began in that packet too.
            const size_t k = offset / packet;
            // With frames of 300 bytes, for example, those at 0, 300 and 600 begin in packet 0:
            // the first gets 1000 and the other two get no stamp, although the third runs on into
            // packet 1. The frame at 900 gets 1001.
            if (k != lastPacket) {
                EXPECT_EQ(f.timeFlags, FRAME_HAS_PTS);
                EXPECT_EQ(FramePts(f), 1000 + k);
            } else {
                EXPECT_EQ(f.timeFlags, 0u);
            }
            lastPacket = k;
            offset += f.payloadLength;
        }
        // The frames together make up the whole input, including the last one, which no further
        // frame header follows.
        EXPECT_EQ(offset, es.size());
    }
}

// Small pictures for tests that are about packets and not about content. The callers pass a gop
// equal to the number of frames, so unit 0, which holds the sequence header, is the only key
// frame.
std::vector<Bytes> SmallH264Units(int frames, int gop)
{
    H264Options o;
    o.width = 176;
    o.height = 144;
    o.frames = frames;
    o.gop = gop;
    return WithoutDelimiters(SplitAccessUnits(MakeH264(o)));
}

// Without a map every stream id 0xE0 to 0xEF is video, the encoding told by
// its first sequence header; 0xF0 and above are other streams.
TEST(ProgramStreamParser, VideoWithoutAMap)
{
    const std::vector<Bytes> units = SmallH264Units(2, 2);
    ASSERT_EQ(units.size(), 2u) << "ffmpeg did not make the H.264 input";
    // 0xF0 is the first id past the video range. It must give no video, so its turn ends before
    // the list is indexed.
    for (const uint8_t id : {0xE0, 0xE2, 0xEF, 0xF0}) {
        SCOPED_TRACE(static_cast<int>(id));
        const auto video = OfType(ParseWhole(Concat({Pack(1, {VideoPes(id, units[0], 9000)}),
                                                     Pack(2, {VideoPes(id, units[1], 12600)}), Pack(3, {})})),
                                  FRAME_TYPE_VIDEO);
        if (id == 0xF0) {
            EXPECT_TRUE(video.empty());
            continue;
        }
        ASSERT_EQ(video.size(), 2u);
        EXPECT_EQ(video[0].payload, units[0]);
        EXPECT_EQ(video[0].info.encoding, ENC_H264);
        EXPECT_EQ(video[0].info.subType, VIDEO_INTRA);
        EXPECT_EQ(video[1].payload, units[1]);
    }
}

TEST(ProgramStreamParser, VideoEdgeCases)
{
    const std::vector<Bytes> units = SmallH264Units(3, 3);
    ASSERT_EQ(units.size(), 3u) << "ffmpeg did not make the H.264 input";
    // Gives 0xE0 the stream type 0x1B, which is H.264, so the cases that use this map do not need
    // a sequence header to learn the coding.
    const Bytes map = StreamMapPacket({{0x1B, 0xE0}, {0x90, 0xC0}});
    const Bytes chunk(160, 0xD5);
    {
        SCOPED_TRACE("a video payload that would begin beyond its pack abandons the rest of the pack");
        // PES_header_data_length 250, more than the pack holds after it.
        const Bytes bad = {0, 0, 1, 0xE0, 0, 8, 0x80, 0, 250, 1, 2, 3};
        // The payload would begin 9 + 250 = 259 bytes after the start of the packet, beyond its 12
        // bytes and the small audio packet behind it. The audio of pack 1 is lost with the rest of
        // that pack, and only that of pack 2 remains.
        const auto frames = ParseWhole(Concat({Pack(1, {map, bad, AudioPes(0xC0, chunk)}),
                                               Pack(2, {AudioPes(0xC0, chunk)}), Pack(3, {})}));
        EXPECT_EQ(OfType(frames, FRAME_TYPE_AUDIO).size(), 1u);
        EXPECT_TRUE(OfType(frames, FRAME_TYPE_VIDEO).empty());
    }
    {
        SCOPED_TRACE("a packet stating more than its pack holds ends with the pack");
        PesFields big;
        big.payload = units[0];
        // 0xFFF0 is 65520 bytes. The payload has to be cut where the next pack starts, which
        // leaves exactly units[0].
        big.lengthField = 0xFFF0;
        const auto video =
            OfType(ParseWhole(Concat({Pack(1, {map, PesPacket(big)}), Pack(2, {})})), FRAME_TYPE_VIDEO);
        ASSERT_EQ(video.size(), 1u);
        EXPECT_EQ(video[0].payload, units[0]);
    }
    {
        SCOPED_TRACE("H.264 named by the map, first picture a P frame: no geometry for it yet");
        // The P frame goes first, before a sequence header has been read. The map is enough to
        // deliver it as video, but size and encoding stay 0 until the key frame brings its header.
        const auto video = OfType(ParseWhole(Concat({Pack(1, {map, VideoPes(0xE0, units[1], 1000)}),
                                                     Pack(2, {VideoPes(0xE0, units[0], 4600)}), Pack(3, {})})),
                                  FRAME_TYPE_VIDEO);
        ASSERT_EQ(video.size(), 2u);
        EXPECT_EQ(video[0].info.subType, VIDEO_PREDICTED);
        EXPECT_EQ(video[0].info.width, 0u);
        EXPECT_EQ(video[0].info.height, 0u);
        EXPECT_EQ(video[0].info.encoding, 0u);
        EXPECT_EQ(video[1].info.subType, VIDEO_INTRA);
        EXPECT_EQ(video[1].info.width, 176u);
    }
    {
        SCOPED_TRACE("no map and no sequence header in the first payload: that payload is lost");
        // Without the map the P frame in front has a different fate: nothing names its coding, so
        // it is dropped and reading starts with units[0].
        const auto video = OfType(ParseWhole(Concat({Pack(1, {VideoPes(0xE0, units[1])}),
                                                     Pack(2, {VideoPes(0xE0, units[0])}),
                                                     Pack(3, {VideoPes(0xE0, units[2])}), Pack(4, {})})),
                                  FRAME_TYPE_VIDEO);
        ASSERT_EQ(video.size(), 2u);
        EXPECT_EQ(video[0].payload, units[0]);
        EXPECT_EQ(video[0].info.encoding, ENC_H264);
    }
    {
        SCOPED_TRACE("only the first video stream met is read");
        // Both streams carry the same units, so it is the count that shows the second stream was
        // left out: two frames and not four.
        const auto video =
            OfType(ParseWhole(Concat({Pack(1, {VideoPes(0xE2, units[0]), VideoPes(0xE3, units[0])}),
                                      Pack(2, {VideoPes(0xE3, units[1]), VideoPes(0xE2, units[1])}), Pack(3, {})})),
                   FRAME_TYPE_VIDEO);
        ASSERT_EQ(video.size(), 2u);
        EXPECT_EQ(video[0].payload, units[0]);
        EXPECT_EQ(video[1].payload, units[1]);
    }
}

TEST(ProgramStreamParser, RecognisedAndListedAsConverted)
{
    // One audio packet between two pack headers is enough for the probe to answer 7; no video or
    // map is needed.
    const Bytes input = Concat({Pack(1, {AudioPes(0xC0, Bytes(200, 0x55))}), Pack(2, {})});
    EXPECT_EQ(ProbedStreamType(input), 7);
    ASSERT_NE(FormatOfStreamType(STREAM_PROGRAM), nullptr);
    EXPECT_TRUE(FormatOfStreamType(STREAM_PROGRAM)->converted);
}

}  // namespace
}  // namespace vtest
