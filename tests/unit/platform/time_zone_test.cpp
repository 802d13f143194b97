#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/time_zone.h"
#include "platform/zone_rule.h"

namespace {

struct LocalCase {
    const char* zone;
    vt::CalendarTime local;
    vt::CalendarTime utc;
};

// Local dates and the instants they stand for.
const LocalCase kLocalCases[] = {
    {"UTC", {2024, 3, 1, 8, 0, 0}, {2024, 3, 1, 8, 0, 0}},
    {"Europe/Berlin", {2024, 3, 1, 8, 0, 0}, {2024, 3, 1, 7, 0, 0}},  // winter time
    {"Europe/Berlin", {2024, 7, 1, 8, 0, 0}, {2024, 7, 1, 6, 0, 0}},  // summer time
    // The clocks go back from 03:00 to 02:00: 02:30 occurs twice, first in summer time.
    {"Europe/Berlin", {2024, 10, 27, 2, 30, 0}, {2024, 10, 27, 0, 30, 0}},
    {"Europe/Berlin", {2024, 10, 27, 1, 59, 59}, {2024, 10, 26, 23, 59, 59}},
    {"Europe/Berlin", {2024, 10, 27, 3, 0, 0}, {2024, 10, 27, 2, 0, 0}},
    // The clocks go forward from 02:00 to 03:00: 02:30 never occurs and is
    // read with winter time, as 03:30 of summer time.
    {"Europe/Berlin", {2024, 3, 31, 2, 30, 0}, {2024, 3, 31, 1, 30, 0}},
    {"Europe/Berlin", {2024, 3, 31, 3, 0, 0}, {2024, 3, 31, 1, 0, 0}},
    // Past the changes the file lists, its closing rule decides.
    {"Europe/Berlin", {2100, 7, 1, 12, 0, 0}, {2100, 7, 1, 10, 0, 0}},
    {"Europe/Berlin", {2100, 12, 1, 12, 0, 0}, {2100, 12, 1, 11, 0, 0}},
    // Before its rules: 1950 had no summer time in Berlin.
    {"Europe/Berlin", {1950, 7, 1, 12, 0, 0}, {1950, 7, 1, 11, 0, 0}},
    // West of Greenwich; 01:30 occurs twice on the first Sunday of November.
    {"America/New_York", {2024, 11, 3, 1, 30, 0}, {2024, 11, 3, 5, 30, 0}},
    {"America/New_York", {2024, 1, 15, 9, 0, 0}, {2024, 1, 15, 14, 0, 0}},
    // South of the equator summer time spans the new year; 02:30 occurs twice in April.
    {"Australia/Sydney", {2024, 1, 1, 0, 0, 0}, {2023, 12, 31, 13, 0, 0}},
    {"Australia/Sydney", {2024, 4, 7, 2, 30, 0}, {2024, 4, 6, 15, 30, 0}},
    {"Australia/Sydney", {2024, 7, 1, 10, 0, 0}, {2024, 7, 1, 0, 0, 0}},
    // An offset of hours and a half, without summer time.
    {"Asia/Kolkata", {2024, 6, 1, 12, 0, 0}, {2024, 6, 1, 6, 30, 0}},
    // Fields past their range carry over: month 13 and 24:00.
    {"UTC", {2023, 13, 1, 0, 0, 0}, {2024, 1, 1, 0, 0, 0}},
    {"Europe/Berlin", {2024, 2, 29, 24, 0, 0}, {2024, 2, 29, 23, 0, 0}},
};

// Seconds since 1970 of a UTC date, by the calendar (the Windows runtime
// knows no dates before 1970).
int64_t Seconds(const vt::CalendarTime& t)
{
    return vt::DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

void ExpectCase(const LocalCase& c, const vt::CTimeZone& zone)
{
    const int64_t got = vt::UtcFromLocal(c.local, zone);
    EXPECT_EQ(got, Seconds(c.utc)) << c.zone << " " << c.local.year << "-" << c.local.month << "-" << c.local.day
                                   << " " << c.local.hour << ":" << c.local.minute << " is off by "
                                   << (got - Seconds(c.utc)) << " s";
}

TEST(TimeZoneTest, NamedZonesReadLocalDates)
{
    for (const LocalCase& c : kLocalCases) {
        std::unique_ptr<vt::CTimeZone> zone = vt::LoadTimeZone(c.zone);
        ASSERT_NE(zone, nullptr) << c.zone;
        ExpectCase(c, *zone);
    }
}

// Run once with the tests' TZ=UTC and once more under a zone with summer
// time (see tests/CMakeLists.txt): the machine's zone reads the same dates as
// the named zone of that name, the doubled hour included.
TEST(MachineZoneTest, ReadsLocalDatesByTheEnvironmentsZone)
{
    const char* tz = std::getenv("TZ");
    ASSERT_NE(tz, nullptr) << "the tests set TZ";
    int checked = 0;
    for (const LocalCase& c : kLocalCases) {
        if (std::string(c.zone) != tz)
            continue;
        ExpectCase(c, vt::MachineTimeZone());
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no cases for TZ=" << tz;
}

TEST(TimeZoneTest, RefusesWhatIsNoZone)
{
    const char* const kNames[] = {
        "",                    // nothing
        "Mars/Olympus_Mons",   // no such zone
        "Europe",              // a directory
        "../zoneinfo/UTC",     // climbs out of the directory
        "/usr/share/zoneinfo/UTC",  // a path
        "Europe//Berlin",      // not as the database spells it
        "CET-1CEST",           // a rule, not a name
    };
    for (const char* name : kNames)
        EXPECT_EQ(vt::LoadTimeZone(name), nullptr) << name;
    EXPECT_EQ(vt::ParseZoneInfo("TZif2 and then nothing"), nullptr);
}

// Every cut of a real zoneinfo file: without all of its data it is no zone;
// with the data, a cut rule only loses the rule.
TEST(TimeZoneTest, ACutZoneInfoFileIsNoZone)
{
    std::string bytes;
    const char* dir = std::getenv("TZDIR");
    const std::string path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/Europe/Berlin";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << "tzdata is installed by scripts/install-deps.sh";
    char block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, got);
    std::fclose(file);
    // The closing rule stands between the last two newlines.
    const size_t ruleAt = bytes.rfind('\n', bytes.size() - 2);
    ASSERT_NE(ruleAt, std::string::npos);
    for (size_t length = 0; length < bytes.size(); ++length) {
        const bool whole = length >= ruleAt;
        EXPECT_EQ(vt::ParseZoneInfo(bytes.substr(0, length)) != nullptr, whole) << "cut at " << length;
    }
    std::unique_ptr<vt::CTimeZone> zone = vt::ParseZoneInfo(bytes);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->OffsetAt(4118601600), 7200);  // 2100-07-07, by the closing rule
}

struct RuleCase {
    const char* rule;
    vt::CalendarTime utc;
    int32_t offset;
};

TEST(ZoneRuleTest, GivesTheOffsetOfTheSeason)
{
    const RuleCase kCases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2030, 3, 31, 0, 59, 59}, 3600},  // last Sunday of March, before 02:00 CET
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2030, 3, 31, 1, 0, 0}, 7200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2030, 10, 27, 0, 59, 59}, 7200},  // back at 03:00 CEST
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2030, 10, 27, 1, 0, 0}, 3600},
        {"EST5EDT,M3.2.0,M11.1.0", {2030, 3, 10, 7, 0, 0}, -4 * 3600},
        {"EST5EDT", {2030, 7, 1, 0, 0, 0}, -4 * 3600},                   // days left out: March to November
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", {2030, 1, 15, 0, 0, 0}, 11 * 3600},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", {2030, 6, 15, 0, 0, 0}, 10 * 3600},
        {"<+0330>-3:30", {2030, 6, 15, 0, 0, 0}, 3 * 3600 + 1800},         // quoted name, minutes
        {"IST-1GMT0,M10.5.0,M3.5.0/1", {2030, 1, 15, 0, 0, 0}, 0},       // winter is the "daylight" time
        {"IST-1GMT0,M10.5.0,M3.5.0/1", {2030, 7, 15, 0, 0, 0}, 3600},
        {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", {2030, 7, 1, 0, 0, 0}, -2 * 3600},  // negative change times
        {"XXX3YYY,J60/0,J300/0", {2032, 3, 1, 12, 0, 0}, -2 * 3600},      // J60 is 1 March, also in a leap year
        {"XXX3YYY,J60/0,J300/0", {2032, 2, 29, 12, 0, 0}, -3 * 3600},
        {"XXX3YYY,59/0,300/0", {2032, 2, 29, 12, 0, 0}, -2 * 3600},       // day 59 counted from 0 is 29 February
    };
    for (const RuleCase& c : kCases) {
        vt::ZoneRule rule;
        ASSERT_TRUE(vt::ParseZoneRule(c.rule, &rule)) << c.rule;
        EXPECT_EQ(vt::RuleOffsetAt(rule, Seconds(c.utc)), c.offset)
            << c.rule << " at " << c.utc.month << "-" << c.utc.day << " " << c.utc.hour << ":" << c.utc.minute;
    }
    vt::ZoneRule rule;
    for (const char* bad : {"", "CET", "CET-1CEST,M3.5.0", "CET-1CEST,M13.1.0,M10.5.0", "<+03-3", "CET-1CEST,J0,J10"})
        EXPECT_FALSE(vt::ParseZoneRule(bad, &rule)) << bad;
}

TEST(ZoneRuleTest, CountsDaysOfTheCalendar)
{
    EXPECT_EQ(vt::DaysFromCivil(1970, 1, 1), 0);
    EXPECT_EQ(vt::DaysFromCivil(2000, 3, 1), 11017);
    EXPECT_EQ(vt::DaysFromCivil(1969, 12, 31), -1);
    EXPECT_EQ(vt::DaysFromCivil(1600, 1, 1), -135140);
    for (int64_t days : {int64_t{-135140}, int64_t{-1}, int64_t{0}, int64_t{11016}, int64_t{11017}, int64_t{47482}})
        EXPECT_EQ(vt::DaysFromCivil(vt::YearOfDays(days), 1, 1) <= days &&
                      days < vt::DaysFromCivil(vt::YearOfDays(days) + 1, 1, 1),
                  true)
            << days;
}

}  // namespace
