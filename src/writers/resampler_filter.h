// The resampler's 64-tap low-pass over a run of samples, at the widest vector
// width this processor has, with the plain loop's exact results.
#ifndef VINTREL_WRITERS_RESAMPLER_FILTER_H
#define VINTREL_WRITERS_RESAMPLER_FILTER_H

#include <cstdint>

// sums[j] = Σ (samples[j + k] * coef[k]) >> 6 over k = 0..63 (each product
// shifted before it is added) for j = 0..count-1.
void FilterTaps64(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums);

// The same by the plain loop, whatever the processor.
void FilterTaps64Plain(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums);

// sums[j] = Σ samples[j + k] * coef[k] over k = 0..63 for j = 0..count-1,
// exact when the absolute values of coef add up to at most
// kDotTapsMaxWeight (each sum then fits 32 bits whatever the samples).
constexpr int32_t kDotTapsMaxWeight = 65535;
void DotTaps64(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums);

// The same by the plain loop, whatever the processor.
void DotTaps64Plain(const int16_t* samples, int32_t count, const int16_t* coef, int32_t* sums);

// out[j] = sums[j] >> 9 clamped to 16 bits, stored little-endian at out
// (2 * count bytes, any alignment), for j = 0..count-1.
void StoreFiltered16(const int32_t* sums, int32_t count, uint8_t* out);

// The same by the plain loop, whatever the processor.
void StoreFiltered16Plain(const int32_t* sums, int32_t count, uint8_t* out);

#endif
