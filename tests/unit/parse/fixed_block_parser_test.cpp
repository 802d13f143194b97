#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/recorder/fixed_block_parser.h"
#include "support/avi_builder.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

// An MPEG-4 Part 2 stream of 50 pictures (key frames 0 and 25) cut into
// blocks, with a G.711 audio frame after every second block.
struct FixedBlockStream {
    Bytes es;
    std::vector<size_t> pictures;   // picture start offsets in es
    std::vector<Bytes> payloads;    // 1024-byte block payloads
    std::vector<Bytes> audio;       // audio payloads, in order
};

const FixedBlockStream& Stream()
{
    static const FixedBlockStream s = [] {
        FixedBlockStream out;
        out.es = MakeMpeg4(352, 288, 25, 50, 25);
        out.pictures = Mpeg4PictureStarts(out.es);
        out.payloads = CutIntoBlockPayloads(out.es);
        const Bytes alaw = MakeAudio("alaw", 8000, 1, 2.0);
        for (size_t i = 0; i + 320 <= alaw.size() && out.audio.size() < out.payloads.size() / 2; i += 320)
            out.audio.emplace_back(alaw.begin() + static_cast<long>(i), alaw.begin() + static_cast<long>(i + 320));
        return out;
    }();
    return s;
}

enum class Break { kNone, kGap, kNewSize, kBrokenBlock };

struct Built {
    Bytes bytes;
    std::vector<size_t> blockStarts;  // offset of each block in bytes
};

// Block headers rate 12 (the pictures say 25), 352x288, numbered from 1;
// the break comes at block index at.
Built BuildStream(Break kind, size_t at)
{
    const FixedBlockStream& s = Stream();
    Built out;
    size_t audio = 0;
    uint32_t number = 1;
    for (size_t i = 0; i < s.payloads.size(); ++i) {
        FixedBlockHeader h;
        h.frameRate = 12;
        h.time = 1700000000u + static_cast<uint32_t>(i / 50);
        if (kind == Break::kGap && i == at)
            ++number;
        if (kind == Break::kNewSize && i >= at) {
            h.width = 704;
            h.height = 576;
        }
        h.sequence = number++;
        out.blockStarts.push_back(out.bytes.size());
        Append(&out.bytes, FixedBlock(h, s.payloads[i]));
        if (kind == Break::kBrokenBlock && i == at)
            Append(&out.bytes, Bytes(10, 0x55));
        if (i % 2 == 1 && audio < s.audio.size()) {
            // The rate index of the seventh frame lies outside the table.
            Append(&out.bytes, FixedBlockAudio(ENC_G711_ALAW, audio == 6 ? 12 : 0, s.audio[audio]));
            ++audio;
        }
    }
    return out;
}

std::vector<const CapturedFrame*> OfType(const std::vector<CapturedFrame>& frames, uint32_t type)
{
    std::vector<const CapturedFrame*> out;
    for (const CapturedFrame& f : frames) {
        if (f.info.type == type)
            out.push_back(&f);
    }
    return out;
}

// Pictures the joined stream gives when it runs from block index first on
// and, before that, over blocks [0, before): the ones that end inside the
// joined data, and after a restart only from the next key frame on. The end
// of the input closes the last picture.
std::vector<size_t> ExpectedPictures(size_t before, size_t first, bool restart)
{
    const FixedBlockStream& s = Stream();
    std::vector<size_t> out;
    for (size_t i = 0; i + 1 < s.pictures.size(); ++i) {
        if (s.pictures[i + 1] + 4 <= before * 1024)
            out.push_back(i);
    }
    bool waiting = restart;
    for (size_t i = 0; i < s.pictures.size(); ++i) {
        if (s.pictures[i] < first * 1024)
            continue;
        if (waiting && i % 25 != 0)
            continue;
        waiting = false;
        out.push_back(i);
    }
    return out;
}

