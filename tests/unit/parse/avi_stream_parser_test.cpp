#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/audio_header.h"
#include "parse/riff/avi_stream_parser.h"
#include "support/avi_builder.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/readers.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

struct AviCase {
    const char* name;
    const char* video;
    const char* tag;
    const char* audio;       // ffmpeg's codec
    const char* rawAudio;    // the same tone as MakeAudio makes it
    uint32_t videoEncoding;  // header mode
    uint32_t audioEncoding;
    uint32_t bitsPerSample;
};

const AviCase kFfmpegCases[] = {
    {"h264_pcm", "h264", "H264", "pcm_s16le", "s16le", ENC_RECORDER_H264, ENC_PCM16, 16},
    {"xvid_pcm", "mpeg4", "XVID", "pcm_s16le", "s16le", ENC_MPEG4, ENC_PCM16, 16},
    {"fmp4_alaw", "mpeg4", "FMP4", "pcm_alaw", "alaw", ENC_MPEG4, ENC_G711_ALAW, 8},
    {"xvid_mulaw", "mpeg4", "XVID", "pcm_mulaw", "mulaw", ENC_MPEG4, ENC_G711_ULAW, 8},
};

std::vector<const CapturedFrame*> OfType(const std::vector<CapturedFrame>& frames, uint32_t type)
{
    std::vector<const CapturedFrame*> out;
    for (const CapturedFrame& f : frames) {
        if (f.info.type == type)
            out.push_back(&f);
    }
    return out;
}

Bytes JoinedPayloads(const std::vector<const CapturedFrame*>& frames)
{
    Bytes out;
    for (const CapturedFrame* f : frames)
        Append(&out, f->payload);
    return out;
}

FfmpegAviOptions OptionsOf(const AviCase& c)
{
    FfmpegAviOptions o;
    o.video = c.video;
    o.tag = c.tag;
    o.audio = c.audio;
    return o;
}

class FfmpegAvi : public testing::TestWithParam<AviCase> {};

// Every chunk of the file, with the header's codecs, sizes and rates, the
// key frames where ffprobe sees them and the audio bytes of the source, for
// every cut of the file into blocks.
TEST_P(FfmpegAvi, HeaderModeDeliversEveryChunk)
{
    const AviCase& c = GetParam();
    std::string path;
    const Bytes avi = MakeFfmpegAvi(OptionsOf(c), &path);
    ASSERT_FALSE(avi.empty()) << "ffmpeg did not make the AVI";
    EXPECT_EQ(ProbedStreamType(avi), STREAM_AVI);
    const auto frames = ExpectSameFramesForEverySchedule(avi);
    const auto packets = ProbePackets(path, "video");
    const auto video = OfType(frames, FRAME_TYPE_VIDEO);
    const auto audio = OfType(frames, FRAME_TYPE_AUDIO);
    ASSERT_EQ(video.size(), 50u);
    ASSERT_EQ(packets.size(), video.size());
    EXPECT_EQ(video.size() + audio.size(), frames.size()) << "nothing else is delivered";
    for (size_t i = 0; i < video.size(); ++i) {
        const FrameInfo& f = video[i]->info;
        EXPECT_EQ(f.status, 0u) << i;
        EXPECT_EQ(f.streamType, STREAM_AVI);
        EXPECT_EQ(f.encoding, c.videoEncoding);
        EXPECT_EQ(f.frameRate, 25u);
        EXPECT_EQ(f.width, 320u);
        EXPECT_EQ(f.height, 240u);
        EXPECT_EQ(f.sequence, i + 1);
        EXPECT_EQ(static_cast<int64_t>(f.payloadLength), packets[i].size) << i;
        EXPECT_EQ(IsKeySubType(f.subType), packets[i].key) << "frame " << i;
    }
    const Bytes source = MakeAudio(c.rawAudio, 8000, 1, 2.0);
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(JoinedPayloads(audio), source) << "the audio chunks hold the source's samples";
    for (const CapturedFrame* a : audio) {
        EXPECT_EQ(a->info.status, 0u);
        EXPECT_EQ(a->info.encoding, c.audioEncoding);
        EXPECT_EQ(a->info.sampleRate, 8000u);
        EXPECT_EQ(a->info.channels, 1u);
        EXPECT_EQ(a->info.bitsPerSample, c.bitsPerSample);
    }
}

