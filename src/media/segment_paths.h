// The names of the files a split output is written to: OUT.EXT becomes
// OUT-001.EXT, OUT-002.EXT, … (three digits at least, more past 999). The
// library writes them and the tool lists them, so the rule lives here once.
#ifndef VINTREL_MEDIA_SEGMENT_PATHS_H
#define VINTREL_MEDIA_SEGMENT_PATHS_H

#include <cstdint>
#include <string>

// The path of file number (from 1) of a split output given as path. The
// number goes before the extension of the last path component; a name
// without an extension ends with it.
std::string SegmentPath(const std::string& path, uint32_t number);

#endif
