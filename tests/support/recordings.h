// Recorder-family QRAV recordings of real media, made with ffmpeg: one video
// stream and one audio stream in 40 ms frames.
#ifndef VINTREL_TESTS_SUPPORT_RECORDINGS_H
#define VINTREL_TESTS_SUPPORT_RECORDINGS_H

#include <ostream>
#include <vector>

#include "support/test_env.h"

namespace vtest {

struct Recording {
    const char* name;
    const char* video;  // "main", "high" (H.264 profiles) or "mpeg4"
    int width;
    int height;
    int frameRate;
    int frames;
    const char* audio;  // "alaw", "mulaw", "s16le", "u8", "aac"
    int sampleRate;
    int channels;
};

void PrintTo(const Recording& recording, std::ostream* os);

// The recordings the end-to-end tests convert: both H.264 profiles and
// MPEG-4 Part 2, with every audio encoding.
const std::vector<Recording>& TestRecordings();

// The recording's QRAV stream; empty when ffmpeg is missing or fails.
Bytes MakeQravRecording(const Recording& recording);

}  // namespace vtest

#endif
