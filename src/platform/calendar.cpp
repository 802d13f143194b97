/*
 * Converts between seconds since 1970 and calendar fields, in local time or UTC. The conversions
 * go through std::tm, with FromTm and ToTm shifting between its offsets and plain years and
 * months, and the platform branches differ in the library calls they use.
 */
#include "platform.h"

#include <ctime>

namespace vt {

namespace {

void FromTm(const std::tm& tm, CalendarTime* out)
{
    // std::tm counts years from 1900 and months from 0: 124 and 0 become year 2024, month 1.
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
}

std::tm ToTm(const CalendarTime& t)
{
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    // A negative value makes the library work out whether daylight saving time applies on that
    // date.
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace

// time_t has 32 bits on 32-bit Windows; its 64-bit functions reach past 2038.

int64_t CurrentCalendarTime()
{
#if defined(_WIN32)
    return static_cast<int64_t>(_time64(nullptr));
#else
    return static_cast<int64_t>(std::time(nullptr));
#endif
}

bool ToLocalTime(int64_t seconds, CalendarTime* out)
{
    std::tm tm{};
#if defined(_WIN32)
    __time64_t t = seconds;
    if (_localtime64_s(&tm, &t) != 0)
        return false;
#else
    std::time_t t = static_cast<std::time_t>(seconds);
    if (localtime_r(&t, &tm) == nullptr)
        return false;
#endif
    // Reached only after a successful conversion, so a failure leaves *out as it was.
    FromTm(tm, out);
    return true;
}

bool ToUtcTime(int64_t seconds, CalendarTime* out)
{
    std::tm tm{};
#if defined(_WIN32)
    __time64_t t = seconds;
    if (_gmtime64_s(&tm, &t) != 0)
        return false;
#else
    std::time_t t = static_cast<std::time_t>(seconds);
    if (gmtime_r(&t, &tm) == nullptr)
        return false;
#endif
    FromTm(tm, out);
    return true;
}

int64_t FromLocalTime(const CalendarTime& t)
{
    std::tm tm = ToTm(t);
#if defined(_WIN32)
    return _mktime64(&tm);
#else
    return static_cast<int64_t>(std::mktime(&tm));
#endif
}

int64_t FromUtcTime(const CalendarTime& t)
{
    std::tm tm = ToTm(t);
    // UTC has no daylight saving time, so the -1 from ToTm is replaced.
    tm.tm_isdst = 0;
#if defined(_WIN32)
    return _mkgmtime64(&tm);
#else
    return static_cast<int64_t>(timegm(&tm));
#endif
}

}  // namespace vt
