// Little-endian reads of the recorder formats' multi-byte fields, at any
// alignment.
#ifndef VINTREL_MEDIA_BYTE_READER_H
#define VINTREL_MEDIA_BYTE_READER_H

#include <cstdint>

inline uint32_t Le16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

inline uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

#endif