// Data cut inside the movi list carries no header: the chunks from the first
// whole one on are read in raw mode, with the video described by its own
// bytes.
TEST_P(FfmpegAvi, RawModeFromInsideTheMoviList)
{
    const AviCase& c = GetParam();
    const Bytes avi = MakeFfmpegAvi(OptionsOf(c));
    ASSERT_FALSE(avi.empty());
    const auto whole = FeedInBlocks(avi, BlockSchedule::Whole());
    const size_t movi = MoviStart(avi);
    ASSERT_GT(movi, 0u);
    const Bytes cut(avi.begin() + static_cast<long>(movi + 5), avi.end());
    const auto frames = ExpectSameFramesForEverySchedule(cut, STREAM_AVI);
    // Id-like bytes inside the cut chunk make a broken frame, which the
    // receivers skip.
    std::vector<CapturedFrame> good;
    for (const CapturedFrame& f : frames) {
        if (f.info.status == 0)
            good.push_back(f);
    }
    const auto video = OfType(good, FRAME_TYPE_VIDEO);
    const auto headerVideo = OfType(whole, FRAME_TYPE_VIDEO);
    // The first chunk is cut; every later one is delivered as in header mode.
    ASSERT_EQ(video.size() + 1, headerVideo.size());
    const uint32_t encoding = c.videoEncoding == ENC_MPEG4 ? ENC_MPEG4 : ENC_H264;
    for (size_t i = 0; i < video.size(); ++i) {
        const FrameInfo& f = video[i]->info;
        EXPECT_EQ(video[i]->payload, headerVideo[i + 1]->payload) << i;
        // Before the first key frame of the cut there is nothing to describe
        // the pictures by (nor a processor to tell key frames).
        if (i >= 24) {
            EXPECT_EQ(f.subType, headerVideo[i + 1]->info.subType) << i;
            EXPECT_EQ(f.encoding, encoding) << i;
            EXPECT_EQ(f.width, 320u) << i;
            EXPECT_EQ(f.height, 240u) << i;
        }
    }
    const auto audio = OfType(good, FRAME_TYPE_AUDIO);
    ASSERT_FALSE(audio.empty());
    for (const CapturedFrame* a : audio) {
        EXPECT_EQ(a->info.encoding, ENC_PCM16);
        EXPECT_EQ(a->info.sampleRate, 8000u);
        EXPECT_EQ(a->info.channels, 1u);
        EXPECT_EQ(a->info.bitsPerSample, 16u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, FfmpegAvi, testing::ValuesIn(kFfmpegCases),
                         [](const testing::TestParamInfo<AviCase>& info) { return std::string(info.param.name); });

TEST(AviStreamParser, AudioEncodingFromHandlerAndFormat)
{
    struct Case {
        uint32_t handler;
        uint32_t formatTag;
        uint32_t bits;
        uint32_t encoding;
    };
    const Case cases[] = {
        {1, 6, 8, ENC_G711_ALAW},  // what ffmpeg writes for A-law
        {1, 7, 8, ENC_G711_ULAW},
        {0, 6, 8, ENC_G711_ALAW},
        {AviFourcc("g711"), 7, 8, ENC_G711_ULAW},
        {AviFourcc("G711"), 0, 0, ENC_G711_ALAW},
        {AviFourcc("g711"), 0, 0, ENC_G711_ALAW},
        {1, 1, 16, ENC_PCM16},
        {1, 1, 8, ENC_PCM8},
        {0, 1, 8, ENC_PCM8},
        {AviFourcc("none"), 1, 16, ENC_PCM16},
        {0, 0, 0, ENC_PCM16},
        {2, 2, 4, ENC_MS_ADPCM},
        {2, 1, 16, ENC_MS_ADPCM},           // a PCM tag leaves the word to a recorder's handler
        {7, 1, 8, ENC_RECORDER_ULAW},
        {176, 0xFF, 16, ENC_AAC},
        {16897, 0, 16, ENC_WAVE_TAG_4201},
        {1, 0x55, 0, ENC_MPEG_AUDIO},       // MP3 as ffmpeg writes it: handler 1
        {85, 0x55, 0, ENC_MPEG_AUDIO},
        {85, 1, 16, ENC_MP3_HANDLER},
        {1, 0x50, 0, ENC_MPEG_AUDIO},       // MPEG-1 layer 2
        {1, 0xFF, 16, ENC_AAC},
        {1, 0x2000, 0, ENC_AC3},
        {0, 0x11, 4, ENC_IMA_ADPCM},
        {1, 0x0161, 16, ENC_NONE},          // a tag of a coding not read: refused, not read as PCM
        {AviFourcc("none"), 0x0003, 32, ENC_NONE},
    };
    for (const Case& c : cases) {
        const Bytes format = WaveFormatEx(static_cast<uint16_t>(c.formatTag), 1, 8000, static_cast<uint16_t>(c.bits));
        EXPECT_EQ(CAviStreamParser::AudioEncoding(c.handler, format.data(), static_cast<uint32_t>(format.size())),
                  c.encoding)
            << c.handler << " / " << c.formatTag << " / " << c.bits;
    }
    // A stream header without a format.
    EXPECT_EQ(CAviStreamParser::AudioEncoding(0, nullptr, 0), ENC_PCM16);
}

TEST(AviStreamParser, VideoEncodingFromHandler)
{
    const struct {
        const char* handler;
        const char* compression;
        uint32_t encoding;
    } cases[] = {
        {"XVID", "XVID", ENC_MPEG4},         {"divx", "DX50", ENC_MPEG4},
        {"FMP4", "FMP4", ENC_MPEG4},         {"N264", "N264", ENC_MPEG4},
        {"H264", "H264", ENC_RECORDER_H264}, {"h264", "", ENC_RECORDER_H264},
        {"MJPG", "MJPG", ENC_RECORDER_JPEG}, {"avc1", "", ENC_RECORDER_H264},
        {"", "DX50", ENC_MPEG4},             // an empty handler: the bitmap header names it
        {"vndr", "XVID", ENC_MPEG4},         // a vendor's handler
        {"ABCD", "ABCD", ENC_NONE},          {"", "", ENC_NONE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAviStreamParser::VideoEncoding(AviFourcc(c.handler), AviFourcc(c.compression)), c.encoding)
            << c.handler << " / " << c.compression;
}

// H.264 access units and G.711 audio as a recorder writes them: a header, one
// movi list, with or without an index.
AviFile RecorderAvi(bool index)
{
    AviFile file;
    file.width = 352;
    file.height = 288;
    file.index = index;
    file.streams = {{"vids", AviFourcc("H264"), 1, 25, 0, BitmapInfo(352, 288, "H264")},
                    {"auds", AviFourcc("g711"), 1, 8000, 1, WaveFormatEx(6, 1, 8000, 8)}};
    H264Options o;
    o.frames = 20;
    o.gop = 10;
    const auto units = SplitAccessUnits(MakeH264(o));
    const Bytes alaw = MakeAudio("alaw", 8000, 1, 1.0);
    EXPECT_EQ(units.size(), 20u);
    for (size_t i = 0; i < units.size(); ++i) {
        file.chunks.push_back({"00dc", units[i]});
        if (i % 5 == 4)
            file.chunks.push_back({"01wb", Bytes(alaw.begin() + static_cast<long>(i / 5 * 1601),
                                                 alaw.begin() + static_cast<long>(i / 5 * 1601 + 1601))});
    }
    file.chunks.insert(file.chunks.begin() + 3, {"02tx", Bytes{'h', 'i', '!'}});
    return file;
}

TEST(AviStreamParser, RecorderFilesWithAndWithoutIndex)
{
    for (bool index : {true, false}) {
        SCOPED_TRACE(index ? "with idx1" : "without idx1");
        const AviFile file = RecorderAvi(index);
        Bytes avi = BuildAvi(file);
        // After the index nothing is read, not even chunks.
        if (index)
            Append(&avi, AviChunkBytes({"00dc", Bytes(64, 0x11)}));
        const auto frames = ExpectSameFramesForEverySchedule(avi);
        std::vector<const AviChunk*> expected;
        for (const AviChunk& c : file.chunks) {
            if (c.id != "02tx")
                expected.push_back(&c);
        }
        ASSERT_EQ(frames.size(), expected.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            const FrameInfo& f = frames[i].info;
            const bool video = expected[i]->id == "00dc";
            EXPECT_EQ(f.status, 0u) << i;
            EXPECT_EQ(f.type, video ? FRAME_TYPE_VIDEO : FRAME_TYPE_AUDIO) << i;
            EXPECT_EQ(frames[i].payload, expected[i]->body) << i;
            // Odd audio chunks are padded; the pad byte is not the frame's.
            EXPECT_EQ(f.frameLength, expected[i]->body.size() + 8) << i;
            if (video) {
                EXPECT_EQ(f.encoding, ENC_RECORDER_H264);
                EXPECT_EQ(f.width, 352u);
            } else {
                EXPECT_EQ(f.encoding, ENC_G711_ALAW);
                EXPECT_EQ(f.bitsPerSample, 8u);
                EXPECT_EQ(f.sampleRate, 8000u);
            }
        }
    }
}

// An OpenDML file: chunks of the first RIFF list up to its idx1, then a RIFF
// list of type AVIX whose movi list goes on with the recording.
TEST(AviStreamParser, AvixListAfterTheIndexResumesTheChunks)
{
    AviFile file = RecorderAvi(true);
    std::vector<AviChunk> first(file.chunks.begin(), file.chunks.begin() + 12);
    std::vector<AviChunk> second(file.chunks.begin() + 12, file.chunks.end());
    file.chunks = first;
    file.extensions = {second, {{"00dc", Bytes(33, 0x22)}, {"01wb", Bytes(320, 0xD5)}}};
    const auto frames = ExpectSameFramesForEverySchedule(BuildAvi(file));
    std::vector<Bytes> expected;
    for (const auto* list : {&first, &second, &file.extensions[1]}) {
        for (const AviChunk& c : *list) {
            if (c.id != "02tx")
                expected.push_back(c.body);
        }
    }
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].payload, expected[i]) << i;
        EXPECT_EQ(frames[i].info.status, 0u) << i;
    }
    // Four audio chunks in the recording, the fifth in the last AVIX list.
    EXPECT_EQ(frames.back().info.sequence, 5u) << "audio numbers run on across the lists";
}

