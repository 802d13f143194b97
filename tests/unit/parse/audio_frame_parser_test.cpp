#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/core/parser_api.h"
#include "support/avi_builder.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

const Bytes& Alaw()
{
    static const Bytes alaw = MakeAudio("alaw", 8000, 1, 0.5);
    return alaw;
}

Bytes Chunk(size_t k, size_t length = 320)
{
    return Bytes(Alaw().begin() + static_cast<long>(length * k), Alaw().begin() + static_cast<long>(length * (k + 1)));
}

const std::vector<Bytes>& Pictures()
{
    static const std::vector<Bytes> pictures = SplitMpeg4Pictures(MakeMpeg4(176, 144, 25, 4, 2, true));
    return pictures;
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

// The pictures in four numbered fixed blocks, with an audio frame of the
// 16-byte form after the second.
Bytes FixedBlocks()
{
    const std::vector<Bytes> payloads = CutIntoBlockPayloads(Concat(Pictures()));
    Bytes out;
    for (size_t i = 0; i < payloads.size(); ++i) {
        FixedBlockHeader h;
        h.width = 176;
        h.height = 144;
        h.sequence = static_cast<uint32_t>(i + 1);
        Append(&out, FixedBlock(h, payloads[i]));
        if (i == 1)
            Append(&out, FixedBlockAudio(14, 0, Chunk(3)));
    }
    return out;
}

// Schedules that end blocks inside the hand-over: in the start code that
// begins the video, just before it, inside the last audio frame before it
// and inside the first video frame; the standard ones besides.
std::vector<BlockSchedule> HandOverSchedules(size_t videoStart)
{
    std::vector<BlockSchedule> schedules = StandardSchedules();
    for (size_t cut : {videoStart - 200, videoStart - 4, videoStart - 1, videoStart, videoStart + 1, videoStart + 2,
                       videoStart + 3, videoStart + 4, videoStart + 60, videoStart + 150})
        schedules.push_back(BlockSchedule::Sizes({cut}));
    schedules.push_back(BlockSchedule::Sizes({videoStart - 330, 329, 2, 3, 96}));
    return schedules;
}

// Audio frames alone, in either header form: the form is told from the
// first frame whose end check passes.
TEST(AudioFrameParser, AudioFramesInEitherForm)
{
    ASSERT_GE(Alaw().size(), 3200u) << "ffmpeg did not make the audio";
    for (bool longHeader : {false, true}) {
        SCOPED_TRACE(longHeader ? "16-byte headers" : "8-byte headers");
        const Bytes input = Concat({EsAudioFrame(14, 0, Chunk(0), longHeader), EsAudioFrame(7, 8, Chunk(1), longHeader),
                                    EsAudioFrame(22, 11, Chunk(2), longHeader), {0, 0, 1, 0xF0}});
        const auto frames = ExpectSameFramesForEverySchedule(input, 0);
        ASSERT_EQ(frames.size(), 3u);
        const uint32_t encodings[] = {14, 7, 22};
        const uint32_t rates[] = {8000, 44100, 8000};
        const uint32_t bits[] = {16, 8, 16};
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const FrameInfo& f = frames[k].info;
            EXPECT_EQ(f.status, 0u);
            EXPECT_EQ(f.type, 2u);
            EXPECT_EQ(f.streamType, longHeader ? 5u : 4u);
            EXPECT_EQ(f.sequence, k + 1);
            EXPECT_EQ(f.frameLength, longHeader ? 336u : 328u);
            EXPECT_EQ(f.payloadLength, 320u);
            EXPECT_EQ(f.encoding, encodings[k]);
            EXPECT_EQ(f.sampleRate, rates[k]);
            EXPECT_EQ(f.bitsPerSample, bits[k]);
            EXPECT_EQ(f.channels, 1u);
            EXPECT_EQ(frames[k].payload, Chunk(k));
        }
    }
}

// A stream that so far holds only audio frames is recognised by their
// signature, and the frame that waits for what follows it comes with the
// end of the input.
TEST(AudioFrameParser, AudioOnlyStreamIsRecognised)
{
    ASSERT_GE(Alaw().size(), 3200u);
    const Bytes input = Concat({EsAudioFrame(14, 0, Chunk(0)), EsAudioFrame(14, 0, Chunk(1))});
    const int32_t h = Parser_CreateStream(0x100000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Parser_InputData(h, input.data(), static_cast<uint32_t>(input.size())), 0);
    uint32_t streamType = 0, signature = 0;
    EXPECT_EQ(Parser_GetFormat(h, &streamType, &signature), 0);
    EXPECT_EQ(streamType, 6u);
    EXPECT_EQ(signature, 0x000001F0u);
    EXPECT_EQ(Parser_GetStreamType(h), 0u) << "no hand-over yet";
    Parser_Destroy(h);

    const auto frames = ExpectSameFramesForEverySchedule(input, 0);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(Statuses(frames), std::vector<uint32_t>({0, 0}));
    EXPECT_EQ(frames[1].payload, Chunk(1));
}

