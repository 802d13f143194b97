#include "resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "writers/resampler_filter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t Clamp16(int64_t value)
{
    return value > 32767 ? 32767 : (value < -32768 ? -32768 : static_cast<int32_t>(value));
}

// The cut-off lies 200 Hz below half the input rate, as a fraction of the output rate: 8000 to
// 16000 Hz gives (4000 - 200) / 16000 = 0.2375. The centre at 31.5 falls between two taps, so d is
// never 0 and the half computed here can be mirrored.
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
    int32_t weight = 0;
    for (int32_t i = 0; i < 64; ++i) {
        state->downCoef[i] = static_cast<int16_t>(Clamp16(static_cast<int64_t>(std::round(h[i] / sum * 32768.0))));
        weight += std::abs(int32_t{state->downCoef[i]});
    }
    state->downFitsDot = weight <= kDotTapsMaxWeight;
}

// A run of inputs through the anti-alias filter: lin holds the filter's last
// 64 inputs, oldest first, then the count new ones; filtered[k] is new input
// k filtered.
void FilterDownRun(const ResamplerState* state, const int16_t* lin, int32_t count, int32_t* filtered)
{
    if (state->downFitsDot) {
        DotTaps64(lin + 1, count, state->downCoef, filtered);
        for (int32_t k = 0; k < count; ++k)
            filtered[k] = Clamp16((int64_t{filtered[k]} + (1 << 14)) >> 15);
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        int64_t acc = 0;
        for (int32_t i = 0; i < 64; ++i)
            acc += int64_t{lin[k + 1 + i]} * state->downCoef[i];
        filtered[k] = Clamp16((acc + (1 << 14)) >> 15);
    }
}

// Output rates up to this get a table of weights (4 bytes a phase).
constexpr int32_t kMaxWeightsRate = 192000;

// Phase 8000 at an output rate of 16000 gives t = 16384 (0.5) and t2 = 8192 (0.25).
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
    // Set last, so that a non-zero weightsRate means a complete table; while it is 0, Interpolate
    // works the weights out.
    state->weightsRate = outRate;
}

// The quadratic through prev2, prev1 and x at the phase of w, from the
// input's differences d1 = x - prev2 and d2 = x + prev2 - 2 prev1. It is
// ((((t2 x + t x + t2 prev2 - t prev2) >> 1) - t2 prev1) >> 15) + prev1 with
// the terms gathered: taking the even 2 t2 prev1 inside the first shift and
// joining the two shifts changes no result.
inline int32_t Interpolate(ResamplerWeights w, int64_t d1, int64_t d2, int32_t prev1)
{
    return Clamp16(((w.t2 * d2 + w.t * d1) >> 16) + prev1);
}

// A phase outside the table (carried over from other rates) is worked out.
inline ResamplerWeights WeightsAt(const ResamplerWeights* table, int32_t tableRate, int32_t phase, int32_t outRate)
{
    return static_cast<uint32_t>(phase) < static_cast<uint32_t>(tableRate) ? table[phase] : WeightsOf(phase, outRate);
}

inline int32_t ReadSample(const uint8_t* at)
{
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

// Where the output goes: kept in locals while a block is made, because the
// stores through data could otherwise alias the block's own fields.
struct OutputCursor {
    uint8_t* data;
    uint32_t length;
    uint32_t room;
    uint32_t align;

    // The samples that still fit (a sample beyond the room stores nothing).
    uint32_t Fits() const { return length <= room ? (room - length) / align : 0; }

    bool Emit(int32_t sample)
    {
        if (static_cast<uint64_t>(length) + align > room)
            return false;
        const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(sample));
        data[length] = static_cast<uint8_t>(bits & 0xFFu);
        data[length + 1] = static_cast<uint8_t>(bits >> 8);
        length += align;
        return true;
    }
};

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

