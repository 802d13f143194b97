// Checksums of the recorder-family frames.
#ifndef VINTREL_PARSE_CHECKSUMS_H
#define VINTREL_PARSE_CHECKSUMS_H

#include <cstdint>

uint32_t ByteSum8(const uint8_t* bytes, uint32_t length);
// 0 when fewer than two bytes are given.
uint32_t ByteXor8(const uint8_t* bytes, uint32_t length);
// Little-endian 32-bit words, plus the last one to three bytes as a
// little-endian number.
uint32_t WordSum32(const uint8_t* bytes, uint32_t length);
// ISO/IEC 8802-3 CRC-32 (zlib's crc32); 0 for an empty range. By carry-less
// multiplication where the processor has it, else by tables.
uint32_t Crc32(const uint8_t* bytes, uint32_t length);
// The same by tables alone, as on processors without carry-less multiplication.
uint32_t Crc32ByTable(const uint8_t* bytes, uint32_t length);

#endif
