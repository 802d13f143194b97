#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/frame_info.h"
#include "parse/core/input_buffer.h"
#include "parse/processors/mpeg4_header_rules.h"
#include "parse/processors/mpeg4_processor.h"
#include "support/bit_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum VopType : uint32_t { kI = 0, kP = 1, kB = 2 };

struct Vop {
    VopType type;
    uint32_t seconds;  // modulo_time_base: whole seconds since its time base
    uint32_t increment;
};

// A VOP header with its time and a few bytes of picture after it.
Bytes VopBytes(const Vop& vop, uint32_t resolution)
{
    vtest::BitWriter w;
    w.Bits(0x000001B6u, 32).Bits(vop.type, 2);
    for (uint32_t s = 0; s < vop.seconds; ++s)
        w.Flag(true);
    w.Flag(false).Flag(true).Bits(vop.increment, Mpeg4IncrementWidth(resolution)).Flag(true);
    w.Bits(0x5555, 16);
    Bytes out = w.Bytes();
    out.resize(out.size() + 24, 0x55);
    return out;
}

struct Measured {
    HeaderRule rule;
    FrameInfo record;
};

// The key frame's VOP first, the others after it in decoding order; the
// record starts with the default a variable-rate layer gives.
Measured Measure(const std::vector<Vop>& vops, uint32_t resolution, bool bidirectional, bool endOfInput)
{
    Bytes stream;
    int64_t after = 0;
    for (const Vop& vop : vops) {
        const Bytes bytes = VopBytes(vop, resolution);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        if (after == 0)
            after = static_cast<int64_t>(stream.size());
    }
    CInputBuffer input;
    EXPECT_EQ(input.Allocate(1 << 16), 0);
    EXPECT_EQ(input.Append(stream.data(), static_cast<uint32_t>(stream.size())), 0);
    Measured m{HeaderRule::kRead, FrameInfo{}};
    m.record.frameRate = 25;
    m.rule = RateFromVopTimes(input, 0, after, resolution, bidirectional, endOfInput, &m.record);
    return m;
}

// The rate of a key frame from the times of the VOPs after it, the B-VOPs
// each counting from the time base they belong to.
TEST(VopTimeRate, KeyFramesOfEveryGroupShape)
{
    struct Case {
        const char* name;
        uint32_t resolution;
        bool bidirectional;
        std::vector<Vop> vops;
        uint32_t rate, num, den;  // 25, 0, 0: the record keeps its default
    };
    const Case cases[] = {
        {"pictures in order", 15, false, {{kI, 0, 0}, {kP, 0, 1}}, 15, 15, 1},
        {"a closed group: the B-VOP after the first reference", 15, true,
         {{kI, 0, 0}, {kP, 0, 3}, {kB, 0, 1}, {kB, 0, 2}}, 15, 15, 1},
        {"an open group: B-VOPs shown before the key frame", 15, true,
         {{kI, 0, 12}, {kB, 0, 10}, {kB, 0, 11}, {kP, 1, 0}, {kB, 0, 13}}, 15, 15, 1},
        {"an open group with one B-VOP", 15, true, {{kI, 0, 12}, {kB, 0, 11}, {kP, 0, 14}, {kB, 0, 13}}, 15, 15, 1},
        // The key frame is a second past its time base; the B-VOPs before
        // it count from that base, those after the reference from its own.
        {"B-VOPs from the second before the key frame's", 15, true,
         {{kI, 1, 2}, {kB, 1, 0}, {kB, 1, 1}, {kP, 0, 5}, {kB, 0, 3}}, 15, 15, 1},
        {"30000/1001 in an open group", 30000, true, {{kI, 0, 12012}, {kB, 0, 10010}, {kB, 0, 11011}}, 30, 30000,
         1001},
        {"12.5 from a resolution of 25", 25, true, {{kI, 0, 8}, {kB, 0, 4}, {kB, 0, 6}}, 13, 25, 2},
        {"a key frame alone at the end", 15, true, {{kI, 0, 14}}, 25, 0, 0},
        {"a key frame with only the B-VOP before it", 15, true, {{kI, 0, 14}, {kB, 0, 13}}, 15, 15, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Measured m = Measure(c.vops, c.resolution, c.bidirectional, true);
        EXPECT_EQ(m.rule, HeaderRule::kRead);
        EXPECT_EQ(m.record.frameRate, c.rate);
        EXPECT_EQ(m.record.frameRateNum, c.num);
        EXPECT_EQ(m.record.frameRateDen, c.den);
    }
}

// Until the input ends, VOPs that may still come decide: the measurement
// waits for them instead of settling on those buffered.
TEST(VopTimeRate, WaitsForTheVopsThatDecide)
{
    const Measured open = Measure({{kI, 0, 12}, {kB, 0, 10}}, 15, true, false);
    EXPECT_EQ(open.rule, HeaderRule::kShort);
    const Measured inOrder = Measure({{kI, 0, 0}}, 15, false, false);
    EXPECT_EQ(inOrder.rule, HeaderRule::kShort);
}

// A key frame whose own times give no rate takes the one measured before
// with the same resolution; with another resolution it keeps its default.
TEST(VopTimeRate, MemoryFillsAKeyFrameWithoutTimes)
{
    CVopRateMemory memory;
    FrameInfo measured{};
    measured.frameRate = 15;
    measured.frameRateNum = 15;
    measured.frameRateDen = 1;
    memory.Settle(15, &measured);

    FrameInfo alone{};
    alone.frameRate = 25;
    memory.Settle(15, &alone);
    EXPECT_EQ(alone.frameRate, 15u);
    EXPECT_EQ(alone.frameRateNum, 15u);
    EXPECT_EQ(alone.frameRateDen, 1u);

    FrameInfo otherClock{};
    otherClock.frameRate = 25;
    memory.Settle(30000, &otherClock);
    EXPECT_EQ(otherClock.frameRate, 25u);
    EXPECT_EQ(otherClock.frameRateNum, 0u);
}

}  // namespace
