#include "api/recording_clock.h"

bool CRecordingClock::SetZone(const char* name)
{
    std::unique_ptr<vt::CTimeZone> zone = vt::LoadTimeZone(name);
    if (!zone)
        return false;
    m_zone = std::move(zone);
    m_haveLast = false;
    return true;
}

int64_t CRecordingClock::UtcMsOf(const FrameInfo& frame)
{
    // A year beyond four digits is no date a recorder wrote (and would
    // overflow the milliseconds). Fields past their range carry over, as the
    // C runtime's mktime has them: 24:00 is midnight of the next day.
    if (frame.year == 0 || frame.month == 0 || frame.day == 0 || frame.year > 9999 || frame.month > 0xFFFF ||
        frame.day > 0xFFFF || frame.hour > 0xFFFF || frame.minute > 0xFFFF || frame.second > 0xFFFF)
        return 0;
    vt::CalendarTime date;
    date.year = static_cast<int>(frame.year);
    date.month = static_cast<int>(frame.month);
    date.day = static_cast<int>(frame.day);
    date.hour = static_cast<int>(frame.hour);
    date.minute = static_cast<int>(frame.minute);
    date.second = static_cast<int>(frame.second);
    const bool same = m_haveLast && date.year == m_last.year && date.month == m_last.month && date.day == m_last.day &&
                      date.hour == m_last.hour && date.minute == m_last.minute && date.second == m_last.second;
    if (!same) {
        m_haveLast = true;
        m_last = date;
        m_lastUtc = vt::UtcFromLocal(date, m_zone ? *m_zone : vt::MachineTimeZone());
    }
    return m_lastUtc > 0 ? m_lastUtc * 1000 + frame.millisecond % 1000 : 0;
}
