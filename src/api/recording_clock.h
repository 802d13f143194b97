// The recorder's wall-clock dates of the frames as UTC. The recorder writes
// its local time; it is read in the machine's zone, or in the zone the host
// names with the "tz" option when the recorder stood elsewhere.
#ifndef VINTREL_API_RECORDING_CLOCK_H
#define VINTREL_API_RECORDING_CLOCK_H

#include <cstdint>
#include <memory>

#include "media/frame_info.h"
#include "platform/time_zone.h"

class CRecordingClock {
public:
    // VT_SetOption "tz": an IANA zone name; false for a zone not known.
    bool SetZone(const char* name);
    // The frame's date in milliseconds since 1970 UTC; 0 for a frame without one.
    int64_t UtcMsOf(const FrameInfo& frame);

private:
    // Null: the machine's zone.
    std::unique_ptr<vt::CTimeZone> m_zone;
    // Frames of one second share their reading.
    bool m_haveLast = false;
    vt::CalendarTime m_last;
    int64_t m_lastUtc = 0;
};

#endif
