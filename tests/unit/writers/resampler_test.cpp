#include "writers/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/channels.h"
#include "writers/resampler_filter.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Samples(const std::vector<int16_t>& values)
{
    Bytes b;
    for (int16_t v : values) {
        // The cast to uint16_t makes the split work on the bit pattern and not on a negative
        // number: -2 gives FE FF.
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF));
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return b;
}

std::vector<int16_t> Values(const Bytes& b, uint32_t length)
{
    std::vector<int16_t> v;
    for (uint32_t i = 0; i + 1 < length; i += 2)
        v.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    return v;
}

std::vector<int16_t> Tone(uint32_t count, uint32_t rate)
{
    std::vector<int16_t> v;
    for (uint32_t i = 0; i < count; ++i)
        v.push_back(static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * i / rate)));
    return v;
}

class ResamplerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ResamplerInit(&state), 0); }
    void TearDown() override { EXPECT_EQ(ResamplerFree(state), 0); }

    // Runs one block through the resampler; returns the output samples.
    std::vector<int16_t> Run(const std::vector<int16_t>& input, int32_t rate, uint32_t room = 1 << 20)
    {
        Bytes in = Samples(input);
        Bytes out(room);
        PcmBlock a{in.data(), rate, static_cast<uint32_t>(in.size()), 16, 2, 1};
        // The fields are data, rate, length in bytes, bits, block align and channels. For the
        // output block the length is the room on entry and the bytes written on return.
        PcmBlock b{out.data(), 0, room, 16, 2, 1};
        EXPECT_EQ(ResamplerProcess(state, &a, &b), 0);
        EXPECT_EQ(b.bitsPerSample, 16);
        EXPECT_LE(b.length, room);
        return Values(out, b.length);
    }

    ResamplerState* state = nullptr;
};

TEST_F(ResamplerTest, FreshStateAndRefusals)
{
    EXPECT_EQ(state->inRate, 8000);
    EXPECT_EQ(state->outRate, 8000);
    EXPECT_EQ(ResamplerFree(nullptr), -1);
    EXPECT_EQ(ResamplerConfigure(state, -1, 8000, 2), -1);
    EXPECT_EQ(ResamplerConfigure(state, 8000, -5, 2), -1);
    EXPECT_EQ(ResamplerConfigure(state, 8000, 16000, 1), -2);  // 8 bits per sample
    EXPECT_EQ(state->outRate, 8000) << "a refusal stores nothing";
    EXPECT_EQ(state->blockAlign, 0);

    Bytes in = Samples({1, 2, 3, 4});
    Bytes out(64);
    PcmBlock a{in.data(), 8000, 8, 16, 2, 1};
    PcmBlock b{out.data(), 0, 64, 16, 2, 1};
    EXPECT_EQ(ResamplerProcess(state, &a, &b), -3) << "never configured";
    ASSERT_EQ(ResamplerConfigure(state, 8000, 16000, 2), 0);
    struct Case {
        PcmBlock in;
        int32_t code;
    };
    const Case cases[] = {
        {{in.data(), 8000, 0, 16, 2, 1}, -2},  // empty
        {{in.data(), 8000, 8, 16, 1, 1}, -3},  // block align
        {{in.data(), 8000, 8, 16, 4, 2}, -4},  // stereo
        {{in.data(), 0, 8, 16, 2, 1}, -5},     // no sample rate
    };
    for (const Case& c : cases) {
        PcmBlock o{out.data(), 0, 64, 16, 2, 1};
        EXPECT_EQ(ResamplerProcess(state, &c.in, &o), c.code);
    }
    EXPECT_EQ(ResamplerProcess(state, nullptr, &b), -1);
}