// The first video chunk creates the processor and counts as a key frame,
// whatever it holds.
TEST(AviStreamParser, FirstVideoChunkOfHeaderModeIsKey)
{
    AviFile file = RecorderAvi(true);
    H264Options o;
    o.frames = 3;
    o.gop = 10;
    const auto units = SplitAccessUnits(MakeH264(o));
    ASSERT_EQ(units.size(), 3u);
    file.chunks = {{"00dc", units[1]}, {"00dc", units[2]}, {"00dc", units[0]}, {"00dc", units[1]}};
    const auto frames = ExpectSameFramesForEverySchedule(BuildAvi(file));
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].info.subType, VIDEO_INTRA);
    EXPECT_EQ(frames[1].info.subType, VIDEO_PREDICTED);
    EXPECT_EQ(frames[2].info.subType, VIDEO_INTRA);
    EXPECT_EQ(frames[3].info.subType, VIDEO_PREDICTED);
}

// A chunk not followed by a chunk id is delivered as broken, and the scan
// goes on at the next chunk.
TEST(AviStreamParser, ChunkWithoutFollowingIdIsBroken)
{
    AviFile file = RecorderAvi(true);
    file.chunks = {{"00dc", Bytes(40, 0x31)}, {"01wb", Bytes(20, 0xD5)}, {"00dc", Bytes(40, 0x32)}};
    Bytes avi = BuildAvi(file);
    // Lengthen the audio chunk's size field by 2: its end misses the next id.
    const size_t audio = MoviStart(avi) + 48;
    ASSERT_EQ(std::string(avi.begin() + static_cast<long>(audio), avi.begin() + static_cast<long>(audio) + 4), "01wb");
    avi[audio + 4] += 2;
    const auto frames = ExpectSameFramesForEverySchedule(avi);
    EXPECT_EQ(Statuses(frames), std::vector<uint32_t>({0, 2, 0}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].info.frameLength, 28u);
    EXPECT_EQ(frames[2].payload, Bytes(40, 0x32));
}

