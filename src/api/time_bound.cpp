/*
 * Parses the times a host gives into 90 kHz ticks or into milliseconds of the recorder's clock.
 * ParseTimeBound tries the date form first and the offset form second. The small readers move one
 * text pointer forward, and the parsers then require the end of the string, which is how junk
 * after a number is refused. The two public parsers write their result only on success.
 */
#include "api/time_bound.h"

#include <cctype>

#include "media/clock.h"
#include "platform/platform.h"

namespace {

// Reads at least one and at most maxDigits decimal digits; false without one.
bool ReadDigits(const char** text, uint32_t maxDigits, uint64_t* value, uint32_t* count)
{
    *value = 0;
    *count = 0;
    // The cast is needed because isdigit is undefined for negative char values. Digits past
    // maxDigits stay in the text, where the caller's next check meets them.
    while (std::isdigit(static_cast<unsigned char>(**text)) && *count < maxDigits) {
        *value = *value * 10 + static_cast<uint64_t>(**text - '0');
        ++*text;
        ++*count;
    }
    return *count > 0;
}

// ".digits" after a number, as microseconds; nothing when there is no dot.
bool ReadFraction(const char** text, uint64_t* micros)
{
    *micros = 0;
    if (**text != '.')
        return true;
    ++*text;
    uint64_t digits = 0;
    uint32_t count = 0;
    // A dot needs at least one digit after it, so "90." is refused.
    if (!ReadDigits(text, 6, &digits, &count))
        return false;
    // Pads to six places: ".25" reads as 25 with two digits and becomes 250000 microseconds.
    for (; count < 6; ++count)
        digits *= 10;
    *micros = digits;
    // Finer digits than a microsecond change nothing a frame can show.
    while (std::isdigit(static_cast<unsigned char>(**text)))
        ++*text;
    return true;
}

uint64_t MicrosToTicks(uint64_t micros)
{
    // Multiplies before dividing to keep the precision: 500000 microseconds give 45000 ticks.
    return micros * kClockRate / 1000000;
}

// YYYY-MM-DDTHH:MM:SS[.mmm]; false when text is not one.
bool ParseClock(const char* text, int64_t* clockMs)
{
    uint64_t field[6] = {};
    uint32_t count = 0;
    const char separators[] = {'-', '-', 'T', ':', ':'};
    const uint32_t widths[] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        // Fields must have their full width, so a month written "1" instead of "01" fails.
        if (!ReadDigits(&text, widths[i], &field[i], &count) || count != widths[i])
            return false;
        // The last field has no separator; the text then stands at the fraction or at the end.
        if (i < 5 && *text++ != separators[i])
            return false;
    }
    uint64_t micros = 0;
    if (!ReadFraction(&text, &micros) || *text != '\0')
        return false;
    if (field[1] < 1 || field[1] > 12 || field[2] < 1 || field[2] > 31 || field[3] > 23 || field[4] > 59 ||
        field[5] > 59)
        return false;
    *clockMs = RecorderClockMs(static_cast<int>(field[0]), static_cast<int>(field[1]), static_cast<int>(field[2]),
                               static_cast<int>(field[3]), static_cast<int>(field[4]), static_cast<int>(field[5]),
                               static_cast<int>(micros / 1000));
    // RecorderClockMs uses 0 for a date it cannot count, so 0 is a failure here.
    return *clockMs != 0;
}

}  // namespace

bool ParseTimeOffset(const char* text, uint64_t* ticks)
{
    // Up to three fields separated by colons: [HH:]MM:SS, the last one with
    // a fraction; a lone field is seconds of any size.
    uint64_t fields[3] = {};
    int used = 0;
    for (;;) {
        uint64_t value = 0;
        uint32_t count = 0;
        // A fourth field is refused before it could be stored past the array. Nine digits a field
        // keep the sums below well inside 64 bits.
        if (used == 3 || !ReadDigits(&text, 9, &value, &count))
            return false;
        fields[used++] = value;
        if (*text != ':')
            break;
        ++text;
    }
    uint64_t micros = 0;
    if (!ReadFraction(&text, &micros) || *text != '\0')
        return false;
    uint64_t seconds = fields[used - 1];
    if (used >= 2) {
        const uint64_t minutes = fields[used - 2];
        // Only the leading field may exceed 59: "90:00" is 5400 seconds, but "1:90:00" is refused.
        if (seconds > 59 || (used == 3 && minutes > 59))
            return false;
        // "1:02:03.5" gives 3 + 2 * 60 + 3600 = 3723 seconds, and with the fraction 335115000
        // ticks.
        seconds += minutes * 60 + (used == 3 ? fields[0] * 3600 : 0);
    }
    *ticks = seconds * kClockRate + MicrosToTicks(micros);
    return true;
}

bool ParseTimeBound(const char* text, TimeBound* bound)
{
    int64_t clockMs = 0;
    // No text fits both forms: a date needs a '-' after its year, which an offset never accepts.
    if (ParseClock(text, &clockMs)) {
        bound->kind = TimeBound::TIME_CLOCK;
        bound->clockMs = clockMs;
        return true;
    }
    uint64_t ticks = 0;
    if (!ParseTimeOffset(text, &ticks))
        return false;
    bound->kind = TimeBound::TIME_OFFSET;
    bound->ticks = ticks;
    return true;
}

int64_t RecorderClockMs(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    if (year <= 0 || month <= 0 || day <= 0)
        return 0;
    vt::CalendarTime date;
    date.year = year;
    date.month = month;
    date.day = day;
    date.hour = hour;
    date.minute = minute;
    date.second = second;
    const int64_t seconds = vt::FromUtcTime(date);
    // The remainder keeps the milliseconds from running into the next second. Times up to the
    // start of 1970 give 0, the value for no date.
    return seconds > 0 ? seconds * 1000 + millisecond % 1000 : 0;
}
