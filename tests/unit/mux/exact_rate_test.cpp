// Video clocks at fractional rates: a track of 30000/1001 must not drift
// from the time its pictures had, in any container's unit.
#include <gtest/gtest.h>

#include "mux/common/media_clock.h"
#include "mux/mp4/mp4_boxes_table.h"

namespace {

// MP4 keeps a fractional rate exactly: in the 90 kHz clock where a picture is
// a whole number of its ticks, else in the rate's own terms; whole rates keep
// their millisecond time scales.
TEST(ExactRate, Mp4VideoTiming)
{
    struct Case {
        const char* name;
        uint32_t frameRate, num, den;
        uint32_t timeScale, delta;
    };
    const Case cases[] = {
        {"25, whole", 25, 25, 1, 1000, 40},
        {"30, whole", 30, 0, 0, 30000, 1000},
        {"30000/1001", 29, 30000, 1001, 90000, 3003},
        {"60000/1001: half a tick a picture in 90 kHz", 59, 60000, 1001, 60000, 1001},
        {"24000/1001: no whole number of 90 kHz ticks", 23, 24000, 1001, 24000, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t timeScale = 0;
        uint32_t delta = 0;
        VideoTiming(c.frameRate, c.num, c.den, &timeScale, &delta);
        EXPECT_EQ(timeScale, c.timeScale);
        EXPECT_EQ(delta, c.delta);
    }
}

// FLV and ASF count milliseconds from the exact time: after an hour of
// pictures at 30000/1001 the clock is within a millisecond of it, and lost
// time still adds in ticks.
TEST(ExactRate, MediaClockCountsFromTheExactTime)
{
    CMediaClock clock;
    clock.SetRate(30000, 1001);
    EXPECT_EQ(clock.Rate(), 29u);
    clock.Advance(107999);
    // 107999 × 1001 / 30000 s = 3603.566633 s
    EXPECT_EQ(clock.NowMs(), 3603566u);
    EXPECT_NEAR(clock.NowSeconds(), 107999.0 * 1001 / 30000, 1e-9);
    clock.AddGap(90);  // a millisecond lost
    EXPECT_EQ(clock.NowMs(), 3603567u);
}

}  // namespace
