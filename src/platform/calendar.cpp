#include "platform.h"

#include <ctime>

namespace vt {

namespace {

void FromTm(const std::tm& tm, CalendarTime* out)
{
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
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace

int64_t CurrentCalendarTime()
{
    return static_cast<int64_t>(std::time(nullptr));
}

bool ToLocalTime(int64_t seconds, CalendarTime* out)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#if defined(_WIN32)
    if (localtime_s(&tm, &t) != 0)
        return false;
#else
    if (localtime_r(&t, &tm) == nullptr)
        return false;
#endif
    FromTm(tm, out);
    return true;
}

bool ToUtcTime(int64_t seconds, CalendarTime* out)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
#if defined(_WIN32)
    if (gmtime_s(&tm, &t) != 0)
        return false;
#else
    if (gmtime_r(&t, &tm) == nullptr)
        return false;
#endif
    FromTm(tm, out);
    return true;
}

int64_t FromLocalTime(const CalendarTime& t)
{
    std::tm tm = ToTm(t);
    std::time_t result = std::mktime(&tm);
    return result == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(result);
}

int64_t FromUtcTime(const CalendarTime& t)
{
    std::tm tm = ToTm(t);
    tm.tm_isdst = 0;
#if defined(_WIN32)
    std::time_t result = _mkgmtime(&tm);
#else
    std::time_t result = timegm(&tm);
#endif
    return result == static_cast<std::time_t>(-1) ? -1 : static_cast<int64_t>(result);
}

}  // namespace vt