void CheckPictures(const std::vector<CapturedFrame>& frames, const std::vector<size_t>& expected)
{
    const FixedBlockStream& s = Stream();
    const auto video = OfType(frames, FRAME_TYPE_VIDEO);
    ASSERT_EQ(video.size(), expected.size());
    for (size_t k = 0; k < video.size(); ++k) {
        const size_t i = expected[k];
        const FrameInfo& f = video[k]->info;
        const size_t end = i + 1 < s.pictures.size() ? s.pictures[i + 1] : s.es.size();
        Bytes picture(s.es.begin() + static_cast<long>(s.pictures[i]), s.es.begin() + static_cast<long>(end));
        // The last picture runs on over the zero bytes that fill its block.
        if (i + 1 == s.pictures.size()) {
            EXPECT_EQ(video[k]->payload.size(), (s.es.size() + 1023) / 1024 * 1024 - s.pictures[i]);
            picture.resize(video[k]->payload.size(), 0);
        }
        EXPECT_EQ(video[k]->payload, picture) << "picture " << i;
        EXPECT_EQ(f.status, 0u);
        EXPECT_EQ(f.streamType, STREAM_FIXED_BLOCKS);
        EXPECT_EQ(f.encoding, ENC_MPEG4);
        EXPECT_EQ(f.subType == VIDEO_INTRA, i % 25 == 0) << "picture " << i;
        EXPECT_EQ(f.frameRate, 12u) << "the rate of the last block";
        EXPECT_EQ(f.width, 352u);
        EXPECT_EQ(f.height, 288u);
    }
}

// Audio frames come through whatever the video does.
void CheckAudio(const std::vector<CapturedFrame>& frames)
{
    const FixedBlockStream& s = Stream();
    const auto audio = OfType(frames, FRAME_TYPE_AUDIO);
    ASSERT_EQ(audio.size(), s.audio.size());
    for (size_t k = 0; k < audio.size(); ++k) {
        const FrameInfo& f = audio[k]->info;
        EXPECT_EQ(audio[k]->payload, s.audio[k]) << k;
        EXPECT_EQ(f.streamType, STREAM_FIXED_BLOCKS);
        EXPECT_EQ(f.encoding, ENC_G711_ALAW);
        EXPECT_EQ(f.sampleRate, 8000u) << k;
        EXPECT_EQ(f.bitsPerSample, 16u) << "only encodings 7 and 30 have 8-bit samples";
        EXPECT_EQ(f.channels, 1u);
        EXPECT_EQ(f.sequence, k + 1);
        EXPECT_EQ(f.frameLength, 336u);
    }
}

TEST(FixedBlockParser, BlocksInStepGiveEveryPicture)
{
    const FixedBlockStream& s = Stream();
    ASSERT_EQ(s.pictures.size(), 50u) << "ffmpeg did not make the MPEG-4 stream";
    const Built built = BuildStream(Break::kNone, 0);
    EXPECT_EQ(ProbedStreamType(built.bytes), STREAM_FIXED_BLOCKS);
    const auto frames = ExpectSameFramesForEverySchedule(built.bytes);
    EXPECT_EQ(OfType(frames, FRAME_TYPE_VIDEO).size() + OfType(frames, FRAME_TYPE_AUDIO).size(), frames.size());
    CheckPictures(frames, ExpectedPictures(0, 0, false));
    CheckAudio(frames);
}

struct BreakCase {
    const char* name;
    Break kind;
    size_t dropped;  // blocks from the break on that do not reach the joined stream
};

class FixedBlockBreak : public testing::TestWithParam<BreakCase> {};

// After a break the joined stream restarts empty and pictures resume at the
// next key frame; the audio goes on.
TEST_P(FixedBlockBreak, PicturesResumeAtTheNextKeyFrame)
{
    const BreakCase& c = GetParam();
    const FixedBlockStream& s = Stream();
    ASSERT_EQ(s.pictures.size(), 50u);
    // A break inside the run of predicted pictures before the second key
    // frame, so that the restart has pictures to drop.
    const size_t at = s.pictures[10] / 1024;
    ASSERT_LT((at + c.dropped) * 1024, s.pictures[24]);
    const Built built = BuildStream(c.kind, at);
    const auto frames = ExpectSameFramesForEverySchedule(built.bytes, STREAM_FIXED_BLOCKS);
    CheckPictures(frames, ExpectedPictures(at, at + c.dropped, true));
    CheckAudio(frames);
}

