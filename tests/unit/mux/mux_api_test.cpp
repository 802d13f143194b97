/*
 * Drives the muxers through the C interface alone: create, start, input, end, destroy, with the
 * result code checked at nearly every step. Frames come from the vtest builders, and output goes
 * either nowhere or into an OutputCapture handed over in the parameter block. The frame builders
 * only borrow the byte vectors, so each vector is declared before the frames made from it and
 * outlives them. The allocation test shares one byte counter with its free callback and resets it
 * for each container type.
 */
#include "mux/common/mux.h"

#include <gtest/gtest.h>

#include <vector>

#include "output_capture.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t g_freedBytes = 0;

void* CountingAlloc(uint32_t bytes)
{
    return ::operator new(bytes);
}

void CountingFree(void* block, uint32_t bytes)
{
    // Adds the size the muxer passes in, so the total shows both that the block came back and that
    // its size was reported correctly.
    g_freedBytes += bytes;
    ::operator delete(block);
}

TEST(MuxApi, FactoryTypes)
{
    for (uint32_t type : {6u, 7u, 9u, 2u, 3u, 100u})
        EXPECT_EQ(Mux_Create(type, nullptr), nullptr) << type;
    // These type numbers yield a muxer, while the ones above, which lie between and beyond them,
    // yield null.
    for (uint32_t type : {1u, 4u, 5u, 8u}) {
        MuxHandle m = Mux_Create(type, nullptr);
        ASSERT_NE(m, nullptr) << type;
        EXPECT_EQ(Mux_Start(m, 0), MUX_OK);
        // Without a parameter block the output is discarded, but frames are still taken.
        const Bytes key = {0, 0, 0, 1, 0x65, 1};
        MuxFrame f = vtest::VideoFrame(key, 0, 4);
        EXPECT_EQ(Mux_InputFrame(m, &f), MUX_OK);
        EXPECT_EQ(Mux_End(m, 0), MUX_OK);
        EXPECT_EQ(Mux_Destroy(m), MUX_OK);
    }
}

TEST(MuxApi, NullHandlesAndBadDescriptors)
{
    EXPECT_EQ(Mux_Start(nullptr, 0), MUX_NULL_HANDLE);
    EXPECT_EQ(Mux_End(nullptr, 0), MUX_NULL_HANDLE);
    EXPECT_EQ(Mux_Destroy(nullptr), MUX_NULL_HANDLE);
    // Both arguments are null here, and the expected code shows that the handle is checked before
    // the frame.
    EXPECT_EQ(Mux_InputFrame(nullptr, nullptr), MUX_NULL_HANDLE);
    for (uint32_t type : {MUX_TYPE_FLV, MUX_TYPE_ASF}) {
        vtest::OutputCapture capture;
        MuxParams params = capture.Params();
        MuxHandle m = Mux_Create(type, &params);
        EXPECT_EQ(Mux_InputFrame(m, nullptr), MUX_BAD_ARGUMENT);
        const Bytes key = {0, 0, 0, 1, 0x65, 1};
        // One byte less and one byte more are both refused, so the size field must match exactly
        // rather than reach a minimum.
        for (uint32_t size : {kMuxFrameSize - 1, kMuxFrameSize + 1}) {
            MuxFrame f = vtest::VideoFrame(key, 0, 4);
            f.size = size;
            EXPECT_EQ(Mux_InputFrame(m, &f), MUX_BAD_ARGUMENT);
        }
        EXPECT_TRUE(capture.records.empty());
        Mux_Destroy(m);
    }
}

// A frame counts as written only when it gave output: not before the first key
// frame, not in a codec the container refuses.
TEST(MuxApi, ProgressCountsFramesThatGaveOutput)
{
    struct Case {
        uint32_t type;
        uint64_t afterAudio;  // frames written once the last (16-bit PCM) audio frame came
        // Each picture lasts 1000 / 25 = 40 ms, so two make 80; the audio adds nothing to it.
        uint64_t durationMs;  // after two video frames at 25 fps
    };
    const Case kCases[] = {
        {MUX_TYPE_MP4, 2, 80},  // MP4 carries AAC only
        {MUX_TYPE_FLV, 3, 80},
        {MUX_TYPE_FLV_STREAM, 3, 80},
    };
    const Bytes key = {0, 0, 0, 1, 0x65, 1};
    const Bytes other = {0, 0, 0, 1, 0x41, 1};
    const Bytes samples(640, 0);
    for (const Case& c : kCases) {
        vtest::OutputCapture capture;
        MuxParams params = capture.Params();
        MuxHandle m = Mux_Create(c.type, &params);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(Mux_Start(m, 0), MUX_OK);
        MuxProgress progress{};
        // Returns the running total after the frame, not whether this frame was written; a dropped
        // frame still gives MUX_OK and shows only as an unchanged count.
        auto input = [&](const MuxFrame& f) {
            EXPECT_EQ(Mux_InputFrame(m, &f), MUX_OK);
            EXPECT_EQ(Mux_GetProgress(m, &progress), MUX_OK);
            return progress.frames;
        };
        EXPECT_EQ(input(vtest::AudioFrame(samples, 16000)), 0u) << c.type;  // before any video
        EXPECT_EQ(input(vtest::VideoFrame(other, 1, 4)), 0u) << c.type;    // before the key frame
        EXPECT_EQ(input(vtest::VideoFrame(key, 0, 4)), 1u) << c.type;
        EXPECT_EQ(input(vtest::VideoFrame(other, 1, 4)), 2u) << c.type;
        EXPECT_EQ(input(vtest::AudioFrame(samples, 16000)), c.afterAudio) << c.type;
        EXPECT_EQ(Mux_End(m, 0), MUX_OK);
        ASSERT_EQ(Mux_GetProgress(m, &progress), MUX_OK);
        EXPECT_EQ(progress.durationMs, c.durationMs) << c.type;
        Mux_Destroy(m);
    }
    EXPECT_EQ(Mux_GetProgress(nullptr, nullptr), MUX_NULL_HANDLE);
}

TEST(MuxApi, WorkBufferReleasedThroughFree)
{
    for (uint32_t type : {MUX_TYPE_FLV, MUX_TYPE_FLV_STREAM, MUX_TYPE_ASF, MUX_TYPE_ASF_STREAM}) {
        MuxParams params{20, nullptr, CountingAlloc, CountingFree, nullptr};
        // The counter only ever grows, so without this reset the second type would see the first
        // one's bytes as well.
        g_freedBytes = 0;
        MuxHandle m = Mux_Create(type, &params);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Mux_Destroy(m), MUX_OK);
        EXPECT_EQ(g_freedBytes, 2097152u) << type;
    }
}

}  // namespace