TEST_F(ResamplerTest, FilterIsSymmetric)
{
    ASSERT_EQ(ResamplerConfigure(state, 8000, 16000, 2), 0);
    EXPECT_EQ(state->coef[0], 0);
    EXPECT_EQ(state->coef[63], 0);
    // With 64 taps the centre lies between 31 and 32, so both middle taps are half a sample off
    // it; hence the 0.5 in the formula below.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(state->coef[i], state->coef[63 - i]) << i;
    // fc = 0.2375 at the centre tap; the taps sum to unity gain in Q15.
    const double centre = std::sin(2 * 3.14159265358979 * 0.2375 * 0.5) / (3.14159265358979 * 0.5) *
                          0.5 * (1 - std::cos(2 * 3.14159265358979 * 31 / 63.0)) * 32768;
    // 0.2375 of the 16000 Hz output rate is 3800 Hz, just under the 4000 Hz that 8 kHz input can
    // hold.
    EXPECT_EQ(state->coef[31], static_cast<int16_t>(std::lround(centre)));
    int32_t sum = 0;
    for (int16_t c : state->coef)
        sum += c;
    EXPECT_NEAR(sum, 32768, 200);
}

TEST_F(ResamplerTest, OutputCountsFollowTheRates)
{
    struct Case {
        int32_t inRate;
        int32_t outRate;
        uint32_t inputs;
        // The count is inputs * outRate / inRate rounded up, as the first input emits at phase 0:
        // 9 * 22050 / 44100 = 4.5 gives 5, and 320 * 11025 / 8000 is exactly 441.
        uint32_t outputs;
    };
    const Case cases[] = {
        {8000, 16000, 100, 200},  // two per input
        {16000, 8000, 100, 50},   // one per two, the first input emits
        {8000, 11025, 320, 441},
        {44100, 22050, 9, 5},
    };
    for (const Case& c : cases) {
        ResamplerState* s = nullptr;
        ASSERT_EQ(ResamplerInit(&s), 0);
        ASSERT_EQ(ResamplerConfigure(s, c.inRate, c.outRate, 2), 0);
        // Run works on the fixture's state, so the local one is swapped in, then swapped out again
        // before it is freed; TearDown still frees the fixture's own.
        std::swap(s, state);
        EXPECT_EQ(Run(Tone(c.inputs, c.inRate), c.inRate).size(), c.outputs) << c.inRate << "->" << c.outRate;
        std::swap(s, state);
        ResamplerFree(s);
    }
}

TEST_F(ResamplerTest, EqualRatesCopyAndResetHistory)
{
    ASSERT_EQ(ResamplerConfigure(state, 16000, 16000, 2), 0);
    const std::vector<int16_t> input = {-32768, 32767, 5, -5, 1234};
    EXPECT_EQ(Run(input, 16000), input);
    EXPECT_EQ(state->prev1, 0);
    EXPECT_EQ(state->prev2, 0);
}

TEST_F(ResamplerTest, BlocksJoinSeamlessly)
{
    const std::vector<int16_t> tone = Tone(400, 8000);
    ASSERT_EQ(ResamplerConfigure(state, 8000, 11000, 2), 0);
    const std::vector<int16_t> whole = Run(tone, 8000);

    ResamplerState* split = nullptr;
    ASSERT_EQ(ResamplerInit(&split), 0);
    ASSERT_EQ(ResamplerConfigure(split, 8000, 11000, 2), 0);
    std::swap(split, state);
    // 123 inputs make 169.125 outputs, so the cut falls within a step; phase, history and filter
    // ring all have to survive between the calls.
    std::vector<int16_t> joined = Run(std::vector<int16_t>(tone.begin(), tone.begin() + 123), 8000);
    const std::vector<int16_t> second = Run(std::vector<int16_t>(tone.begin() + 123, tone.end()), 8000);
    joined.insert(joined.end(), second.begin(), second.end());
    std::swap(split, state);
    ResamplerFree(split);
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(whole.size(), 550u);
}

