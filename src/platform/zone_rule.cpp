#include "platform/zone_rule.h"

#include <cctype>

namespace vt {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t a, int64_t b)
{
    return a - FloorDiv(a, b) * b;
}

bool IsLeapYear(int64_t year)
{
    return FloorMod(year, 4) == 0 && (FloorMod(year, 100) != 0 || FloorMod(year, 400) == 0);
}

// Days from 0001-01-01 to the first of January of year.
int64_t DaysBeforeYear(int64_t year)
{
    const int64_t past = year - 1;
    return past * 365 + FloorDiv(past, 4) - FloorDiv(past, 100) + FloorDiv(past, 400);
}

// Reads the rule text left to right.
class CRuleText {
public:
    explicit CRuleText(const std::string& text) : m_text(text) {}
    bool AtEnd() const { return m_at == m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++m_at;
        return true;
    }

    // A zone abbreviation: letters, or anything but '>' between '<' and '>'.
    bool Name()
    {
        const size_t from = m_at;
        if (Take('<')) {
            while (!AtEnd() && Peek() != '>')
                ++m_at;
            return Take('>') && m_at - from > 2;
        }
        while (std::isalpha(static_cast<unsigned char>(Peek())))
            ++m_at;
        return m_at > from;
    }

    // [+-]hh[:mm[:ss]] in seconds, hours up to maxHours.
    bool Clock(int maxHours, int32_t* seconds)
    {
        const bool negative = Peek() == '-';
        if (Peek() == '+' || Peek() == '-')
            ++m_at;
        int32_t parts[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            if (i > 0 && !Take(':'))
                break;
            int32_t value = 0;
            if (!Number(i == 0 ? 3 : 2, &value))
                return false;
            parts[i] = value;
        }
        if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59)
            return false;
        const int32_t total = parts[0] * 3600 + parts[1] * 60 + parts[2];
        *seconds = negative ? -total : total;
        return true;
    }

    // Up to maxDigits decimal digits, at least one.
    bool Number(int maxDigits, int32_t* value)
    {
        int digits = 0;
        *value = 0;
        while (digits < maxDigits && std::isdigit(static_cast<unsigned char>(Peek()))) {
            *value = *value * 10 + (Peek() - '0');
            ++m_at;
            ++digits;
        }
        return digits > 0;
    }

private:
    const std::string& m_text;
    size_t m_at = 0;
};

bool ParseRuleDate(CRuleText& text, ZoneRuleDate* date)
{
    int32_t a = 0;
    if (text.Take('M')) {
        int32_t week = 0;
        int32_t weekday = 0;
        if (!text.Number(2, &a) || !text.Take('.') || !text.Number(1, &week) || !text.Take('.') ||
            !text.Number(1, &weekday) || a < 1 || a > 12 || week < 1 || week > 5 || weekday > 6)
            return false;
        date->form = 'M';
        date->month = a;
        date->week = week;
        date->weekday = weekday;
    } else if (text.Take('J')) {
        if (!text.Number(3, &a) || a < 1 || a > 365)
            return false;
        date->form = 'J';
        date->day = a;
    } else {
        if (!text.Number(3, &a) || a > 365)
            return false;
        date->form = 'D';
        date->day = a;
    }
    date->time = 7200;
    // Times past a day or before it shift the change to a neighbouring day.
    return !text.Take('/') || text.Clock(167, &date->time);
}

// Seconds since 1970 of the local time the date gives in year.
int64_t LocalChangeTime(const ZoneRuleDate& date, int64_t year)
{
    const int64_t newYear = DaysFromCivil(year, 1, 1);
    int64_t day = 0;
    if (date.form == 'J') {
        day = newYear + date.day - 1 + (IsLeapYear(year) && date.day >= 60 ? 1 : 0);
    } else if (date.form == 'D') {
        day = newYear + date.day;
    } else {
        const int64_t first = DaysFromCivil(year, date.month, 1);
        const int64_t next = date.month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, date.month + 1, 1);
        // 1970-01-01 was a Thursday.
        const int64_t firstWeekday = FloorMod(first + 4, 7);
        day = first + FloorMod(date.weekday - firstWeekday, 7) + int64_t{date.week - 1} * 7;
        // Week 5 is the last such weekday of the month.
        while (day >= next)
            day -= 7;
    }
    return day * kSecondsPerDay + date.time;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day)
{
    static const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t leapDay = month > 2 && IsLeapYear(year) ? 1 : 0;
    return DaysBeforeYear(year) - DaysBeforeYear(1970) + kDaysBeforeMonth[(month - 1) % 12] + leapDay + day - 1;
}

int64_t YearOfDays(int64_t days)
{
    int64_t year = 1970 + FloorDiv(days, 365);
    while (DaysFromCivil(year, 1, 1) > days)
        --year;
    while (DaysFromCivil(year + 1, 1, 1) <= days)
        ++year;
    return year;
}

bool ParseZoneRule(const std::string& source, ZoneRule* rule)
{
    CRuleText text(source);
    int32_t west = 0;
    *rule = ZoneRule{};
    if (!text.Name() || !text.Clock(24, &west))
        return false;
    // The rule counts hours west of Greenwich; offsets here count east.
    rule->standardOffset = -west;
    rule->daylightOffset = rule->standardOffset;
    if (text.AtEnd())
        return true;
    if (!text.Name())
        return false;
    rule->daylight = true;
    rule->daylightOffset = rule->standardOffset + 3600;
    const char next = text.Peek();
    if (next == '+' || next == '-' || std::isdigit(static_cast<unsigned char>(next))) {
        if (!text.Clock(24, &west))
            return false;
        rule->daylightOffset = -west;
    }
    if (text.AtEnd()) {
        // A zone that names daylight saving time without its days keeps the
        // days the C runtimes take then: second Sunday of March to first of November.
        rule->start = ZoneRuleDate{'M', 3, 2, 0, 0, 7200};
        rule->end = ZoneRuleDate{'M', 11, 1, 0, 0, 7200};
        return true;
    }
    return text.Take(',') && ParseRuleDate(text, &rule->start) && text.Take(',') && ParseRuleDate(text, &rule->end) &&
           text.AtEnd();
}

int32_t RuleOffsetAt(const ZoneRule& rule, int64_t utcSeconds)
{
    if (!rule.daylight)
        return rule.standardOffset;
    const int64_t year = YearOfDays(FloorDiv(utcSeconds + rule.standardOffset, kSecondsPerDay));
    const int64_t start = LocalChangeTime(rule.start, year) - rule.standardOffset;
    const int64_t end = LocalChangeTime(rule.end, year) - rule.daylightOffset;
    // South of the equator daylight saving time spans the turn of the year.
    const bool daylight = start < end ? utcSeconds >= start && utcSeconds < end : utcSeconds < end || utcSeconds >= start;
    return daylight ? rule.daylightOffset : rule.standardOffset;
}

}  // namespace vt
