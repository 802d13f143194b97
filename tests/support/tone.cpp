/*
 * Judges one second of 16-bit sound by its spectrum. The block holds sampleRate samples, so bin k
 * is exactly k Hz. A file is first decoded by the ffmpeg program into raw samples beside it, which
 * then take the same path as samples passed in directly. A report left at its defaults means
 * nothing could be analysed.
 */
#include "support/tone.h"

#include <cmath>
#include <cstring>

#include "support/test_env.h"

namespace vtest {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

ToneReport AnalyseSamples(const std::vector<int16_t>& samples, size_t offset, uint32_t sampleRate)
{
    ToneReport report;
    const size_t n = sampleRate;
    if (n == 0 || samples.size() < offset + n)
        return report;
    std::vector<double> x(n);
    double energy = 0;
    for (size_t i = 0; i < n; ++i) {
        // The Hann weight rises from 0 at the first sample to 1 in the middle, which limits how
        // far a tone between two bins leaks.
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
        x[i] = w * samples[offset + i];
        energy += x[i] * x[i];
    }
    // Silence has no energy, and the share below divides by it.
    if (energy <= 0)
        return report;
    report.decoded = true;
    // Goertzel power of every 1 Hz bin; Parseval: the bins of 0 to n − 1
    // hold n times the signal energy, the two halves mirror each other.
    std::vector<double> power(n / 2 + 1);
    size_t best = 1;
    for (size_t k = 1; k <= n / 2; ++k) {
        const double c = 2 * std::cos(2 * kPi * static_cast<double>(k) / static_cast<double>(n));
        double s1 = 0, s2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double s0 = x[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        power[k] = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power[k] > power[best])
            best = k;
    }
    double near = 0;
    // Compared before subtracting because size_t would wrap: a peak at 20 sums bins 1 to 50.
    for (size_t k = best > 30 ? best - 30 : 1; k <= best + 30 && k <= n / 2; ++k)
        near += power[k];
    report.peak = static_cast<double>(best);
    report.nearPeak = 2 * near / (static_cast<double>(n) * energy);
    return report;
}

double ToneLevel(const std::vector<int16_t>& samples, uint32_t sampleRate, size_t offset, double frequency)
{
    if (sampleRate == 0 || samples.size() < offset + sampleRate)
        return 0;
    double s = 0, c = 0;
    for (uint32_t i = 0; i < sampleRate; ++i) {
        const double phase = 2 * kPi * frequency * i / sampleRate;
        s += samples[offset + i] * std::sin(phase);
        c += samples[offset + i] * std::cos(phase);
    }
    // A sine of amplitude 16384 sums to 16384 * sampleRate / 2, which this scales to 0.5.
    return 2 * std::sqrt(s * s + c * c) / sampleRate / 32768.0;
}

ToneReport AnalyseAudioOf(const std::string& path, uint32_t sampleRate)
{
    const std::string raw = path + ".tone.s16";
    const std::string command = "ffmpeg -v error -y -i " + Quote(path) + " -map 0:a:0 -ac 1 -ar " +
                                std::to_string(sampleRate) + " -f s16le " + Quote(raw);
    Bytes bytes;
    if (Run(command) != 0 || !ReadFile(raw, &bytes))
        return ToneReport{};
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    // Skipping half a second means 1.5 seconds must decode: 72000 samples at 48000 Hz.
    return AnalyseSamples(samples, sampleRate / 2, sampleRate);
}

}  // namespace vtest