TEST_F(ResamplerTest, UpSampledToneKeepsItsLevel)
{
    ASSERT_EQ(ResamplerConfigure(state, 8000, 16000, 2), 0);
    const std::vector<int16_t> out = Run(Tone(800, 8000), 8000);
    int32_t peak = 0;
    // The first outputs still mix in the silence the filter starts with, so the peak is taken from
    // output 200 on.
    for (size_t i = 200; i < out.size(); ++i)
        peak = std::max<int32_t>(peak, std::abs(out[i]));
    EXPECT_NEAR(peak, 12000, 1500);
}

TEST_F(ResamplerTest, OutputStopsAtTheRoomGiven)
{
    ASSERT_EQ(ResamplerConfigure(state, 8000, 44100, 2), 0);
    // 100 inputs would make about 551 samples; 64 bytes hold 32, and the call still returns 0 for
    // the cut block.
    EXPECT_EQ(Run(Tone(100, 8000), 8000, 64).size(), 32u);
    // An odd trailing byte is not read as a sample.
    Bytes in = {1, 0, 2, 0, 3};
    Bytes out(8);
    ASSERT_EQ(ResamplerConfigure(state, 8000, 8000, 2), 0);
    PcmBlock a{in.data(), 8000, 5, 16, 2, 1};
    PcmBlock b{out.data(), 0, 8, 16, 2, 1};
    ASSERT_EQ(ResamplerProcess(state, &a, &b), 0);
    EXPECT_EQ(b.length, 4u);
}

// The resampler's arithmetic written out sample by sample, with each phase's
// weights divided out where they are needed and the filter's ring read in two
// parts; the resampler must give the same samples.
class ReferenceResampler {
public:
    // coef: the up-sampling filter; downCoef: the anti-alias filter, which
    // every input sample passes first when down-sampling.
    std::vector<int16_t> Run(const std::vector<int16_t>& input, int32_t inRate, int32_t outRate, const int16_t* coef,
                             const int16_t* downCoef)
    {
        std::vector<int16_t> out;
        for (int16_t sample : input) {
            int32_t x = sample;
            if (inRate == outRate) {
                out.push_back(sample);
                continue;
            }
            if (inRate > outRate) {
                x = FilterDown(x, downCoef);
                if (m_phase < outRate) {
                    out.push_back(static_cast<int16_t>(Interpolate(x, outRate)));
                    m_phase += inRate;
                }
            } else {
                do {
                    out.push_back(static_cast<int16_t>(Filter(Interpolate(x, outRate), coef)));
                    m_phase += inRate;
                } while (m_phase < outRate);
            }
            m_phase -= outRate;
            m_prev2 = m_prev1;
            m_prev1 = x;
        }
        if (inRate == outRate)
            m_prev1 = m_prev2 = 0;
        return out;
    }

