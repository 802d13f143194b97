// Transport streams built packet by packet: gathering per PID, time stamps,
// audio formats, tables and the packets that yield nothing.
#include "parse/mpeg/transport_stream_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/frame_status.h"
#include "parse/core/parser_api.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/readers.h"
#include "support/ts_builder.h"

namespace vtest {
namespace {

constexpr uint32_t kTransport = 12;

std::vector<CapturedFrame> ParseWhole(const Bytes& input)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), kTransport);
}

std::vector<CapturedFrame> OfType(const std::vector<CapturedFrame>& frames, uint32_t type)
{
    std::vector<CapturedFrame> out;
    for (const CapturedFrame& f : frames) {
        if (f.info.type == type)
            out.push_back(f);
    }
    return out;
}

// The program tables of a stream with H.264 video and the given audio.
Bytes Tables(uint8_t audioType = 0x0F)
{
    return Concat({PatPacket({{1, kTestPmtPid}}), PmtPacket(kTestPmtPid, {{0x1B, kTestVideoPid, {}},
                                                                          {audioType, kTestAudioPid, {}}})});
}

// Access units of a real H.264 stream: 352 x 288 at 30 frames per second,
// a key frame every 5 frames.
std::vector<Bytes> H264Units(int frames = 10)
{
    H264Options o;
    o.rate = "30";
    o.frames = frames;
    std::vector<Bytes> units = SplitAccessUnits(MakeH264(o));
    EXPECT_EQ(units.size(), static_cast<size_t>(frames)) << "ffmpeg did not make the H.264 input";
    return units;
}

// The ADTS frames of a real AAC stream.
std::vector<Bytes> AdtsFrames(int sampleRate, int channels)
{
    const Bytes aac = MakeAdtsAac(sampleRate, channels, 1.0);
    std::vector<Bytes> frames;
    for (size_t pos = 0; pos + 7 <= aac.size();) {
        const size_t length = (aac[pos + 3] & 0x03u) << 11 | aac[pos + 4] << 3 | aac[pos + 5] >> 5;
        if (length < 7 || pos + length > aac.size())
            break;
        frames.emplace_back(aac.begin() + static_cast<long>(pos), aac.begin() + static_cast<long>(pos + length));
        pos += length;
    }
    EXPECT_FALSE(frames.empty()) << "ffmpeg did not make the AAC input";
    return frames;
}

void Add(std::vector<Bytes>* packets, const std::vector<Bytes>& more)
{
    packets->insert(packets->end(), more.begin(), more.end());
}

