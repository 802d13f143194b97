// Fixed-point mono resampler: quadratic interpolation between input samples
// and a 64-tap windowed-sinc low-pass filter: after the interpolation when
// up-sampling, before it when down-sampling, so that nothing above the
// output's Nyquist frequency folds back into the band.
#ifndef VINTREL_WRITERS_RESAMPLER_H
#define VINTREL_WRITERS_RESAMPLER_H

#include <cstdint>
#include <memory>

// A block of PCM samples. As the output of ResamplerProcess, length on entry
// is the room at data in bytes.
struct PcmBlock {
    uint8_t* data;
    int32_t sampleRate;
    uint32_t length;
    int32_t bitsPerSample;
    int32_t blockAlign;
    int32_t channels;
};

// The interpolation weights of one phase (its position between two input
// samples, in output-rate units): t and t squared, in Q15.
struct ResamplerWeights {
    int16_t t;
    int16_t t2;
};

struct ResamplerState {
    int16_t coef[64];
    // The filter's last 64 inputs, each stored twice, 64 apart, so that the
    // 64 starting at ringPos are contiguous, oldest first.
    int16_t history[128];
    int16_t prev1;
    int16_t prev2;
    int32_t inRate;
    int32_t outRate;
    int32_t phase;
    int32_t blockAlign;
    int32_t ringPos;
    // The rates coef was designed for; 0 before the first design.
    int32_t designedIn;
    int32_t designedOut;
    // Down-sampling: the anti-alias filter over the input samples (Q15, unit
    // gain), its last 64 inputs stored twice as in history, and the rates it
    // was designed for.
    int16_t downCoef[64];
    int16_t downHistory[128];
    int32_t downPos;
    // Whether the anti-alias filter's taps are small enough for the 32-bit
    // dot product (they are at every usual rate).
    bool downFitsDot;
    int32_t downDesignedIn;
    int32_t downDesignedOut;
    // The weights of every phase below weightsRate, made once per output
    // rate; null where the rate is too high for a table or memory was short,
    // and the weights are then worked out per sample.
    std::unique_ptr<ResamplerWeights[]> weights;
    int32_t weightsRate;
};

// Rates above this are refused: they would overflow the position arithmetic.
constexpr int32_t kResamplerMaxRate = 1 << 24;

// 0, or -1 when memory is short.
int32_t ResamplerInit(ResamplerState** state);
// 0, or -1 for a null state.
int32_t ResamplerFree(ResamplerState* state);
// 0; -1 for a rate that is negative or above kResamplerMaxRate; -2 for a
// blockAlign below 2. A refusal stores nothing.
int32_t ResamplerConfigure(ResamplerState* state, int32_t inRate, int32_t outRate, int32_t blockAlign);
// 0; -1 null argument; -2 in.length below 1; -3 in.blockAlign or the
// configured blockAlign below 2; -4 in.channels not 1; -5 an input or output
// rate of 0 or above kResamplerMaxRate. Output stops when out's room is full.
int32_t ResamplerProcess(ResamplerState* state, const PcmBlock* in, PcmBlock* out);

#endif
