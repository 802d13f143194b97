/*
 * Computes FNV-1a one byte at a time; ContentKey combines that hash with the byte count.
 */
#include "support/stable_hash.h"

#include <cstdio>

namespace vtest {

uint64_t StableHash(const uint8_t* data, size_t size, uint64_t seed)
{
    uint64_t hash = seed;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

uint64_t StableHash(const std::string& text, uint64_t seed)
{
    return StableHash(reinterpret_cast<const uint8_t*>(text.data()), text.size(), seed);
}

std::string ContentKey(const Bytes& bytes)
{
    char key[32];
    // Sixteen digits of hash, then eight for the low 32 bits of the length; with the terminator
    // they fit in key.
    std::snprintf(key, sizeof key, "%016llx%08llx",
                  static_cast<unsigned long long>(StableHash(bytes.data(), bytes.size())),
                  static_cast<unsigned long long>(bytes.size() & 0xFFFFFFFFull));
    return key;
}

}  // namespace vtest
