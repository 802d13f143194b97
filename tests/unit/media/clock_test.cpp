/*
 * Checks the arithmetic on 33-bit stamps that wrap round at kClockWrap and the conversion of unit
 * counts to milliseconds. Both tests walk a table and print the row's text on a mismatch.
 */
#include "media/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, StampDifferenceTakesTheShortWayRound)
{
    // The last stamp before the wrap. top - 1799 lies 1800 ticks short of the wrap, so going on to
    // 1800 is 1800 + 1800 = 3600 ticks forward.
    const int64_t top = kClockWrap - 1;
    const struct {
        int64_t later, earlier, expected;
        const char* what;
    } cases[] = {
        {3600, 0, 3600, "one frame on"},
        {0, 3600, -3600, "one frame back"},
        {1800, top - 1799, 3600, "forward across the wrap"},
        {top - 1799, 1800, -3600, "back across the wrap"},
        {kClockWrap / 2 - 1, 0, kClockWrap / 2 - 1, "just under half the wrap is forward"},
        {kClockWrap / 2, 0, -kClockWrap / 2, "half the wrap is a step back"},
        {kClockWrap + 90, 0, 90, "a stamp with bits above the 33"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StampDifference(c.later, c.earlier), c.expected) << c.what;
    EXPECT_EQ(WrapTicks(-1), top);
    EXPECT_EQ(WrapTicks(kClockWrap + 5), 5);
}

TEST(Clock, MillisecondsAreRoundedToTheNearest)
{
    // 441344 units at 44100 are 10007.8 ms and give 10008. A time scale of 0 must give 0, not a
    // division.
    const struct {
        uint64_t units, timeScale, expected;
        const char* what;
    } cases[] = {
        {441344, 44100, 10008, "10007.8 ms"},
        {134144, 44100, 3042, "3041.8 ms"},
        {44122, 44100, 1000, "1000.49 ms"},
        {1, 2000, 1, "half a millisecond rounds up"},
        {90000, kClockRate, 1000, "one second of ticks"},
        {3599, kClockRate, 40, "39.99 ms"},
        {7, 0, 0, "no time scale"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitsToMilliseconds(c.units, c.timeScale), c.expected) << c.what;
}

}  // namespace