const BreakCase kBreaks[] = {
    // The block after the gap is numbered one too high and gets status 7; the
    // next one restarts the joined stream and is dropped.
    {"sequence_gap", Break::kGap, 2},
    // No block id after the block: it is broken; the next one restarts.
    {"broken_block", Break::kBrokenBlock, 2},
    // The block that announces the new size restarts the joined stream.
    {"new_picture_size", Break::kNewSize, 1},
};

INSTANTIATE_TEST_SUITE_P(Breaks, FixedBlockBreak, testing::ValuesIn(kBreaks),
                         [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

class CollectingSink : public CFrameSink {
public:
    void PushFrame(const FrameInfo* record) override { frames.push_back(*record); }
    std::vector<FrameInfo> frames;
};

// In step (2) → a break (0) → the next good block (1) → the next key frame (2).
TEST(FixedBlockParser, SyncStateCycle)
{
    const FixedBlockStream& s = Stream();
    ASSERT_EQ(s.pictures.size(), 50u);
    const size_t at = s.pictures[10] / 1024;
    const Built built = BuildStream(Break::kGap, at);
    CFixedBlockParser parser(0x100000);
    ASSERT_EQ(parser.Init(), PARSER_OK);
    CInputBuffer input;
    ASSERT_EQ(input.Allocate(0x100000), PARSER_OK);
    CollectingSink sink;
    std::vector<uint32_t> states;
    size_t fed = 0;
    for (size_t i = 0; i < built.blockStarts.size(); ++i) {
        // A block is read once the id after it has arrived.
        const size_t end = std::min(built.bytes.size(), built.blockStarts[i] + 1044);
        input.Append(built.bytes.data() + fed, static_cast<uint32_t>(end - fed));
        parser.Parse(&input, &sink);
        input.DetachBlock();
        fed = end;
        states.push_back(parser.GetSyncState());
    }
    // The key frame after the break is delivered with the block that holds
    // the start code ending it.
    const size_t inStep = (s.pictures[26] + 3) / 1024;
    std::vector<uint32_t> expected;
    for (size_t i = 0; i + 1 < built.blockStarts.size(); ++i) {
        expected.push_back(i < at       ? CFixedBlockParser::SYNC_IN_STEP
                           : i == at    ? CFixedBlockParser::SYNC_BROKEN
                           : i < inStep ? CFixedBlockParser::SYNC_AWAIT_KEY
                                        : CFixedBlockParser::SYNC_IN_STEP);
    }
    states.pop_back();  // the last block has no id after it
    EXPECT_EQ(states, expected);
    EXPECT_EQ(parser.Reset(), PARSER_OK);
    EXPECT_EQ(parser.GetSyncState(), CFixedBlockParser::SYNC_IN_STEP);
}

TEST(FixedBlockParser, AudioSampleRates)
{
    const std::pair<uint8_t, uint32_t> cases[] = {{0, 8000}, {1, 4000}, {3, 11025}, {8, 44100},
                                                  {9, 48000}, {10, 8000}, {255, 8000}};
    for (const auto& c : cases) {
        Bytes input = FixedBlockAudio(ENC_G711_ULAW, c.first, Bytes(160, 0xFF));
        Append(&input, FixedBlockAudio(ENC_G711_ULAW, c.first, Bytes(160, 0xFF)));
        const auto frames = FeedInBlocks(input, BlockSchedule::Whole(), STREAM_FIXED_BLOCKS);
        // The end of the input closes the second frame.
        ASSERT_EQ(frames.size(), 2u);
        for (const CapturedFrame& f : frames) {
            EXPECT_EQ(f.info.sampleRate, c.second) << int(c.first);
            EXPECT_EQ(f.info.streamType, STREAM_FIXED_BLOCKS);
            EXPECT_EQ(f.payload, Bytes(160, 0xFF));
        }
    }
}

}  // namespace
}  // namespace vtest
