// CRC-32 of whole 16-byte blocks by carry-less multiplication: the input is
// folded into four 128-bit lanes, then reduced to 32 bits, for the same value
// the table method gives. Only on x86 processors that have the instruction.
#ifndef VINTREL_PARSE_CRC32_FOLD_H
#define VINTREL_PARSE_CRC32_FOLD_H

#include <cstddef>
#include <cstdint>

// Whether this processor multiplies without carries (and so Crc32FoldBlocks runs).
bool CpuFoldsCrc32();

// The running CRC register (not inverted) after `blocks` 16-byte blocks
// (at least 4) of bytes; the caller goes on with the rest.
uint32_t Crc32FoldBlocks(uint32_t crc, const uint8_t* bytes, size_t blocks);

#endif
