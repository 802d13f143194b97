/*
 * Reads the platform's calendar clock and moves Unix seconds to the 1904 epoch, keeping the low 32
 * bits.
 */
#include "mux/common/byte_writer.h"

#include "platform/platform.h"

int64_t CurrentTime64()
{
    return vt::CurrentCalendarTime();
}

uint32_t Mp4TimeFromUnix(int64_t unixSeconds)
{
    constexpr int64_t kSeconds1904To1970 = 2082844800;
    return static_cast<uint32_t>(static_cast<uint64_t>(unixSeconds + kSeconds1904To1970));
}

uint32_t CurrentMp4Time()
{
    return Mp4TimeFromUnix(CurrentTime64());
}
