// Local dates turned into UTC by the rules of a time zone: the machine's, as
// the C runtime knows it, or one named as in the IANA time zone database,
// read from the system's zoneinfo files. A named zone never touches the
// process's TZ, so conversions on other threads are not disturbed.
#ifndef VINTREL_PLATFORM_TIME_ZONE_H
#define VINTREL_PLATFORM_TIME_ZONE_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace vt {

class CTimeZone {
public:
    virtual ~CTimeZone() = default;
    // Seconds east of UTC in force at the instant (seconds since 1970 UTC).
    virtual int32_t OffsetAt(int64_t utcSeconds) const = 0;
};

// The machine's zone: the runtime's local time (TZ, or the system setting).
const CTimeZone& MachineTimeZone();

// The zone of an IANA name such as "Europe/Berlin" or "UTC", from the
// zoneinfo directory (TZDIR when set, else /usr/share/zoneinfo); null for a
// name that is no zone there, or not a plain zone name at all.
std::unique_ptr<CTimeZone> LoadTimeZone(const std::string& name);

// The zone described by the text of a zoneinfo file; null when it is none.
std::unique_ptr<CTimeZone> ParseZoneInfo(const std::string& bytes);

// The local date as seconds since 1970 UTC by the zone's rules. A date that
// occurs twice (the hour the clocks go back) is its first occurrence. A date
// that never occurs (the hour the clocks skip going forward) is read with the
// offset in force before the change: 02:30 on a night the clocks jump from
// 02:00 to 03:00 is 03:30 of the new time.
int64_t UtcFromLocal(const CalendarTime& local, const CTimeZone& zone);

}  // namespace vt

#endif
