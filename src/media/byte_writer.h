// Store-and-advance writers for container records: each stores one value at
// dst in the named byte order and returns the number of bytes stored. They
// never check room; the caller's buffer must be large enough (records
// written through CByteSink, mux/common/byte_sink.h, are bounded).
#ifndef VINTREL_MEDIA_BYTE_WRITER_H
#define VINTREL_MEDIA_BYTE_WRITER_H

#include <cstdint>

uint32_t PutU8(uint8_t* dst, uint32_t value);
uint32_t PutU16BE(uint8_t* dst, uint32_t value);
uint32_t PutU24BE(uint8_t* dst, uint32_t value);
uint32_t PutU32BE(uint8_t* dst, uint32_t value);
uint32_t PutU64BE(uint8_t* dst, uint64_t value);
uint32_t PutDoubleBE(uint8_t* dst, double value);

uint32_t PutU16LE(uint8_t* dst, uint32_t value);
uint32_t PutU32LE(uint8_t* dst, uint32_t value);
uint32_t PutU64LE(uint8_t* dst, uint64_t value);
// Four 32-bit words one after the other, each low byte first.
uint32_t PutGuid(uint8_t* dst, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);

#endif