    // A reference that goes on from where state stands.
    static ReferenceResampler From(const ResamplerState& state)
    {
        ReferenceResampler r;
        for (int32_t k = 0; k < 64; ++k) {
            r.m_ring[k] = state.history[state.ringPos + k];
            r.m_downRing[k] = state.downHistory[state.downPos + k];
        }
        r.m_pos = 0;
        r.m_downPos = 0;
        r.m_prev1 = state.prev1;
        r.m_prev2 = state.prev2;
        r.m_phase = state.phase;
        return r;
    }

private:
    static int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(32767, std::max<int64_t>(-32768, v))); }

    int32_t Interpolate(int32_t x, int32_t outRate) const
    {
        // t is the phase as a Q15 fraction: 8000 of 16000 is 16384. It fits int16_t as long as the
        // phase is below outRate.
        const int64_t t = static_cast<int16_t>(static_cast<int64_t>(m_phase) * 32768 / outRate);
        const int64_t t2 = static_cast<int16_t>((t * t) >> 15);
        // A parabola through m_prev2, m_prev1 and x at -1, 0 and 1, read at t. At t = 0.5 the
        // weights are -0.125, 0.75 and 0.375; at t = 0 the result is m_prev1, so the output lags
        // one input behind.
        const int64_t a = (t2 * x + t * x + t2 * m_prev2 - t * m_prev2) >> 1;
        return Clamp(((a - t2 * m_prev1) >> 15) + m_prev1);
    }

    int32_t Filter(int32_t y, const int16_t* coef)
    {
        m_ring[m_pos] = static_cast<int16_t>(y);
        // After this step m_pos is the oldest entry, so coef[0] meets the oldest sample and
        // coef[63] the newest.
        m_pos = (m_pos + 1) & 63;
        // Each product is shifted by 6 before it is added: 64 products of up to 2^30 would
        // overflow 32 bits, while 64 * 2^24 is 2^30 and fits. The shift by 9 at the end completes
        // the 15 bits of Q15. Dividing the shift differently would change the rounding and break
        // the exact match.
        int32_t acc = 0;
        for (int32_t k = 0; k < 64 - m_pos; ++k)
            acc += (m_ring[m_pos + k] * coef[k]) >> 6;
        for (int32_t k = 64 - m_pos; k < 64; ++k)
            acc += (m_ring[m_pos + k - 64] * coef[k]) >> 6;
        return Clamp(acc >> 9);
    }

    int32_t FilterDown(int32_t x, const int16_t* coef)
    {
        m_downRing[m_downPos] = static_cast<int16_t>(x);
        m_downPos = (m_downPos + 1) & 63;
        int64_t acc = 0;
        for (int32_t k = 0; k < 64; ++k)
            acc += int64_t{m_downRing[(m_downPos + k) & 63]} * coef[k];
        return Clamp((acc + 16384) >> 15);
    }

    int16_t m_ring[64] = {};
    int32_t m_pos = 0;
    int16_t m_downRing[64] = {};
    int32_t m_downPos = 0;
    int32_t m_prev1 = 0;
    int32_t m_prev2 = 0;
    int32_t m_phase = 0;
};

TEST_F(ResamplerTest, SamplesMatchTheArithmeticWrittenOut)
{
    // Tones near full scale with noise, so that clamping is reached too.
    std::vector<int16_t> signal;
    uint32_t seed = 7;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double v = 30000 * std::sin(i * 0.31) + 9000 * std::sin(i * 2.7) + static_cast<int32_t>(seed >> 16) % 4000;
        signal.push_back(static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v))));
    }
    struct Leg {
        int32_t inRate;
        int32_t outRate;
    };
    // One stream whose rates change on the way: the phase, the interpolation
    // history and the filter's ring are carried over.
    const Leg legs[] = {{8000, 11025}, {8000, 44100}, {16000, 8000}, {8000, 11025}, {44100, 22050},
                        {11025, 8000}, {8000, 8000},  {8000, 22050}, {22050, 48000}};
    ReferenceResampler reference;
    size_t at = 0;
    int maxDifference = 0;
    for (const Leg& leg : legs) {
        ASSERT_EQ(ResamplerConfigure(state, leg.inRate, leg.outRate, 2), 0);
        // Blocks of uneven sizes, as frames arrive.
        for (size_t size : {1u, 7u, 160u, 333u, 40u}) {
            const std::vector<int16_t> block(signal.begin() + static_cast<long>(at % 5000),
                                             signal.begin() + static_cast<long>(at % 5000 + size));
            at += size;
            const std::vector<int16_t> got = Run(block, leg.inRate);
            const std::vector<int16_t> want = reference.Run(block, leg.inRate, leg.outRate, state->coef, state->downCoef);
            ASSERT_EQ(got.size(), want.size()) << leg.inRate << "->" << leg.outRate;
            for (size_t i = 0; i < got.size(); ++i)
                maxDifference = std::max(maxDifference, std::abs(got[i] - want[i]));
        }
    }
    EXPECT_EQ(maxDifference, 0);
}

