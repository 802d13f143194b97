// What the muxers write their records with: the byte-order stores of
// media/byte_writer.h, and the current time in the epochs the containers use.
#ifndef VINTREL_MUX_BYTE_WRITER_H
#define VINTREL_MUX_BYTE_WRITER_H

#include <cstdint>

#include "media/byte_writer.h"

// Seconds since 1970-01-01 00:00 UTC.
int64_t CurrentTime64();
// Seconds since 1904-01-01 00:00 UTC, modulo 2^32.
uint32_t CurrentMp4Time();
uint32_t Mp4TimeFromUnix(int64_t unixSeconds);

#endif
