// The times a host gives for cutting and splitting: an offset from the start
// of the recording in seconds ("90", "90.5") or as [HH:]MM:SS[.mmm], or a
// date and time of the recorder's own clock, YYYY-MM-DDTHH:MM:SS[.mmm], as
// its frames show it (no time zone is applied: the text is compared with the
// frames' dates as they stand).
#ifndef VINTREL_API_TIME_BOUND_H
#define VINTREL_API_TIME_BOUND_H

#include <cstdint>

struct TimeBound {
    enum Kind : uint32_t {
        TIME_NONE,
        TIME_OFFSET,  // ticks from the first written frame
        TIME_CLOCK,   // the recorder's clock
    };
    Kind kind = TIME_NONE;
    uint64_t ticks = 0;   // TIME_OFFSET: 90 kHz ticks
    int64_t clockMs = 0;  // TIME_CLOCK: RecorderClockMs of the date
};

// An offset or a length; false for anything else (a sign, a minute or a
// second field of 60 and more, junk after the number).
bool ParseTimeOffset(const char* text, uint64_t* ticks);
// An offset or a date of the recorder's clock.
bool ParseTimeBound(const char* text, TimeBound* bound);
// A date and time counted in milliseconds since 1970 as if it were UTC: a
// reading of a clock without a zone, to compare with another such reading;
// 0 for a date that cannot be counted.
int64_t RecorderClockMs(int year, int month, int day, int hour, int minute, int second, int millisecond);

#endif
