// Mono/stereo conversion of 16-bit little-endian samples, in place.
#ifndef VINTREL_WRITERS_CHANNELS_H
#define VINTREL_WRITERS_CHANNELS_H

#include <cstdint>

// Returns the new length in bytes. 1 → 2 doubles every sample (samples must
// hold twice length); 2 → 1 sums each pair, clamped to 16 bits; more than two
// → 1 as MixToMono; any other combination leaves the samples as they are and
// returns length.
uint32_t ConvertChannels(uint8_t* samples, uint32_t length, uint32_t inChannels, uint32_t outChannels);

// Interleaved 16-bit samples of any channel count become mono in place, each
// sample the mean of its frame's channels (truncated toward zero): decoded
// audio has full-scale channels, which a sum would clip. Returns the new
// length in bytes.
uint32_t MixToMono(uint8_t* samples, uint32_t length, uint32_t channels);

#endif
