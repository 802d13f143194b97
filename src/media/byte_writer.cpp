/*
 * Stores integers, doubles and GUID words byte by byte, so neither the alignment of dst nor the
 * host's integer byte order matters. The wider writers are built from the narrower ones, which
 * place the halves in the named order.
 */
#include "media/byte_writer.h"

#include <cstring>

uint32_t PutU8(uint8_t* dst, uint32_t value)
{
    dst[0] = static_cast<uint8_t>(value);
    return 1;
}

uint32_t PutU16BE(uint8_t* dst, uint32_t value)
{
    dst[0] = static_cast<uint8_t>(value >> 8);
    dst[1] = static_cast<uint8_t>(value);
    return 2;
}

// 0x012345 is stored as 01 23 45; the top eight bits of value are dropped.
uint32_t PutU24BE(uint8_t* dst, uint32_t value)
{
    dst[0] = static_cast<uint8_t>(value >> 16);
    dst[1] = static_cast<uint8_t>(value >> 8);
    dst[2] = static_cast<uint8_t>(value);
    return 3;
}

uint32_t PutU32BE(uint8_t* dst, uint32_t value)
{
    PutU16BE(dst, value >> 16);
    // The upper half needs no mask, since PutU16BE keeps only the low 16 bits.
    PutU16BE(dst + 2, value);
    return 4;
}

uint32_t PutU64BE(uint8_t* dst, uint64_t value)
{
    PutU32BE(dst, static_cast<uint32_t>(value >> 32));
    PutU32BE(dst + 4, static_cast<uint32_t>(value));
    return 8;
}

uint32_t PutDoubleBE(uint8_t* dst, double value)
{
    uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value), "IEEE 754 double");
    // Copying the bits avoids the undefined behaviour of reading a double through an integer
    // pointer; 1.0 is stored as 3F F0 and six zero bytes.
    std::memcpy(&bits, &value, sizeof(bits));
    return PutU64BE(dst, bits);
}

uint32_t PutU16LE(uint8_t* dst, uint32_t value)
{
    dst[0] = static_cast<uint8_t>(value);
    dst[1] = static_cast<uint8_t>(value >> 8);
    return 2;
}

uint32_t PutU32LE(uint8_t* dst, uint32_t value)
{
    PutU16LE(dst, value);
    PutU16LE(dst + 2, value >> 16);
    return 4;
}

uint32_t PutU64LE(uint8_t* dst, uint64_t value)
{
    PutU32LE(dst, static_cast<uint32_t>(value));
    PutU32LE(dst + 4, static_cast<uint32_t>(value >> 32));
    return 8;
}

uint32_t PutGuid(uint8_t* dst, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    PutU32LE(dst, w0);
    PutU32LE(dst + 4, w1);
    PutU32LE(dst + 8, w2);
    PutU32LE(dst + 12, w3);
    return 16;
}
