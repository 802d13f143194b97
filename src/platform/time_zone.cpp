#include "platform/time_zone.h"

#include <cstdio>
#include <cstdlib>

#include "platform/zone_rule.h"

namespace vt {

namespace {

// The runtime's local time: the offset is what its broken-down local date
// differs from the UTC one by.
class CMachineZone : public CTimeZone {
public:
    int32_t OffsetAt(int64_t utcSeconds) const override
    {
        CalendarTime local;
        if (!ToLocalTime(utcSeconds, &local))
            return 0;
        return static_cast<int32_t>(FromUtcTime(local) - utcSeconds);
    }
};

class CFixedZone : public CTimeZone {
public:
    int32_t OffsetAt(int64_t) const override { return 0; }
};

// Letters, digits and "/_+-" as the database's names use them; no dot, so
// that a name cannot climb out of the zoneinfo directory.
bool IsZoneName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name[0] == '/' || name[0] == '-' || name.back() == '/')
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '+' || c == '-' || c == '/';
        if (!plain || (c == '/' && name[i + 1] == '/'))
            return false;
    }
    return true;
}

std::string ZoneInfoDirectory()
{
    const char* dir = std::getenv("TZDIR");
    if (dir && *dir)
        return dir;
#if defined(_WIN32)
    return "";
#else
    return "/usr/share/zoneinfo";
#endif
}

// The file's bytes; false when it cannot be read or is far larger than any zone.
bool ReadSmallFile(const std::string& path, std::string* bytes)
{
    std::FILE* file = OpenSharedFile(path, "rb");
    if (!file)
        return false;
    char block[4096];
    size_t got = 0;
    bytes->clear();
    while ((got = std::fread(block, 1, sizeof block, file)) > 0 && bytes->size() < (1u << 20))
        bytes->append(block, got);
    const bool ok = !std::ferror(file) && bytes->size() < (1u << 20);
    std::fclose(file);
    return ok;
}

}  // namespace

const CTimeZone& MachineTimeZone()
{
    static const CMachineZone zone;
    return zone;
}

std::unique_ptr<CTimeZone> LoadTimeZone(const std::string& name)
{
    if (!IsZoneName(name))
        return nullptr;
    const std::string dir = ZoneInfoDirectory();
    std::string bytes;
    if (!dir.empty() && ReadSmallFile(dir + "/" + name, &bytes))
        return ParseZoneInfo(bytes);
    // UTC needs no database, also where none is installed.
    if (name == "UTC" || name == "Etc/UTC")
        return std::unique_ptr<CTimeZone>(new CFixedZone);
    return nullptr;
}

int64_t UtcFromLocal(const CalendarTime& local, const CTimeZone& zone)
{
    // The local date's fields read as if they were UTC, by the calendar
    // itself: the runtimes of some systems know no dates before 1970.
    // Fields past their range carry over into the next, as with mktime.
    const int64_t months = int64_t{local.year} * 12 + local.month - 1;
    const int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
    const int month = static_cast<int>(months - year * 12) + 1;
    const int64_t wall = (DaysFromCivil(year, month, 1) + local.day - 1) * 86400 + int64_t{local.hour} * 3600 +
                         int64_t{local.minute} * 60 + local.second;
    // An offset that holds at wall − offset reads the date rightly; the
    // offsets in force a day before and after are all it can be.
    constexpr int64_t kDay = 86400;
    const int32_t candidates[3] = {zone.OffsetAt(wall - kDay), zone.OffsetAt(wall), zone.OffsetAt(wall + kDay)};
    bool found = false;
    int64_t first = 0;
    for (int32_t offset : candidates) {
        const int64_t utc = wall - offset;
        if (zone.OffsetAt(utc) == offset && (!found || utc < first)) {
            first = utc;
            found = true;
        }
    }
    return found ? first : wall - candidates[0];
}

}  // namespace vt
