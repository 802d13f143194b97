#include "api/recording_clock.h"

bool CRecordingClock::SetZone(const char* name)
{
    std::unique_ptr<vt::CTimeZone> zone = vt::LoadTimeZone(name);
    if (!zone)
        return false;
    m_zone = std::move(zone);
    m_lastWall = -1;
    return true;
}

int64_t CRecordingClock::UtcMsOf(const FrameInfo& frame)
{
    if (frame.year == 0 || frame.month == 0 || frame.day == 0)
        return 0;
    vt::CalendarTime date;
    date.year = static_cast<int>(frame.year);
    date.month = static_cast<int>(frame.month);
    date.day = static_cast<int>(frame.day);
    date.hour = static_cast<int>(frame.hour);
    date.minute = static_cast<int>(frame.minute);
    date.second = static_cast<int>(frame.second);
    const int64_t wall = vt::FromUtcTime(date);
    if (wall != m_lastWall) {
        m_lastWall = wall;
        m_lastUtc = vt::UtcFromLocal(date, m_zone ? *m_zone : vt::MachineTimeZone());
    }
    return m_lastUtc > 0 ? m_lastUtc * 1000 + frame.millisecond % 1000 : 0;
}