// Bytes before the first chunk id or header list are not chunks: an "idx1"
// among them (here in the tail of an H.264 chunk cut off at the start, an
// encoder's SEI text) ends nothing, whether they come in the same block as
// the first chunk or in blocks of their own.
TEST(AviStreamParser, IndexIdBeforeTheFirstChunkIsNotTheIndex)
{
    const std::string text = "options: cabac=1 ref=3 analyse=idx10x113 me=hex";
    const Bytes lead(text.begin(), text.end());
    const std::vector<AviChunk> chunks = {
        {"00dc", Bytes(30, 0x41)}, {"01wb", Bytes(17, 0xD5)}, {"00dc", Bytes(30, 0x42)}};
    Bytes raw = lead;
    for (const AviChunk& c : chunks)
        Append(&raw, AviChunkBytes(c));
    AviFile file = RecorderAvi(true);
    file.chunks = chunks;
    Bytes withHeader = lead;
    Append(&withHeader, BuildAvi(file));
    for (const Bytes* input : {&raw, &withHeader}) {
        SCOPED_TRACE(input == &raw ? "inside the movi list" : "before the RIFF header");
        const auto frames = ExpectSameFramesForEverySchedule(*input, STREAM_AVI);
        // The last chunk of the bare chunks has nothing after it: the end of
        // the input closes it.
        ASSERT_EQ(frames.size(), chunks.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].info.status, 0u) << i;
            EXPECT_EQ(frames[i].payload, chunks[i].body) << i;
        }
    }
}