TEST_F(ResamplerTest, MillionsOfSamplesMatchTheArithmeticWrittenOut)
{
    // Twelve million input samples of the rates the writers use, in blocks
    // of every size from 1 to 2000 (the batch's edges fall everywhere), with
    // full-scale noise so that clamping is reached; the room given is now and
    // then short, so that output stops mid-block as well.
    struct Leg {
        int32_t inRate;
        int32_t outRate;
    };
    const Leg legs[] = {{8000, 11025}, {8000, 16000}, {16000, 11025}, {48000, 16000}, {8000, 44100}, {44100, 22050}};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Leg& leg : legs) {
        SCOPED_TRACE(std::to_string(leg.inRate) + "->" + std::to_string(leg.outRate));
        ResamplerState* fresh = nullptr;
        ASSERT_EQ(ResamplerInit(&fresh), 0);
        ASSERT_EQ(ResamplerConfigure(fresh, leg.inRate, leg.outRate, 2), 0);
        if (leg.inRate > leg.outRate) {
            EXPECT_TRUE(fresh->downFitsDot) << "the vector dot product is the one compared";
        }
        std::swap(fresh, state);
        ReferenceResampler reference;
        uint64_t compared = 0;
        size_t differing = 0;
        for (uint64_t fed = 0; fed < 2000000;) {
            const uint32_t size = 1 + next() % 2000;
            std::vector<int16_t> block(size);
            for (int16_t& v : block) {
                const int32_t r = static_cast<int32_t>(next() % 70000) - 35000;
                v = static_cast<int16_t>(std::max(-32768, std::min(32767, r)));
            }
            fed += size;
            const bool shortRoom = next() % 50 == 0;
            const uint32_t room = shortRoom ? 2 * (1 + next() % 64) : 1 << 20;
            const std::vector<int16_t> got = Run(block, leg.inRate, room);
            if (shortRoom) {
                // The resampler stops where the room ends; the reference has no room,
                // so it starts anew from the resampler's state.
                reference = ReferenceResampler::From(*state);
                continue;
            }
            const std::vector<int16_t> want =
                reference.Run(block, leg.inRate, leg.outRate, state->coef, state->downCoef);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i)
                differing += got[i] != want[i];
            compared += got.size();
        }
        std::swap(fresh, state);
        ResamplerFree(fresh);
        EXPECT_GT(compared, 500000u);
        EXPECT_EQ(differing, 0u);
    }
}

constexpr double kPi = 3.14159265358979323846;

// The level of a tone of freq Hz in samples at rate, by its correlation with
// a sine and a cosine over whole samples; full scale is 1.
double ToneLevel(const std::vector<int16_t>& samples, double freq, int32_t rate)
{
    double s = 0, c = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2 * kPi * freq * static_cast<double>(i) / rate;
        s += samples[i] * std::sin(phase);
        c += samples[i] * std::cos(phase);
    }
    return 2 * std::sqrt(s * s + c * c) / static_cast<double>(samples.size()) / 32768.0;
}

