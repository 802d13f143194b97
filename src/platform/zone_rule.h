// The rule a zoneinfo file ends with, in the POSIX TZ form
// ("CET-1CEST,M3.5.0,M10.5.0/3"): the offsets of standard and daylight
// saving time and the days they begin, which hold past the file's last
// listed change.
#ifndef VINTREL_PLATFORM_ZONE_RULE_H
#define VINTREL_PLATFORM_ZONE_RULE_H

#include <cstdint>
#include <string>

namespace vt {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day);
// The year in which the day (since 1970-01-01) falls.
int64_t YearOfDays(int64_t days);

struct ZoneRuleDate {
    char form = 'M';   // 'M' month.week.weekday, 'J' day 1-365 without Feb 29, 'D' day 0-365
    int month = 0;     // 'M': 1 to 12
    int week = 0;      // 'M': 1 to 5, 5 the last
    int weekday = 0;   // 'M': 0 Sunday to 6
    int day = 0;       // 'J', 'D'
    int32_t time = 7200;  // seconds after local midnight; may be negative or past a day
};

struct ZoneRule {
    int32_t standardOffset = 0;  // seconds east of UTC
    int32_t daylightOffset = 0;
    bool daylight = false;       // the zone has daylight saving time at all
    ZoneRuleDate start;          // in standard time
    ZoneRuleDate end;            // in daylight saving time
};

// False for text that is no rule.
bool ParseZoneRule(const std::string& text, ZoneRule* rule);
// The offset the rule gives at the instant.
int32_t RuleOffsetAt(const ZoneRule& rule, int64_t utcSeconds);

}  // namespace vt

#endif
