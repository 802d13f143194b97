// The one Annex B / MPEG start-code scanner (00 00 01, and so also the
// four-byte 00 00 00 01 form) that parsers, the H.264 analysis and the muxers
// share.
#ifndef VINTREL_MEDIA_START_CODE_H
#define VINTREL_MEDIA_START_CODE_H

#include <cstddef>
#include <cstdint>

// Position of the first 00 00 01 that begins at or after from, or size when
// there is none.
size_t FindStartCode(const uint8_t* data, size_t size, size_t from);

// The same without the processor's vector instructions.
size_t FindStartCodeScalar(const uint8_t* data, size_t size, size_t from);

// Position of the first 00 00 01 xx with xx at least least, at or after
// from, or size; it passes over the other start codes without stopping.
size_t FindStartCodeAtLeast(const uint8_t* data, size_t size, size_t from, uint8_t least);

// The same without the processor's vector instructions.
size_t FindStartCodeAtLeastScalar(const uint8_t* data, size_t size, size_t from, uint8_t least);

// Position of the first 00 00 xx with xx at most 3 at or after from (in a
// NAL unit's payload the end of the unit or an emulation-prevention byte),
// or size.
size_t FindEscapeOrEnd(const uint8_t* data, size_t size, size_t from);

// The same without the processor's vector instructions.
size_t FindEscapeOrEndScalar(const uint8_t* data, size_t size, size_t from);

// Position of the first 00 00 01 xx with xx == code at or after from, or size.
size_t FindStartCodeOf(const uint8_t* data, size_t size, size_t from, uint8_t code);

// The same with xx any of the count values at codes.
size_t FindStartCodeOfAny(const uint8_t* data, size_t size, size_t from, const uint8_t* codes, size_t count);

// Where the start code found at pos begins when a zero byte before it makes
// it the four-byte form (never before floor).
inline size_t StartCodeBegin(const uint8_t* data, size_t pos, size_t floor)
{
    return (pos > floor && data[pos - 1] == 0) ? pos - 1 : pos;
}

#endif
