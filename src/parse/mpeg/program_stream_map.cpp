/*
 * Reads the elementary stream entries of a program stream map into a StreamMap, stepping over the
 * descriptors.
 */
#include "parse/mpeg/program_stream_map.h"

#include <algorithm>

#include "media/byte_reader.h"

uint32_t ReadProgramStreamMap(const uint8_t* bytes, uint32_t available, StreamMap* map)
{
    if (available < 6)
        return 0;
    // Returned even when fewer bytes are available, so the result can exceed them.
    const uint32_t size = 6 + Be16(bytes + 4);
    const uint32_t end = std::min(size, available);
    map->clear();
    if (end < 10)
        return size;
    const uint32_t info = Be16(bytes + 8);
    uint32_t at = 10 + info;
    if (at + 2 > end)
        return size;
    const uint32_t entriesEnd = std::min(at + 2 + Be16(bytes + at), end);
    for (at += 2; at + 4 <= entriesEnd;) {
        const uint8_t type = bytes[at];
        const uint8_t id = bytes[at + 1];
        map->emplace(StreamKey(id), type);  // a repeated id keeps its first entry
        // Each entry is 4 bytes plus its own descriptors, whose length is in its last two.
        at += 4 + Be16(bytes + at + 2);
    }
    return size;
}
