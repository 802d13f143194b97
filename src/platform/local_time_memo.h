// The last date read as local time and its result, so that a stream whose
// frames carry the same second many times over asks the C library once per
// second: each of its calls looks at the system's time zone file anew, and
// those look-ups cost more than the rest of a frame's conversion.
#ifndef VINTREL_PLATFORM_LOCAL_TIME_MEMO_H
#define VINTREL_PLATFORM_LOCAL_TIME_MEMO_H

#include <cstdint>

#include "platform/platform.h"

namespace vt {

class CLocalTimeMemo {
public:
    // What FromLocalTime gives for the date.
    int64_t FromLocal(const CalendarTime& t)
    {
        if (!m_valid || !Same(t, m_date)) {
            m_seconds = FromLocalTime(t);
            m_date = t;
            m_valid = true;
        }
        return m_seconds;
    }

private:
    static bool Same(const CalendarTime& a, const CalendarTime& b)
    {
        return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
               a.month == b.month && a.year == b.year;
    }

    bool m_valid = false;
    CalendarTime m_date;
    int64_t m_seconds = 0;
};

}  // namespace vt

#endif
