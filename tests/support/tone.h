// Whether decoded audio is the test tone it was made from.
#ifndef VINTREL_TESTS_SUPPORT_TONE_H
#define VINTREL_TESTS_SUPPORT_TONE_H

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct ToneReport {
    bool decoded = false;      // ffmpeg decoded at least one analysis window
    double peak = 0;           // strongest frequency in Hz
    double nearPeak = 0;       // share of the energy within 30 Hz of the peak
};

// The spectrum of one second of 16-bit mono samples from offset on (Hann
// window, 1 Hz bins).
ToneReport AnalyseSamples(const std::vector<int16_t>& samples, size_t offset, uint32_t sampleRate);
// The amplitude (full scale 1) of the frequency in one second of 16-bit mono
// samples from offset on; 0 when there is not a second.
double ToneLevel(const std::vector<int16_t>& samples, uint32_t sampleRate, size_t offset, double frequency);
// The first audio stream of the file decoded by ffmpeg to mono at
// sampleRate; one second from half a second in.
ToneReport AnalyseAudioOf(const std::string& path, uint32_t sampleRate);

}  // namespace vtest

#endif
