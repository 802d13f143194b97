// Reads of multi-byte values at any alignment, in both byte orders: the
// recorder formats and RIFF store their fields little-endian, MPEG start
// codes, signatures and the MPEG-2 tables big-endian.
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

inline uint32_t Be16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

inline uint32_t Be24(const uint8_t* p)
{
    return Be16(p) << 8 | p[2];
}

inline uint32_t Be32(const uint8_t* p)
{
    return Be16(p) << 16 | Be16(p + 2);
}

#endif
