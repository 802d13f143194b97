#include "media/segment_paths.h"

#include <cstdio>

std::string SegmentPath(const std::string& path, uint32_t number)
{
    // Both separators count, as a path given to the library may use either.
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // A leading dot (".mp4") names a hidden file, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        dot = path.size();
    char digits[16];
    std::snprintf(digits, sizeof digits, "-%03u", static_cast<unsigned>(number));
    return path.substr(0, dot) + digits + path.substr(dot);
}
