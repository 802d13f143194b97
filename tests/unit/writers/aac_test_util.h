// ADTS reading and sample making for the AAC tests.
#ifndef VINTREL_TESTS_UNIT_WRITERS_AAC_TEST_UTIL_H
#define VINTREL_TESTS_UNIT_WRITERS_AAC_TEST_UTIL_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace aactest {

using vtest::Bytes;

struct AdtsInfo {
    uint32_t profile;  // object type − 1
    uint32_t frequencyIndex;
    uint32_t channels;
    uint32_t length;
};

// The ADTS frames of a byte run; a break in the chain is a test failure
// reported through ok.
inline std::vector<AdtsInfo> SplitAdts(const Bytes& bytes, bool* ok)
{
    std::vector<AdtsInfo> frames;
    *ok = true;
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < 7 || bytes[pos] != 0xFF || (bytes[pos + 1] & 0xF6) != 0xF0) {
            *ok = false;
            break;
        }
        const uint8_t* h = bytes.data() + pos;
        AdtsInfo info{static_cast<uint32_t>(h[2] >> 6), static_cast<uint32_t>((h[2] >> 2) & 15),
                      static_cast<uint32_t>((h[2] & 1) << 2 | h[3] >> 6),
                      static_cast<uint32_t>((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5)};
        if (info.length < 7 || info.length > bytes.size() - pos) {
            *ok = false;
            break;
        }
        frames.push_back(info);
        pos += info.length;
    }
    return frames;
}

// Interleaved 16-bit little-endian samples of a sine tone.
inline Bytes Sine16(uint32_t sampleRate, uint32_t channels, uint32_t frames, double amplitude = 12000)
{
    Bytes out;
    for (uint32_t i = 0; i < frames; ++i) {
        auto value = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * 440.0 * i / sampleRate));
        for (uint32_t c = 0; c < channels; ++c) {
            out.push_back(static_cast<uint8_t>(value & 0xFF));
            out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        }
    }
    return out;
}

// Decodes an ADTS file with ffmpeg into mono 16-bit samples; false when
// ffmpeg reports anything.
inline bool DecodeAdts(const Bytes& adts, const std::string& name, std::vector<int16_t>* samples)
{
    std::string dir = vtest::ScratchDir("aac_tests");
    std::string in = dir + "/" + name + ".aac";
    std::string out = dir + "/" + name + ".raw";
    if (!vtest::WriteFile(in, adts))
        return false;
    std::string messages;
    int status = vtest::Run("ffmpeg -y -v error -xerror -i " + vtest::Quote(in) + " -f s16le -ac 1 " +
                                vtest::Quote(out),
                            &messages);
    if (status != 0 || !messages.empty())
        return false;
    Bytes raw;
    if (!vtest::ReadFile(out, &raw))
        return false;
    samples->clear();
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        samples->push_back(static_cast<int16_t>(raw[i] | raw[i + 1] << 8));
    return true;
}

inline double Rms(const std::vector<int16_t>& samples, size_t from)
{
    double sum = 0;
    size_t count = 0;
    for (size_t i = from; i < samples.size(); ++i, ++count)
        sum += static_cast<double>(samples[i]) * samples[i];
    return count ? std::sqrt(sum / count) : 0;
}

// The share of the signal's power in a tone of the given frequency: near 1
// for a clean tone, near 0 for noise.
inline double ToneFraction(const std::vector<int16_t>& samples, size_t from, double sampleRate, double frequency)
{
    double re = 0, im = 0, power = 0;
    size_t count = 0;
    for (size_t i = from; i < samples.size(); ++i, ++count) {
        double w = 2 * M_PI * frequency * static_cast<double>(count) / sampleRate;
        re += samples[i] * std::cos(w);
        im -= samples[i] * std::sin(w);
        power += static_cast<double>(samples[i]) * samples[i];
    }
    if (count == 0 || power == 0)
        return 0;
    return 2 * (re * re + im * im) / (static_cast<double>(count) * power);
}

}  // namespace aactest

#endif