TEST(TransportStreamParser, EachPidGathersItsOwnFrames)
{
    const std::vector<Bytes> units = H264Units();
    const std::vector<Bytes> adts = AdtsFrames(48000, 2);
    ASSERT_GE(adts.size(), units.size());
    uint8_t videoCc = 0;
    uint8_t audioCc = 0;
    std::vector<Bytes> packets = {Tables()};
    for (size_t k = 0; k < units.size(); ++k) {
        std::vector<Bytes> video = PesPackets(kTestVideoPid, units[k], {0xE0, 3000 * int64_t(k), -1, false}, &videoCc);
        // An audio PES between the first and the second packet of every
        // picture, every other one of stated length.
        std::vector<Bytes> audio =
            PesPackets(kTestAudioPid, adts[k], {0xC0, 1920 * int64_t(k), -1, k % 2 == 0}, &audioCc);
        packets.push_back(video[0]);
        Add(&packets, audio);
        packets.insert(packets.end(), video.begin() + 1, video.end());
    }
    const std::vector<CapturedFrame> frames = ParseWhole(Concat(packets));
    const std::vector<CapturedFrame> video = OfType(frames, FRAME_TYPE_VIDEO);
    const std::vector<CapturedFrame> audio = OfType(frames, FRAME_TYPE_AUDIO);
    ASSERT_EQ(video.size(), units.size());
    ASSERT_EQ(audio.size(), units.size());
    for (size_t k = 0; k < units.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_EQ(video[k].payload, units[k]) << "audio bytes must not mix into a video frame";
        EXPECT_EQ(video[k].frame, units[k]);
        EXPECT_EQ(video[k].info.streamType, kTransport);
        EXPECT_EQ(video[k].info.sequence, k + 1);
        EXPECT_EQ(video[k].info.status, 0u);
        EXPECT_EQ(video[k].info.encoding, ENC_H264);
        EXPECT_EQ(video[k].info.fieldMode, 2u);
        EXPECT_EQ(IsKeySubType(video[k].info.subType), k % 5 == 0);
        EXPECT_EQ(video[k].info.width, 352u);
        EXPECT_EQ(video[k].info.height, 288u);
        EXPECT_EQ(video[k].info.frameRate, 30u);
        EXPECT_EQ(audio[k].payload, adts[k]);
        EXPECT_EQ(audio[k].info.sequence, k + 1);
        EXPECT_EQ(audio[k].info.encoding, ENC_AAC);
        EXPECT_EQ(audio[k].info.bitsPerSample, 16u);
    }
    // An audio PES of stated length is a frame as soon as it is complete,
    // before the video frame around it.
    EXPECT_EQ(frames[0].info.type, FRAME_TYPE_AUDIO);
    EXPECT_EQ(frames[1].info.type, FRAME_TYPE_VIDEO);
}

TEST(TransportStreamParser, FrameRateComesFromTheVideoDecodingTimes)
{
    const std::vector<Bytes> units = H264Units();
    // Presentation order of a stream with B-frames: I P B B P B B ...
    const int64_t order[10] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8};
    struct Case {
        const char* name;
        int64_t step;  // 90 kHz ticks per frame
        bool dts;
        bool stamped;
        uint32_t frameRate;
    };
    const Case cases[] = {
        {"presentation times 3600 apart", 3600, false, true, 25},
        {"presentation times 3003 apart", 3003, false, true, 29},
        // the out-of-order presentation times must not count
        {"decoding times 3600 apart, B-frame presentation order", 3600, true, true, 25},
        {"no time stamps: the rate the stream states", 0, false, false, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t videoCc = 0;
        uint8_t audioCc = 0;
        std::vector<Bytes> packets = {Tables()};
        for (size_t k = 0; k < units.size(); ++k) {
            PesOptions o{0xE0, -1, -1, false};
            if (c.stamped && c.dts) {
                o.pts = 90000 + c.step * (order[k] + 1);
                o.dts = 90000 + c.step * int64_t(k);
            } else if (c.stamped) {
                o.pts = 90000 + c.step * int64_t(k);
            }
            Add(&packets, PesPackets(kTestVideoPid, units[k], o, &videoCc));
            // Audio time stamps in between must not disturb the video rate.
            Add(&packets, PesPackets(kTestAudioPid, Bytes(50, 0x5A), {0xC0, 5 + 7 * int64_t(k), -1, true}, &audioCc));
        }
        const std::vector<CapturedFrame> video = OfType(ParseWhole(Concat(packets)), FRAME_TYPE_VIDEO);
        ASSERT_EQ(video.size(), units.size());
        for (size_t k = 0; k < video.size(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const FrameInfo& f = video[k].info;
            EXPECT_EQ(f.frameRate, c.frameRate);
            EXPECT_EQ(f.timeFlags, c.stamped ? (c.dts ? FRAME_HAS_PTS | FRAME_HAS_DTS : FRAME_HAS_PTS) : 0u);
            if (c.stamped) {
                EXPECT_EQ(FramePts(f), static_cast<uint64_t>(90000 + c.step * (c.dts ? order[k] + 1 : int64_t(k))));
                EXPECT_EQ(FrameDts(f), static_cast<uint64_t>(90000 + c.step * int64_t(k)));
            }
        }
    }
}

TEST(TransportStreamParser, EndInputDeliversTheFramesStillGathered)
{
    const std::vector<Bytes> units = H264Units(3);
    uint8_t videoCc = 0;
    uint8_t audioCc = 0;
    std::vector<Bytes> packets = {Tables()};
    Add(&packets, PesPackets(kTestAudioPid, Bytes(300, 0x21), {0xC0, 100, -1, false}, &audioCc));
    for (size_t k = 0; k < units.size(); ++k)
        Add(&packets, PesPackets(kTestVideoPid, units[k], {0xE0, 3600 * int64_t(k), -1, false}, &videoCc));
    const Bytes stream = Concat(packets);
    const int32_t h = Parser_CreateStreamOfType(kTransport, 0x100000);
    ASSERT_NE(h, 0);
    ASSERT_EQ(Parser_InputData(h, stream.data(), static_cast<uint32_t>(stream.size())), PARSER_OK);
    FrameInfo f;
    std::vector<uint32_t> lengths;
    while (Parser_GetFrame(h, &f) == PARSER_OK)
        lengths.push_back(f.payloadLength);
    // The first video frame is closed by the PES start after it; the last
    // packet waits for the sync byte of one more.
    EXPECT_EQ(lengths, (std::vector<uint32_t>{static_cast<uint32_t>(units[0].size())}));
    ASSERT_EQ(Parser_EndInput(h), PARSER_OK);
    std::vector<std::pair<uint32_t, Bytes>> last;
    while (Parser_GetFrame(h, &f) == PARSER_OK)
        last.push_back({f.type, Bytes(f.payload, f.payload + f.payloadLength)});
    // The last packet starts the third picture and so closes the second; then
    // the frames still open, in the order they began.
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].first, FRAME_TYPE_VIDEO);
    EXPECT_EQ(last[0].second, units[1]);
    EXPECT_EQ(last[1].first, FRAME_TYPE_AUDIO);
    EXPECT_EQ(last[1].second, Bytes(300, 0x21));
    EXPECT_EQ(last[2].first, FRAME_TYPE_VIDEO);
    EXPECT_EQ(last[2].second, units[2]);
    // Nothing is delivered twice.
    EXPECT_EQ(Parser_EndInput(h), PARSER_OK);
    EXPECT_EQ(Parser_GetFrame(h, &f), PARSER_EMPTY);
    Parser_Destroy(h);
}

