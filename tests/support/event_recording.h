// A minute of recording with events at known times, for cutting and
// splitting: every event is a white flash of the whole picture and a 1 kHz
// beep that start together and last 0.2 s. Two forms of it: the recorder's
// QRAV frames with dates, and ffmpeg's transport stream. And the readers that
// find the events again in a converted file.
#ifndef VINTREL_TESTS_SUPPORT_EVENT_RECORDING_H
#define VINTREL_TESTS_SUPPORT_EVENT_RECORDING_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

constexpr int kEventSeconds = 60;
constexpr int kEventFrameRate = 25;
// A key frame every 2 s, so that cuts fall between key frames.
constexpr int kEventGopFrames = 50;
// Seconds of the recording at which the events start.
const std::vector<double>& EventTimes();
// The QRAV form's first frame is dated 2024-03-01 08:00:00 by the recorder's
// clock, and every frame carries the date of its own time (whole seconds).
constexpr const char kEventFirstDate[] = "2024-03-01T08:00:00";

// 160x120 H.264 and 8 kHz G.711 A-law in 40 ms frames, as QRAV frames.
// Made once per process; empty when ffmpeg failed.
const Bytes& EventQrav();
// The same pictures and sound as ffmpeg writes them into a transport stream
// with AAC audio; *path receives the cached file.
const Bytes& EventTransportStream(std::string* path = nullptr);

// Presentation times, by the file's own time stamps, of the first bright
// picture of every flash; when there is none, ffmpeg's messages go to log.
std::vector<double> FlashOnsets(const std::string& path, std::string* log = nullptr);
// 16-bit little-endian samples of a raw PCM file, which is removed once read.
std::vector<int16_t> ReadPcm(const std::string& path);
// Where every beep starts in samples at rate: a loud sample after at least
// 100 ms without one.
std::vector<double> BeepOnsets(const std::vector<int16_t>& samples, int rate);
// Where every beep starts in the first audio stream as ffmpeg plays it:
// seconds from time 0 of the file, with its time stamps honoured.
std::vector<double> BeepOnsets(const std::string& path);
// The events of [from, to) of the recording, shifted to start at shownFrom.
std::vector<double> EventsShown(double from, double to, double shownFrom);
// A text naming the first onset that is not within tolerance of its
// expected time, or that is missing or extra; empty when all match.
std::string CompareOnsets(const std::vector<double>& expected, const std::vector<double>& onsets, double tolerance);

}  // namespace vtest

#endif