TEST_F(ResamplerTest, DownSamplingKeepsTheBandAndStopsWhatWouldFoldBack)
{
    struct Case {
        int32_t inRate;
        int32_t outRate;
        double tone;   // Hz
        double db;     // below -1: the output's level relative to the input's at most; else at least
    } cases[] = {
        {48000, 16000, 10000, -40},  // would fold to 6 kHz
        {44100, 16000, 12000, -40},  // would fold to 4 kHz
        {48000, 16000, 1000, -1},  // in the band: kept within 1 dB
        {48000, 44100, 12000, -1},
        {32000, 22050, 14000, -40},  // would fold to 8.05 kHz
        {16000, 11025, 7000, -40},   // would fold to 4.025 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.inRate) + "->" + std::to_string(c.outRate) + " at " + std::to_string(c.tone));
        ResamplerState* fresh = nullptr;
        ASSERT_EQ(ResamplerInit(&fresh), 0);
        ASSERT_EQ(ResamplerConfigure(fresh, c.inRate, c.outRate, 2), 0);
        std::vector<int16_t> tone;
        for (int32_t i = 0; i < c.inRate; ++i)
            tone.push_back(static_cast<int16_t>(16000 * std::sin(2 * kPi * c.tone * i / c.inRate)));
        const Bytes in = Samples(tone);
        Bytes out(in.size() + 64);
        PcmBlock inBlock{const_cast<uint8_t*>(in.data()), c.inRate, static_cast<uint32_t>(in.size()), 16, 2, 1};
        PcmBlock outBlock{out.data(), c.outRate, static_cast<uint32_t>(out.size()), 16, 2, 1};
        ASSERT_EQ(ResamplerProcess(fresh, &inBlock, &outBlock), 0);
        std::vector<int16_t> result = Values(out, outBlock.length);
        // The filter's first 64 outputs are its start-up.
        result.erase(result.begin(), result.begin() + 64);
        const double inLevel = ToneLevel(tone, c.tone, c.inRate);
        // What would fold back shows at the folded frequency; what is kept at its own.
        const double folded = c.tone < c.outRate / 2.0 ? c.tone : c.outRate - c.tone;
        const double db = 20 * std::log10(ToneLevel(result, folded, c.outRate) / inLevel + 1e-12);
        if (c.db < -1)
            EXPECT_LE(db, c.db);
        else
            EXPECT_GE(db, c.db);
        ResamplerFree(fresh);
    }
}

TEST(MixToMono, TakesTheMeanOfEveryChannel)
{
    struct Case {
        std::vector<int16_t> input;
        uint32_t channels;
        std::vector<int16_t> expected;
    } cases[] = {
        {{30000, 10000}, 2, {20000}},           // a mean, not a clamped sum
        {{-32768, -32768, 3, -4}, 2, {-32768, 0}},
        {{6, 6, 6, 6, 6, 12}, 6, {7}},          // 5.1: all six channels
        {{1, 2, 3}, 1, {1, 2, 3}},
        {{1, 2, 3}, 2, {1}},                    // a partial frame is left out
    };
    for (const Case& c : cases) {
        Bytes b = Samples(c.input);
        const uint32_t length = MixToMono(b.data(), static_cast<uint32_t>(b.size()), c.channels);
        EXPECT_EQ(Values(b, length), c.expected);
    }
}

TEST(ConvertChannels, MixesDoublesAndClamps)
{
    struct Case {
        std::vector<int16_t> input;
        uint32_t from;
        uint32_t to;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {{30000, 10000}, 2, 1, {32767}},
        {{-20000, -20000}, 2, 1, {-32768}},
        {{100, -50, 7, 8}, 2, 1, {50, 15}},
        {{1, 2}, 1, 2, {1, 1, 2, 2}},
        {{1, 2, 3}, 1, 1, {1, 2, 3}},
        // more than two channels become their mean (read as mono they would
        // last three times as long)
        {{1, 2, 3, 6, 6, 6}, 3, 1, {2, 6}},
        {{1, 2, 3}, 3, 2, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Bytes b = Samples(c.input);
        b.resize(b.size() * 2);
        const uint32_t length = ConvertChannels(b.data(), static_cast<uint32_t>(c.input.size() * 2), c.from, c.to);
        EXPECT_EQ(Values(b, length), c.expected);
    }
    Bytes three = Samples({5});
    three.push_back(9);
    EXPECT_EQ(ConvertChannels(three.data(), 3, 2, 1), 0u) << "below one whole pair";
}


TEST(ResamplerFilter, VectorTapsGiveThePlainLoopsSums)
{
    // Full-scale extremes and noise: every product of -32768 and 32767 meets
    // the per-product shift, and runs of every length up to a whole batch.
    std::vector<int16_t> samples(64 + 300);
    std::vector<int16_t> coef(64);
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int16_t>(seed >> 16);
    };
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 7 == 0 ? -32768 : (i % 11 == 0 ? 32767 : next());
    for (size_t i = 0; i < coef.size(); ++i)
        coef[i] = i % 5 == 0 ? -32768 : next();
    for (int32_t count : {1, 7, 16, 255, 300}) {
        std::vector<int32_t> fast(static_cast<size_t>(count)), plain(static_cast<size_t>(count));
        FilterTaps64(samples.data(), count, coef.data(), fast.data());
        FilterTaps64Plain(samples.data(), count, coef.data(), plain.data());
        EXPECT_EQ(fast, plain) << count;
    }
}

