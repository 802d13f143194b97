#include "resampler.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t Clamp16(int64_t value)
{
    return value > 32767 ? 32767 : (value < -32768 ? -32768 : static_cast<int32_t>(value));
}

void DesignFilter(ResamplerState* state)
{
    const double fc = (state->inRate / 2.0 - 200.0) / state->outRate;
    for (int32_t i = 0; i < 32; ++i) {
        const double d = i - 31.5;
        const double window = 0.5 * (1.0 - std::cos(2.0 * kPi * i / 63.0));
        const double h = std::sin(2.0 * kPi * fc * d) / (kPi * d) * window * 32768.0;
        const int16_t value = static_cast<int16_t>(Clamp16(static_cast<int64_t>(std::round(h))));
        state->coef[i] = value;
        state->coef[63 - i] = value;
    }
}

// The anti-alias filter of down-sampling: cut-off at 0.4 of the output rate,
// a Blackman window (stop band more than 70 dB down about 0.1 of the output
// rate above the cut-off at the usual rates), scaled to unit gain at 0 Hz.
void DesignDownFilter(ResamplerState* state)
{
    const double fc = 0.4 * state->outRate / state->inRate;
    double h[64];
    double sum = 0;
    for (int32_t i = 0; i < 64; ++i) {
        const double d = i - 31.5;
        const double x = 2.0 * kPi * i / 63.0;
        const double window = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
        h[i] = std::sin(2.0 * kPi * fc * d) / (kPi * d) * window;
        sum += h[i];
    }
    for (int32_t i = 0; i < 64; ++i)
        state->downCoef[i] = static_cast<int16_t>(Clamp16(static_cast<int64_t>(std::round(h[i] / sum * 32768.0))));
}

// One input sample through the anti-alias filter.
int32_t FilterDown(ResamplerState* state, int32_t x)
{
    state->downHistory[state->downPos] = static_cast<int16_t>(x);
    state->downHistory[state->downPos + 64] = static_cast<int16_t>(x);
    state->downPos = (state->downPos + 1) & 63;
    const int16_t* window = state->downHistory + state->downPos;
    int64_t acc = 0;
    for (int32_t k = 0; k < 64; ++k)
        acc += int64_t{window[k]} * state->downCoef[k];
    return Clamp16((acc + (1 << 14)) >> 15);
}

// Output rates up to this get a table of weights (4 bytes a phase).
constexpr int32_t kMaxWeightsRate = 192000;

ResamplerWeights WeightsOf(int64_t phase, int32_t outRate)
{
    const int64_t t = static_cast<int16_t>(static_cast<int32_t>(phase * 32768 / outRate));
    const int64_t t2 = static_cast<int16_t>(static_cast<int32_t>((t * t) >> 15));
    return ResamplerWeights{static_cast<int16_t>(t), static_cast<int16_t>(t2)};
}

void PrepareWeights(ResamplerState* state, int32_t outRate)
{
    if (state->weightsRate == outRate)
        return;
    state->weights.reset();
    state->weightsRate = 0;
    if (outRate > kMaxWeightsRate)
        return;
    state->weights.reset(new (std::nothrow) ResamplerWeights[static_cast<size_t>(outRate)]);
    if (!state->weights)
        return;
    for (int32_t phase = 0; phase < outRate; ++phase)
        state->weights[static_cast<size_t>(phase)] = WeightsOf(phase, outRate);
    state->weightsRate = outRate;
}

int32_t Interpolate(const ResamplerState* state, int32_t x)
{
    // A phase outside the table (carried over from other rates) is worked out.
    const ResamplerWeights w = state->phase >= 0 && state->phase < state->weightsRate
                                   ? state->weights[static_cast<size_t>(state->phase)]
                                   : WeightsOf(state->phase, state->outRate);
    const int64_t t = w.t;
    const int64_t t2 = w.t2;
    const int64_t a = (t2 * x + t * x + t2 * state->prev2 - t * state->prev2) >> 1;
    return Clamp16(((a - t2 * state->prev1) >> 15) + state->prev1);
}

// Interpolated samples on their way through the filter, gathered so that the
// filter runs over a plain array: lin holds the 64 samples before them,
// oldest first, then the count new ones.
struct FilterBatch {
    static constexpr int32_t kSize = 256;
    int16_t lin[64 + kSize];
    int32_t count;
};

void StartBatch(const ResamplerState* state, FilterBatch* batch)
{
    std::memcpy(batch->lin, state->history + state->ringPos, 64 * sizeof(int16_t));
    batch->count = 0;
}

bool Emit(PcmBlock* out, uint32_t room, int32_t sample);