// Filters and emits the gathered samples as far as the room takes them and
// keeps the last 64 as the filter's history.
void RunBatch(ResamplerState* state, FilterBatch* batch, OutputCursor* out)
{
    if (batch->count == 0)
        return;
    int32_t sums[FilterBatch::kSize];
    FilterTaps64(batch->lin + 1, batch->count, state->coef, sums);
    const uint32_t n = std::min(static_cast<uint32_t>(batch->count), out->Fits());
    if (out->align == 2) {
        StoreFiltered16(sums, static_cast<int32_t>(n), out->data + out->length);
        out->length += 2 * n;
    } else {
        for (uint32_t j = 0; j < n; ++j)
            out->Emit(Clamp16(sums[j] >> 9));
    }
    const int16_t* last = batch->lin + batch->count;
    std::memcpy(state->history, last, 64 * sizeof(int16_t));
    std::memcpy(state->history + 64, last, 64 * sizeof(int16_t));
    state->ringPos = 0;
    StartBatch(state, batch);
}

// The interpolation and filter history carried from block to block.
struct Carry {
    int32_t phase;
    int32_t prev1;
    int32_t prev2;
};

// The input samples of an up-sampling run, a chunk at a time, after the two
// before them: samples[i], samples[i + 1] and samples[i + 2] are prev2, prev1
// and x of input i.
struct InputChunk {
    static constexpr uint32_t kSize = 512;
    int32_t samples[2 + kSize];
    uint32_t count;
};

// Up-sampling, output by output: each output interpolates at the current
// input, and the phase passing the output rate moves on to the next input
// (never more than one, as the input rate is the lower). The same outputs as
// walking input by input and emitting while the phase is below the output
// rate, without the branch on the phase that no predictor learns. The
// samples the room takes are emitted; one more still goes through the filter
// before the output stops.
void UpSample(ResamplerState* state, const PcmBlock* in, OutputCursor* out, Carry* carry)
{
    const int32_t inRate = in->sampleRate;
    const int32_t outRate = state->outRate;
    const ResamplerWeights* table = state->weights.get();
    const int32_t tableRate = state->weightsRate;
    const uint32_t fits = out->room / out->align;
    const uint32_t step = static_cast<uint32_t>(in->blockAlign);
    const uint64_t inputs = in->length < 2 ? 0 : (in->length - 2) / step + 1;
    int32_t phase = carry->phase;
    uint32_t produced = 0;
    FilterBatch batch;
    StartBatch(state, &batch);
    // The batch's count in a local: the batch's address goes to RunBatch.
    int32_t count = 0;
    InputChunk chunk;
    chunk.samples[0] = carry->prev2;
    chunk.samples[1] = carry->prev1;
    bool full = false;
    for (uint64_t first = 0; first < inputs && !full; first += chunk.count) {
        chunk.count = static_cast<uint32_t>(std::min<uint64_t>(InputChunk::kSize, inputs - first));
        const uint8_t* at = in->data + first * step;
        for (uint32_t k = 0; k < chunk.count; ++k)
            chunk.samples[2 + k] = ReadSample(at + static_cast<size_t>(k) * step);
        uint32_t i = 0;
        while (i < chunk.count) {
            if (count == FilterBatch::kSize) {
                batch.count = count;
                RunBatch(state, &batch, out);
                count = 0;
            }
            const int32_t* s = chunk.samples + i;
            const int64_t d1 = s[2] - s[0];
            const int64_t d2 = s[2] + s[0] - 2 * s[1];
            batch.lin[64 + count++] =
                static_cast<int16_t>(Interpolate(WeightsAt(table, tableRate, phase, outRate), d1, d2, s[1]));
            if (produced == fits) {
                full = true;
                break;
            }
            ++produced;
            phase += inRate;
            // All ones when the phase has reached the output rate (the sum
            // stays far below overflow, the rates being at most 2^24); as a
            // mask, because compilers turn a condition here into a branch.
            const int32_t next = (outRate - 1 - phase) >> 31;
            phase -= outRate & next;
            i -= static_cast<uint32_t>(next);
        }
        // What the next chunk's first inputs interpolate from.
        chunk.samples[0] = chunk.samples[i];
        chunk.samples[1] = chunk.samples[i + 1];
    }
    batch.count = count;
    RunBatch(state, &batch, out);
    *carry = Carry{phase, chunk.samples[1], chunk.samples[0]};
}