TEST(ResamplerFilter, DotProductIsExactUpToTheWeightBound)
{
    // Taps whose magnitudes add up to the bound exactly, against samples at
    // both ends of 16 bits in every sign pattern: the largest sums there are.
    std::vector<int16_t> coef(64);
    int32_t left = kDotTapsMaxWeight;
    for (int32_t k = 0; k < 64; ++k) {
        const int32_t magnitude = k == 63 ? left : std::min(left, 1500 + 37 * k);
        left -= magnitude;
        coef[static_cast<size_t>(k)] = static_cast<int16_t>(k % 3 == 0 ? -magnitude : magnitude);
    }
    ASSERT_EQ(left, 0);
    ASSERT_LE(std::abs(coef[63]), 32767);
    uint32_t seed = 3;
    for (int round = 0; round < 200; ++round) {
        std::vector<int16_t> samples(64);
        for (int32_t k = 0; k < 64; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const bool alike = round < 2;  // every sample with the sign of its tap, then against it
            const bool positive = alike ? ((coef[static_cast<size_t>(k)] > 0) == (round == 0)) : (seed >> 31) != 0;
            samples[static_cast<size_t>(k)] =
                round % 5 == 4 ? static_cast<int16_t>(seed >> 16) : (positive ? int16_t{32767} : int16_t{-32768});
        }
        int64_t want = 0;
        for (int32_t k = 0; k < 64; ++k)
            want += int64_t{samples[static_cast<size_t>(k)]} * coef[static_cast<size_t>(k)];
        int32_t fast = 0, plain = 0;
        DotTaps64(samples.data(), 1, coef.data(), &fast);
        DotTaps64Plain(samples.data(), 1, coef.data(), &plain);
        ASSERT_EQ(fast, want) << round;
        ASSERT_EQ(plain, want) << round;
    }
    // Runs of windows, one sample apart, of every length around the vector widths.
    std::vector<int16_t> run(64 + 300);
    for (int16_t& v : run) {
        seed = seed * 1664525u + 1013904223u;
        v = (seed >> 29) == 0 ? int16_t{-32768} : static_cast<int16_t>(seed >> 16);
    }
    for (int32_t count : {1, 2, 15, 17, 300}) {
        std::vector<int32_t> fast(static_cast<size_t>(count)), plain(static_cast<size_t>(count));
        DotTaps64(run.data(), count, coef.data(), fast.data());
        DotTaps64Plain(run.data(), count, coef.data(), plain.data());
        EXPECT_EQ(fast, plain) << count;
    }
}

TEST(ResamplerFilter, VectorStoreGivesThePlainLoopsBytes)
{
    // Sums beyond both ends of 16 bits after the shift, at every offset into
    // a vector and every run length around the vector's width.
    std::vector<int32_t> sums;
    uint32_t seed = 5;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1664525u + 1013904223u;
        sums.push_back(i % 9 == 0 ? INT32_MIN : (i % 13 == 0 ? INT32_MAX : static_cast<int32_t>(seed) >> (seed % 8)));
    }
    for (int32_t offset : {0, 1, 3}) {
        for (int32_t count : {0, 1, 7, 8, 9, 17, 256, 290}) {
            std::vector<uint8_t> fast(2 * 300 + 8, 0xA5), plain(2 * 300 + 8, 0xA5);
            StoreFiltered16(sums.data() + offset, count, fast.data() + offset);
            StoreFiltered16Plain(sums.data() + offset, count, plain.data() + offset);
            EXPECT_EQ(fast, plain) << offset << " " << count;
        }
    }
}

}  // namespace