// Filters and emits the gathered samples (an emit beyond the room stores
// nothing) and keeps the last 64 as the filter's history.
void RunBatch(ResamplerState* state, FilterBatch* batch, PcmBlock* out, uint32_t room)
{
    const int16_t* coef = state->coef;
    for (int32_t j = 0; j < batch->count; ++j) {
        const int16_t* window = batch->lin + j + 1;
        int32_t acc = 0;
        for (int32_t k = 0; k < 64; ++k)
            acc += (window[k] * coef[k]) >> 6;
        Emit(out, room, Clamp16(acc >> 9));
    }
    const int16_t* last = batch->lin + batch->count;
    std::memcpy(state->history, last, 64 * sizeof(int16_t));
    std::memcpy(state->history + 64, last, 64 * sizeof(int16_t));
    state->ringPos = 0;
    StartBatch(state, batch);
}

// Stores one output sample; false when the block's room is used up.
bool Emit(PcmBlock* out, uint32_t room, int32_t sample)
{
    if (static_cast<uint64_t>(out->length) + static_cast<uint32_t>(out->blockAlign) > room)
        return false;
    const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(sample));
    out->data[out->length] = static_cast<uint8_t>(bits & 0xFFu);
    out->data[out->length + 1] = static_cast<uint8_t>(bits >> 8);
    out->length += static_cast<uint32_t>(out->blockAlign);
    return true;
}

void Shift(ResamplerState* state, int32_t x)
{
    state->prev2 = state->prev1;
    state->prev1 = static_cast<int16_t>(x);
}

}  // namespace

int32_t ResamplerInit(ResamplerState** state)
{
    if (!state)
        return -1;
    *state = new (std::nothrow) ResamplerState();
    if (!*state)
        return -1;
    (*state)->inRate = 8000;
    (*state)->outRate = 8000;
    return 0;
}

int32_t ResamplerFree(ResamplerState* state)
{
    if (!state)
        return -1;
    delete state;
    return 0;
}

int32_t ResamplerConfigure(ResamplerState* state, int32_t inRate, int32_t outRate, int32_t blockAlign)
{
    if (!state || inRate < 0 || outRate < 0 || inRate > kResamplerMaxRate || outRate > kResamplerMaxRate)
        return -1;
    if (blockAlign < 2)
        return -2;
    state->inRate = inRate;
    state->outRate = outRate;
    state->blockAlign = blockAlign;
    // The writers configure before every frame; the filter only changes with the rates.
    if (inRate < outRate && (inRate != state->designedIn || outRate != state->designedOut)) {
        DesignFilter(state);
        state->designedIn = inRate;
        state->designedOut = outRate;
    }
    if (inRate > outRate && (inRate != state->downDesignedIn || outRate != state->downDesignedOut)) {
        DesignDownFilter(state);
        state->downDesignedIn = inRate;
        state->downDesignedOut = outRate;
    }
    return 0;
}

int32_t ResamplerProcess(ResamplerState* state, const PcmBlock* in, PcmBlock* out)
{
    if (!state || !in || !out || !in->data || !out->data)
        return -1;
    if (in->length < 1)
        return -2;
    if (in->blockAlign < 2 || state->blockAlign < 2)
        return -3;
    if (in->channels != 1)
        return -4;
    const int32_t inRate = in->sampleRate;
    const int32_t outRate = state->outRate;
    // A rate of 0 would never advance the position.
    if (inRate <= 0 || outRate <= 0 || inRate > kResamplerMaxRate || outRate > kResamplerMaxRate)
        return -5;
    const uint32_t room = out->length;
    out->length = 0;
    out->sampleRate = outRate;
    out->bitsPerSample = 16;
    out->blockAlign = state->blockAlign;
    out->channels = 1;

    if (inRate != outRate)
        PrepareWeights(state, outRate);
    const uint32_t step = static_cast<uint32_t>(in->blockAlign);
    // Up-sampling: the samples the room takes; one more still goes through
    // the filter before the output stops.
    const uint32_t fits = room / static_cast<uint32_t>(state->blockAlign);
    uint32_t produced = 0;
    FilterBatch batch;
    StartBatch(state, &batch);
    for (uint64_t offset = 0; offset + 2 <= in->length; offset += step) {
        int32_t x = static_cast<int16_t>(static_cast<uint16_t>(in->data[offset] | (in->data[offset + 1] << 8)));
        if (inRate == outRate) {
            if (!Emit(out, room, x))
                break;
            continue;
        }
        if (inRate > outRate) {
            x = FilterDown(state, x);
            if (state->phase < outRate) {
                if (!Emit(out, room, Interpolate(state, x)))
                    break;
                state->phase += inRate;
            }
        } else {
            bool full = false;
            do {
                if (batch.count == FilterBatch::kSize)
                    RunBatch(state, &batch, out, room);
                batch.lin[64 + batch.count++] = static_cast<int16_t>(Interpolate(state, x));
                if (produced == fits) {
                    full = true;
                    break;
                }
                ++produced;
                state->phase += inRate;
            } while (state->phase < outRate);
            if (full)
                break;
        }
        state->phase -= outRate;
        Shift(state, x);
    }
    if (batch.count > 0)
        RunBatch(state, &batch, out, room);
    if (inRate == outRate) {
        state->prev1 = 0;
        state->prev2 = 0;
    }
    return 0;
}
