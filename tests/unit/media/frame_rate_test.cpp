#include "media/frame_rate.h"

#include <gtest/gtest.h>

namespace {

// Frames over 90 kHz ticks, as PES time stamps give them: rounding of a tick
// either way must not turn 30000/1001 into 30 or the other way round.
TEST(FrameRate, FromTicks)
{
    struct Case {
        const char* name;
        uint64_t frames, ticks;
        uint32_t num, den;
    };
    const Case cases[] = {
        {"25 per second", 1, 3600, 25, 1},
        {"30000/1001", 1, 3003, 30000, 1001},
        {"30000/1001, a stamp rounded up", 1, 3004, 30000, 1001},
        {"30000/1001, a stamp rounded down", 1, 3002, 30000, 1001},
        {"30000/1001 over two frames", 2, 6006, 30000, 1001},
        {"30 per second", 1, 3000, 30, 1},
        {"30, a stamp rounded up: nearer 30 than 30000/1001", 1, 3001, 30, 1},
        {"60000/1001", 1, 1501, 60000, 1001},
        {"24000/1001", 5, 18769, 24000, 1001},
        {"near no common rate: kept as it is", 1, 7000, 90, 7},
        {"no frames", 0, 3600, 0, 0},
        {"no ticks", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRate r = FrameRateFromTicks(c.frames, c.ticks, 90000);
        EXPECT_EQ(r.num, c.num);
        EXPECT_EQ(r.den, c.den);
    }
}

TEST(FrameRate, Reduced)
{
    EXPECT_EQ(ReducedFrameRate(60000, 2002).num, 30000u);
    EXPECT_EQ(ReducedFrameRate(60000, 2002).den, 1001u);
    EXPECT_EQ(ReducedFrameRate(50, 2).Whole(), 25u);
    EXPECT_FALSE(ReducedFrameRate(0, 1).Known());
    // terms that stay above 32 bits after reducing
    EXPECT_FALSE(ReducedFrameRate((uint64_t{1} << 33) + 1, 2).Known());
    EXPECT_EQ((FrameRate{30000, 1001}.Whole()), 29u);
}

}  // namespace