// Down-sampling: every input through the anti-alias filter, one output per
// phase that falls before the next input. The filter runs over runs of
// inputs in a plain array: stored into its ring one by one, each sample was
// read back at once by the wide loads, which wait for such stores.
void DownSample(ResamplerState* state, const PcmBlock* in, OutputCursor* out, Carry* carry)
{
    constexpr uint32_t kRun = 512;
    const int32_t inRate = in->sampleRate;
    const int32_t outRate = state->outRate;
    const ResamplerWeights* table = state->weights.get();
    const int32_t tableRate = state->weightsRate;
    const uint32_t step = static_cast<uint32_t>(in->blockAlign);
    const uint64_t inputs = in->length < 2 ? 0 : (in->length - 2) / step + 1;
    int32_t phase = carry->phase;
    int32_t prev1 = carry->prev1;
    int32_t prev2 = carry->prev2;
    int16_t lin[64 + kRun];
    int32_t filtered[kRun];
    std::memcpy(lin, state->downHistory + state->downPos, 64 * sizeof(int16_t));
    bool full = false;
    for (uint64_t first = 0; first < inputs && !full;) {
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(kRun, inputs - first));
        const uint8_t* at = in->data + first * step;
        for (uint32_t k = 0; k < count; ++k)
            lin[64 + k] = static_cast<int16_t>(ReadSample(at + static_cast<size_t>(k) * step));
        FilterDownRun(state, lin, static_cast<int32_t>(count), filtered);
        // The input the output stopped at was filtered and stays in the
        // filter's history; those after it were not reached.
        uint32_t taken = count;
        for (uint32_t k = 0; k < count; ++k) {
            const int32_t x = filtered[k];
            if (phase < outRate) {
                const ResamplerWeights w = WeightsAt(table, tableRate, phase, outRate);
                if (!out->Emit(Interpolate(w, x - prev2, x + prev2 - 2 * prev1, prev1))) {
                    taken = k + 1;
                    full = true;
                    break;
                }
                phase += inRate;
            }
            phase -= outRate;
            prev2 = prev1;
            prev1 = x;
        }
        std::memmove(lin, lin + taken, 64 * sizeof(int16_t));
        first += count;
    }
    std::memcpy(state->downHistory, lin, 64 * sizeof(int16_t));
    std::memcpy(state->downHistory + 64, lin, 64 * sizeof(int16_t));
    state->downPos = 0;
    *carry = Carry{phase, prev1, prev2};
}

}  // namespace

// The state starts all zero: silence as history, no filter designed and a blockAlign of 0, so
// ResamplerProcess refuses blocks until ResamplerConfigure has succeeded.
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
    OutputCursor cursor{out->data, 0, room, static_cast<uint32_t>(state->blockAlign)};
    Carry carry{state->phase, state->prev1, state->prev2};
    if (inRate == outRate) {
        const uint32_t step = static_cast<uint32_t>(in->blockAlign);
        for (uint64_t offset = 0; offset + 2 <= in->length; offset += step)
            if (!cursor.Emit(ReadSample(in->data + offset)))
                break;
        carry.prev1 = 0;
        carry.prev2 = 0;
    } else if (inRate > outRate) {
        DownSample(state, in, &cursor, &carry);
    } else {
        UpSample(state, in, &cursor, &carry);
    }
    out->length = cursor.length;
    state->phase = carry.phase;
    state->prev1 = static_cast<int16_t>(carry.prev1);
    state->prev2 = static_cast<int16_t>(carry.prev2);
    return 0;
}
