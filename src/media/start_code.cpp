#include "media/start_code.h"

#include <cstring>

size_t FindStartCode(const uint8_t* data, size_t size, size_t from)
{
    if (size < 3 || from > size - 3)
        return size;
    // memchr finds the 01 of each candidate; only those are checked for the
    // two zero bytes before them.
    const uint8_t* p = data + from + 2;
    const uint8_t* end = data + size;
    while (p < end) {
        const void* hit = std::memchr(p, 1, static_cast<size_t>(end - p));
        if (!hit)
            return size;
        const uint8_t* one = static_cast<const uint8_t*>(hit);
        if (one[-1] == 0 && one[-2] == 0)
            return static_cast<size_t>(one - 2 - data);
        // A start code whose 01 were one or two bytes on would need this 01
        // to be a zero.
        p = one + 3;
    }
    return size;
}

size_t FindStartCodeOf(const uint8_t* data, size_t size, size_t from, uint8_t code)
{
    return FindStartCodeOfAny(data, size, from, &code, 1);
}

size_t FindStartCodeOfAny(const uint8_t* data, size_t size, size_t from, const uint8_t* codes, size_t count)
{
    for (size_t pos = FindStartCode(data, size, from); pos + 3 < size; pos = FindStartCode(data, size, pos + 1)) {
        if (std::memchr(codes, data[pos + 3], count))
            return pos;
    }
    return size;
}