// Audio chunks as ffmpeg writes them: empty ones where the encoder's first
// packets came out empty, and AC-3 in chunks of half a sync frame. An empty
// chunk is no frame; AC-3 comes out one whole sync frame a frame.
TEST(AviStreamParser, EmptyAudioChunksAreNoFramesAndAc3ComesInSyncFrames)
{
    const Bytes ac3 = FfmpegCached("avi_parser_ac3_48000", "-f lavfi -i sine=f=440:r=48000:d=0.5 -c:a ac3 -f ac3", "ac3");
    ASSERT_GT(ac3.size(), 4000u) << "ffmpeg did not make the AC-3 stream";
    Ac3Header first{};
    ASSERT_TRUE(ReadAc3Header(ac3.data(), ac3.size(), &first));
    struct Case {
        const char* name;
        uint16_t formatTag;
        uint32_t piece;  // audio chunk size
        uint32_t encoding;
    };
    const Case cases[] = {
        {"pcm", 1, 1000, ENC_PCM16},
        {"ac3_half_frames", 0x2000, first.frameLength / 2, ENC_AC3},
        {"ac3_uneven_pieces", 0x2000, 1000, ENC_AC3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviFile file = RecorderAvi(true);
        file.streams[1] = {"auds", 0, 1, 48000, 0, WaveFormatEx(c.formatTag, 1, 48000, 16)};
        file.chunks = {{"00dc", Bytes(40, 0x31)}, {"01wb", {}}, {"01wb", {}}, {"00dc", {}}};
        for (size_t at = 0; at < ac3.size(); at += c.piece) {
            const size_t end = std::min(ac3.size(), at + c.piece);
            file.chunks.push_back({"01wb", Bytes(ac3.begin() + static_cast<long>(at), ac3.begin() + static_cast<long>(end))});
            if (at == 0)
                file.chunks.push_back({"01wb", {}});
        }
        const auto frames = ExpectSameFramesForEverySchedule(BuildAvi(file));
        // The empty video chunk stays: it shows the picture before it once more.
        EXPECT_EQ(OfType(frames, FRAME_TYPE_VIDEO).size(), 2u);
        const auto audio = OfType(frames, FRAME_TYPE_AUDIO);
        ASSERT_FALSE(audio.empty());
        EXPECT_EQ(JoinedPayloads(audio), ac3);
        for (size_t i = 0; i < audio.size(); ++i) {
            const FrameInfo& f = audio[i]->info;
            EXPECT_EQ(f.encoding, c.encoding) << i;
            EXPECT_EQ(f.sequence, i + 1) << i;
            ASSERT_FALSE(audio[i]->payload.empty()) << i;
            if (c.encoding == ENC_AC3) {
                Ac3Header h{};
                ASSERT_TRUE(ReadAc3Header(audio[i]->payload.data(), audio[i]->payload.size(), &h)) << i;
                EXPECT_EQ(h.frameLength, audio[i]->payload.size()) << i;
                EXPECT_EQ(f.sampleRate, 48000u) << i;
            }
        }
        if (c.encoding == ENC_AC3)
            EXPECT_EQ(audio.size(), ac3.size() / first.frameLength);
    }
}

}  // namespace
}  // namespace vtest