// The stream goes on with video: the audio frames before the video's start
// code come from the audio frame parser, everything from the start code on
// from the parser of that format, each frame once whatever the blocks.
TEST(AudioFrameParser, HandsOverAtTheFirstVideoStartCode)
{
    ASSERT_EQ(Pictures().size(), 4u) << "ffmpeg did not make the pictures";
    ASSERT_GE(Alaw().size(), 3200u);
    const Bytes lead = Concat({EsAudioFrame(14, 0, Chunk(0)), EsAudioFrame(14, 0, Chunk(1)),
                               EsAudioFrame(14, 0, Chunk(2))});
    // The pictures after a visual object sequence header, without it.
    Bytes headless = Pictures()[0];
    headless.erase(headless.begin(), headless.begin() + 5);
    PrivateIntra intra;
    intra.h264 = false;
    intra.width = 176;
    intra.height = 144;
    struct Case {
        const char* name;
        Bytes video;
        uint32_t streamType;   // of the parser handed over to
        uint32_t audioType;    // of its audio frames
    };
    const Case cases[] = {
        {"elementary stream from its sequence header",
         Concat({Pictures()[0], EsAudioFrame(14, 0, Chunk(3)), Pictures()[1], Pictures()[2], Pictures()[3]}), 11, 6},
        {"elementary stream from a picture",
         Concat({Pictures()[1], EsAudioFrame(14, 0, Chunk(3)), Pictures()[2], Pictures()[3]}), 11, 6},
        {"QRPT", Concat({QrptVideoFrame(Pictures()[0]), EsAudioFrame(14, 0, Chunk(3)), QrptVideoFrame(Pictures()[1])}),
         3, 6},
        {"private start codes",
         Concat({PrivateIntraFrame(intra, Pictures()[0]), EsAudioFrame(14, 0, Chunk(3)),
                 PrivatePredictedFrame(false, Pictures()[1])}),
         4, 4},
        {"fixed blocks", FixedBlocks(), 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes input = Concat({lead, c.video, {0xFF, 0xFF, 0xFF, 0xFF}});
        const auto frames = ExpectSameFramesForEverySchedule(input, 0, HandOverSchedules(lead.size()));
        const auto sound = OfType(frames, 2);
        const auto video = OfType(frames, 1);
        ASSERT_EQ(sound.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(sound[k].info.status, 0u);
            EXPECT_EQ(sound[k].payload, Chunk(k));
            EXPECT_EQ(sound[k].info.streamType, k < 3 ? 4u : c.audioType);
            // the new parser numbers its audio on from the frames before it
            EXPECT_EQ(sound[k].info.sequence, k + 1);
        }
        ASSERT_GE(video.size(), 2u);
        for (size_t k = 0; k < video.size(); ++k) {
            EXPECT_EQ(video[k].info.status, 0u);
            EXPECT_EQ(video[k].info.streamType, c.streamType);
            EXPECT_EQ(video[k].info.sequence, k + 1) << "video has its own numbering";
        }
        const int32_t h = Parser_CreateStream(0x100000);
        Parser_InputData(h, input.data(), static_cast<uint32_t>(input.size()));
        EXPECT_EQ(Parser_GetStreamType(h), c.streamType);
        Parser_Destroy(h);
    }
}

// An audio frame that no start code follows is delivered broken; the scan
// goes on after its start code and finds the next frame.
TEST(AudioFrameParser, BrokenFrameIsDeliveredOnce)
{
    ASSERT_GE(Alaw().size(), 3200u);
    Bytes broken = EsAudioFrame(14, 0, Chunk(1));
    broken[6] += 1;
    const Bytes input = Concat({EsAudioFrame(14, 0, Chunk(0)), broken, EsAudioFrame(14, 0, Chunk(2)), {0, 0, 1, 0xF0}});
    const auto frames = ExpectSameFramesForEverySchedule(input, 0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(Statuses(frames), std::vector<uint32_t>({0, 2, 0}));
    EXPECT_EQ(frames[1].info.frameLength, 4u);
    EXPECT_EQ(frames[2].payload, Chunk(2));
}

}  // namespace
}  // namespace vtest
