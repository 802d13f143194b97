// A hash that names the same bytes the same way in every process and on
// every platform: it keys what the tests keep on disk.
#ifndef VINTREL_TESTS_SUPPORT_STABLE_HASH_H
#define VINTREL_TESTS_SUPPORT_STABLE_HASH_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/test_env.h"

namespace vtest {

// FNV-1a, 64 bits, continued from seed.
uint64_t StableHash(const uint8_t* data, size_t size, uint64_t seed = 0xCBF29CE484222325ull);
uint64_t StableHash(const std::string& text, uint64_t seed = 0xCBF29CE484222325ull);

// The hash of the bytes and their length as 24 hexadecimal digits.
std::string ContentKey(const Bytes& bytes);

}  // namespace vtest

#endif
