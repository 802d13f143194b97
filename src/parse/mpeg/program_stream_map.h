// The program stream map (00 00 01 BC) of an MPEG-2 program stream: the
// coding of each elementary stream.
#ifndef VINTREL_PARSE_PROGRAM_STREAM_MAP_H
#define VINTREL_PARSE_PROGRAM_STREAM_MAP_H

#include <cstdint>
#include <map>

// Stream key (0x100 + elementary_stream_id, the value of the packets' start
// code) → stream_type.
using StreamMap = std::map<uint32_t, uint8_t>;

constexpr uint32_t StreamKey(uint8_t streamId)
{
    return 0x100u + streamId;
}

// Replaces *map with the entries of the map whose start code begins at bytes
// (an id listed twice keeps its first entry); entries that reach beyond the
// map or the available bytes are not read. Returns the bytes the map
// occupies, start code and length field included, or 0 when even its length
// field is missing.
uint32_t ReadProgramStreamMap(const uint8_t* bytes, uint32_t available, StreamMap* map);

#endif