// The NAL units of an access unit, each with its start code.
std::vector<Bytes> NalUnits(const Bytes& unit)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            starts.push_back(i > 0 && unit[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    starts.push_back(unit.size());
    std::vector<Bytes> nals;
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        nals.emplace_back(unit.begin() + static_cast<long>(starts[k]), unit.begin() + static_cast<long>(starts[k + 1]));
    return nals;
}

// One picture is one frame whether a PES holds a picture, a slice or a NAL
// unit, and whether every PES, the first of a picture or only some pictures
// carry a time stamp.
TEST(TransportStreamParser, PicturesAreAccessUnitsHoweverPesPacketsDivideThem)
{
    H264Options o;
    o.rate = "30";
    o.frames = 10;
    o.slices = 3;
    const std::vector<Bytes> units = SplitAccessUnits(MakeH264(o));
    ASSERT_EQ(units.size(), 10u) << "ffmpeg did not make the H.264 input";
    ASSERT_GE(NalUnits(units[1]).size(), 4u) << "a delimiter and three slices";
    enum class Split { Picture, NalUnit, Slice };
    enum class Stamps { Every, FirstOfPicture, EveryOtherPicture };
    struct Case {
        const char* name;
        Split split;
        Stamps stamps;
        bool bounded;
    };
    const Case cases[] = {
        {"one PES per picture", Split::Picture, Stamps::Every, false},
        {"one PES per NAL unit, each stamped", Split::NalUnit, Stamps::Every, false},
        {"one PES per NAL unit of stated length, the first of a picture stamped", Split::NalUnit,
         Stamps::FirstOfPicture, true},
        {"one PES per slice, headers with the first", Split::Slice, Stamps::FirstOfPicture, false},
        {"one PES per NAL unit, every other picture stamped", Split::NalUnit, Stamps::EveryOtherPicture, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t cc = 0;
        std::vector<Bytes> packets = {Tables()};
        for (size_t k = 0; k < units.size(); ++k) {
            std::vector<Bytes> pieces;
            if (c.split == Split::Picture) {
                pieces.push_back(units[k]);
            } else if (c.split == Split::NalUnit) {
                pieces = NalUnits(units[k]);
            } else {
                // Each slice closes a piece; the units before it go with it.
                Bytes piece;
                for (const Bytes& nal : NalUnits(units[k])) {
                    Append(&piece, nal);
                    if (FirstNalType(nal) == 1 || FirstNalType(nal) == 5) {
                        pieces.push_back(piece);
                        piece.clear();
                    }
                }
                if (!piece.empty())
                    Append(&pieces.back(), piece);
            }
            const bool pictureStamped = c.stamps != Stamps::EveryOtherPicture || k % 2 == 0;
            for (size_t n = 0; n < pieces.size(); ++n) {
                PesOptions pes{0xE0, -1, -1, c.bounded};
                if (pictureStamped && (n == 0 || c.stamps == Stamps::Every))
                    pes.pts = 90000 + 3000 * int64_t(k);
                Add(&packets, PesPackets(kTestVideoPid, pieces[n], pes, &cc));
            }
        }
        // Cut into blocks of any size, the stream gives the same pictures.
        const std::vector<CapturedFrame> video =
            OfType(ExpectSameFramesForEverySchedule(Concat(packets), kTransport), FRAME_TYPE_VIDEO);
        ASSERT_EQ(video.size(), units.size());
        for (size_t k = 0; k < video.size(); ++k) {
            SCOPED_TRACE("picture " + std::to_string(k));
            EXPECT_EQ(video[k].payload, units[k]);
            EXPECT_EQ(video[k].info.frameRate, 30u);
            // A picture without a stamp of its own is decoded and shown a
            // frame period after the one before it.
            const bool stamped = c.stamps != Stamps::EveryOtherPicture || k % 2 == 0;
            EXPECT_EQ(video[k].info.timeFlags, stamped ? FRAME_HAS_PTS : FRAME_HAS_PTS | FRAME_HAS_DTS);
            EXPECT_EQ(FramePts(video[k].info), 90000 + 3000 * k);
            EXPECT_EQ(FrameDts(video[k].info), 90000 + 3000 * k);
        }
    }
}

// Muxers that put several pictures into one PES packet stamp only the first:
// B-frames without stamps of their own are placed by their picture order
// counts, where ffmpeg's own reading of the stream puts them.
TEST(TransportStreamParser, UnstampedPicturesGetTheStampsOfTheirOrder)
{
    const Bytes source = FfmpegCached("ts_parser_bframes",
                                      "-f lavfi -i testsrc=size=160x120:rate=25 -frames:v 24 -pix_fmt yuv420p "
                                      "-c:v libx264 -g 12 -bf 3 -f mpegts",
                                      "ts");
    ASSERT_FALSE(source.empty()) << "ffmpeg did not make the input";
    std::vector<Bytes> units;
    for (const CapturedFrame& f : OfType(ParseWhole(source), FRAME_TYPE_VIDEO))
        units.push_back(f.payload);
    const std::vector<ProbedPacket> truth = ProbePackets(FfmpegCachedPath("ts_parser_bframes", "ts"), "video");
    ASSERT_EQ(truth.size(), 24u);
    ASSERT_EQ(units.size(), truth.size());
    const auto ticks = [](double seconds) { return static_cast<int64_t>(seconds * 90000 + 0.5); };
    bool reordered = false;
    uint8_t cc = 0;
    std::vector<Bytes> packets = {Tables()};
    for (size_t k = 0; k < units.size(); ++k) {
        ASSERT_GE(truth[k].dts, 0);
        reordered = reordered || truth[k].pts != truth[k].dts;
        PesOptions pes{0xE0, -1, -1, false};
        if (k % 5 == 0) {
            pes.pts = ticks(truth[k].pts);
            pes.dts = ticks(truth[k].dts);
        }
        Add(&packets, PesPackets(kTestVideoPid, units[k], pes, &cc));
    }
    ASSERT_TRUE(reordered) << "the input has no B-frames";
    const std::vector<CapturedFrame> video =
        OfType(ExpectSameFramesForEverySchedule(Concat(packets), kTransport), FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), units.size());
    for (size_t k = 0; k < video.size(); ++k) {
        SCOPED_TRACE("picture " + std::to_string(k));
        EXPECT_EQ(video[k].payload, units[k]);
        ASSERT_EQ(video[k].info.timeFlags & FRAME_HAS_PTS, FRAME_HAS_PTS);
        EXPECT_EQ(static_cast<int64_t>(FramePts(video[k].info)), ticks(truth[k].pts));
        EXPECT_EQ(static_cast<int64_t>(FrameDts(video[k].info)), ticks(truth[k].dts));
    }
}

// An MPEG audio frame header followed by filler.
Bytes MpegAudio(std::initializer_list<uint8_t> header, size_t total)
{
    Bytes frame(header);
    frame.resize(total, 0x33);
    return frame;
}

TEST(TransportStreamParser, AudioFramesCarryTheirOwnFormat)
{
    struct Case {
        const char* name;
        uint8_t streamType;
        Bytes payload;
        uint32_t encoding, sampleRate, channels;
    };
    const std::vector<Bytes> aac8000 = AdtsFrames(8000, 1);
    const std::vector<Bytes> aac48000 = AdtsFrames(48000, 2);
    ASSERT_FALSE(aac8000.empty());
    ASSERT_FALSE(aac48000.empty());
    const Case cases[] = {
        {"ADTS, 8 kHz mono", 0x0F, aac8000[0], ENC_AAC, 8000, 1},
        {"ADTS, 48 kHz stereo, two frames", 0x0F, Concat({aac48000[0], aac48000[1]}), ENC_AAC, 48000, 2},
        {"MPEG-1 layer II, 48 kHz", 0x03, MpegAudio({0xFF, 0xFD, 0x84, 0x00}, 384), ENC_MPEG_AUDIO, 48000, 2},
        {"MPEG-2 layer III, 22.05 kHz mono", 0x04, MpegAudio({0xFF, 0xF3, 0x40, 0xC4}, 104), ENC_MPEG_AUDIO, 22050,
         1},
        // what the header cannot tell keeps the usual camera format
        {"ADTS stream type without a header", 0x0F, Bytes(100, 0x12), ENC_AAC, 16000, 1},
        {"private stream type", 0x82, Bytes(100, 0x12), 0xFFFFFFFFu, 16000, 1},
        {"AC-3, 48 kHz 2/0 with LFE", 0x81, Concat({Bytes{0x0B, 0x77, 0, 0, 0x10, 0x40, 0x44, 0}, Bytes(504, 0x12)}),
         ENC_AC3, 48000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t cc = 0;
        std::vector<Bytes> packets = {Tables(c.streamType)};
        Add(&packets, PesPackets(kTestAudioPid, c.payload, {0xC0, 900, -1, true}, &cc));
        const std::vector<CapturedFrame> frames = ParseWhole(Concat(packets));
        ASSERT_EQ(frames.size(), 1u);
        const FrameInfo& f = frames[0].info;
        EXPECT_EQ(f.type, FRAME_TYPE_AUDIO);
        EXPECT_EQ(f.encoding, c.encoding);
        EXPECT_EQ(f.sampleRate, c.sampleRate);
        EXPECT_EQ(f.channels, c.channels);
        EXPECT_EQ(f.bitsPerSample, 16u);
        EXPECT_EQ(frames[0].payload, c.payload);
        EXPECT_EQ(FramePts(f), 900u);
    }
}

// A packet with adaptation_field_control 2: only an adaptation field.
Bytes AdaptationOnly(uint16_t pid)
{
    Bytes p = TsPacketOf(pid, true, 0, {});
    p[3] = static_cast<uint8_t>(0x20 | (p[3] & 0x0F));
    return p;
}

TEST(TransportStreamParser, PacketsThatYieldNothing)
{
    const Bytes frame(400, 0x44);
    uint8_t cc = 0;
    const Bytes audioPes = Concat(PesPackets(kTestAudioPid, frame, {0xC0, 900, -1, true}, &cc));
    struct Case {
        const char* name;
        Bytes stream;
    };
    Bytes broken = audioPes;
    broken.resize(100);  // cut: no sync byte 188 bytes after its start
    const Case cases[] = {
        {"media before the first program map", Concat({PatPacket({{1, kTestPmtPid}}), audioPes})},
        {"only an adaptation field", Concat({Tables(), AdaptationOnly(kTestAudioPid)})},
        {"a PID the map does not name", Concat({Tables(), Concat(PesPackets(0x333, frame, {0xC0, 0, -1, true}, &cc))})},
        {"a stream type that is not read", Concat({Tables(0x06), audioPes})},
        {"a broken packet", Concat({Tables(), broken, Bytes(37, 0x11)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ParseWhole(c.stream).empty());
    }
    // A broken packet is passed over up to the next sync byte and the
    // packets after it are read.
    const std::vector<CapturedFrame> frames = ParseWhole(Concat({Tables(), broken, Bytes(37, 0x11), audioPes}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, frame);
}

TEST(TransportStreamParser, TablesAreReadFromThePacketThatStartsThem)
{
    uint8_t cc = 0;
    const Bytes frame(100, 0x44);
    // A packet that continues a section on the map's PID, whose first byte
    // happens to be the map's table_id.
    Bytes continuation = TsPacketOf(kTestPmtPid, false, 1, Bytes(184, 0x02));
    const Bytes withContinuation =
        Concat({Tables(), continuation, Concat(PesPackets(kTestAudioPid, frame, {0xC0, 0, -1, true}, &cc))});
    EXPECT_EQ(ParseWhole(withContinuation).size(), 1u);
    // A new map replaces the old one: the audio PID it leaves out is dropped.
    const Bytes replaced = Concat({Tables(), PmtPacket(kTestPmtPid, {{0x1B, kTestVideoPid, {}}}),
                                   Concat(PesPackets(kTestAudioPid, frame, {0xC0, 0, -1, true}, &cc))});
    EXPECT_TRUE(ParseWhole(replaced).empty());
}

// Two programs whose maps come in either order and repeat: the first program
// of the association table is read unless another is chosen, and both are
// listed with their streams.
TEST(TransportStreamParser, OneProgramIsReadWhateverTheOrderOfTheMaps)
{
    constexpr uint16_t kSecondPmtPid = 0x1001;
    constexpr uint16_t kSecondAudioPid = 0x201;
    const Bytes pat = PatPacket({{0, 0x10}, {1, kTestPmtPid}, {2, kSecondPmtPid}});
    const Bytes first = PmtPacket(kTestPmtPid, {{0x1B, kTestVideoPid, {}}, {0x0F, kTestAudioPid, {}}}, 2, 1);
    const Bytes second = PmtPacket(kSecondPmtPid, {{0x81, kSecondAudioPid, {}}}, 2, 2);
    uint8_t cc = 0;
    const Bytes firstAudio = Concat(PesPackets(kTestAudioPid, Bytes(120, 0x11), {0xC0, 0, -1, true}, &cc));
    const Bytes secondAudio = Concat(PesPackets(kSecondAudioPid, Bytes(90, 0x22), {0xC0, 0, -1, true}, &cc));
    const Bytes stream = Concat({pat, second, first, firstAudio, second, secondAudio, first, firstAudio, second,
                                 secondAudio});
    struct Case {
        const char* name;
        uint32_t choice;
        size_t frames;
        uint8_t fill;
    };
    const Case cases[] = {
        {"the first program by default", kFirstProgram, 2, 0x11},
        {"program 1 chosen", 1, 2, 0x11},
        {"program 2 chosen", 2, 2, 0x22},
        {"a program the table does not have", 7, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t h = Parser_CreateStreamOfType(kTransport, 0x100000);
        ASSERT_NE(h, 0);
        ASSERT_EQ(Parser_SelectProgram(h, c.choice), PARSER_OK);
        // Frame bytes are valid until the next input call.
        FrameInfo f;
        std::vector<Bytes> payloads;
        ASSERT_EQ(Parser_InputData(h, stream.data(), static_cast<uint32_t>(stream.size())), PARSER_OK);
        while (Parser_GetFrame(h, &f) == PARSER_OK)
            payloads.emplace_back(f.payload, f.payload + f.payloadLength);
        ASSERT_EQ(Parser_EndInput(h), PARSER_OK);
        while (Parser_GetFrame(h, &f) == PARSER_OK)
            payloads.emplace_back(f.payload, f.payload + f.payloadLength);
        ASSERT_EQ(payloads.size(), c.frames);
        for (const Bytes& p : payloads)
            EXPECT_EQ(p, Bytes(p.size(), c.fill));
        // The chosen program's map declares what it carries.
        ParserStreamLayout layout{};
        ASSERT_EQ(Parser_GetStreamLayout(h, &layout), PARSER_OK);
        EXPECT_EQ(layout.declared, c.frames > 0 ? 1u : 0u);
        EXPECT_EQ(layout.video, c.choice <= 1 ? 1u : 0u);
        EXPECT_EQ(layout.audio, c.frames > 0 ? 1u : 0u);
        ParserProgram programs[4];
        uint32_t count = 0;
        ASSERT_EQ(Parser_GetPrograms(h, programs, 4, &count), PARSER_OK);
        ASSERT_EQ(count, 2u) << "the network PID is no program";
        EXPECT_EQ(programs[0].programNumber, 1u);
        EXPECT_EQ(programs[0].mapPid, kTestPmtPid);
        EXPECT_EQ(programs[0].selected, c.choice <= 1 ? 1u : 0u);
        ASSERT_EQ(programs[0].streamCount, 2u);
        EXPECT_EQ(programs[0].streams[0].pid, kTestVideoPid);
        EXPECT_EQ(programs[0].streams[0].streamType, 0x1B);
        EXPECT_EQ(programs[1].programNumber, 2u);
        EXPECT_EQ(programs[1].selected, c.choice == 2 ? 1u : 0u);
        ASSERT_EQ(programs[1].streamCount, 1u);
        EXPECT_EQ(programs[1].streams[0].streamType, 0x81);
        Parser_Destroy(h);
    }
}

TEST(TransportStreamParser, APesOfStatedLengthEndsItsFrame)
{
    uint8_t cc = 0;
    const Bytes frame(500, 0x44);
    std::vector<Bytes> packets = {Tables()};
    Add(&packets, PesPackets(kTestAudioPid, frame, {0xC0, 0, -1, true}, &cc));
    // Payload that no PES start opens is not gathered.
    packets.push_back(TsPacketOf(kTestAudioPid, false, cc++, Bytes(184, 0x55)));
    const std::vector<CapturedFrame> frames = ParseWhole(Concat(packets));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, frame);
}

TEST(TransportStreamParser, AnUnreadablePesStartClosesTheFrameBeforeIt)
{
    uint8_t cc = 0;
    const Bytes first(300, 0x44);
    std::vector<Bytes> packets = {Tables()};
    Add(&packets, PesPackets(kTestAudioPid, first, {0xC0, 0, -1, false}, &cc));
    Bytes bad = TsPacketOf(kTestAudioPid, true, cc++, Bytes(184, 0x66));  // no 00 00 01
    packets.push_back(bad);
    packets.push_back(TsPacketOf(kTestAudioPid, false, cc++, Bytes(184, 0x77)));
    const std::vector<CapturedFrame> frames = ParseWhole(Concat(packets));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, first);
}

TEST(TransportStreamParser, SameFramesForEveryBlockSchedule)
{
    const std::vector<Bytes> units = H264Units();
    const std::vector<Bytes> adts = AdtsFrames(16000, 1);
    ASSERT_GE(adts.size(), units.size());
    uint8_t videoCc = 0;
    uint8_t audioCc = 0;
    std::vector<Bytes> packets = {Tables()};
    for (size_t k = 0; k < units.size(); ++k) {
        Add(&packets, PesPackets(kTestVideoPid, units[k], {0xE0, 3600 * int64_t(k + 1), 3600 * int64_t(k), false},
                                 &videoCc));
        Add(&packets, PesPackets(kTestAudioPid, adts[k], {0xC0, 1024 * int64_t(k), -1, k % 3 == 0}, &audioCc));
    }
    const Bytes stream = Concat(packets);
    const std::vector<CapturedFrame> frames = ExpectSameFramesForEverySchedule(stream, kTransport);
    EXPECT_EQ(frames.size(), 2 * units.size());
    // Recognised behind other data holding stray sync bytes, with the same frames.
    const Bytes garbage = {0x47, 0x47, 0x00, 0x47, 0x12, 0x47};
    const std::vector<CapturedFrame> probed = ExpectSameFramesForEverySchedule(Concat({garbage, stream}), 0);
    ASSERT_EQ(probed.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(FrameDifference(frames[k], probed[k]), "") << "frame " << k;
}

}  // namespace
}  // namespace vtest

namespace vtest {
namespace {

// The program map names every stream, also one whose frames are not read,
// each once however often the table comes.
TEST(TransportStreamStreams, TheProgramMapNamesEveryStream)
{
    const Bytes pmt = PmtPacket(kTestPmtPid, {{0x24, kTestVideoPid, {}}, {0x0F, kTestAudioPid, {}}, {0x06, 0x102, {}}});
    const Bytes input = Concat({PatPacket({{1, kTestPmtPid}}), pmt, pmt, PatPacket({{1, kTestPmtPid}})});
    const int32_t handle = Parser_CreateStreamOfType(kTransport, 0x100000);
    ASSERT_NE(handle, 0);
    ASSERT_EQ(Parser_InputData(handle, input.data(), static_cast<uint32_t>(input.size())), PARSER_OK);
    ParserStream streams[4] = {};
    uint32_t count = 0;
    ASSERT_EQ(Parser_GetStreams(handle, streams, 4, &count), PARSER_OK);
    // In PID order; the private type 0x06 names no coding.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(streams[0].type, uint32_t{FRAME_TYPE_VIDEO});
    EXPECT_EQ(streams[0].encoding, uint32_t{ENC_H265});
    EXPECT_EQ(streams[1].type, uint32_t{FRAME_TYPE_AUDIO});
    EXPECT_EQ(streams[1].encoding, uint32_t{ENC_AAC});
    // A short list still tells how many there are.
    ASSERT_EQ(Parser_GetStreams(handle, nullptr, 0, &count), PARSER_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Parser_GetStreams(handle, streams, 4, nullptr), PARSER_NULL);
    EXPECT_EQ(Parser_GetStreams(0, streams, 4, &count), PARSER_INVALID_HANDLE);
    Parser_Destroy(handle);
}

}  // namespace
}  // namespace vtest
