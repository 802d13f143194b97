// Recordings: real video and audio made with ffmpeg and cut into frames in
// delivery order, the content that every input format's builder wraps.
#ifndef VINTREL_TESTS_SUPPORT_RECORDINGS_H
#define VINTREL_TESTS_SUPPORT_RECORDINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

// What the end-to-end suites do with a recording (bit set): the containers
// whose outputs the readers check, and more.
enum RecordingChecks : uint32_t {
    kInMp4 = 1,
    kInFlv = 2,
    kInAsf = 4,
    kInBrowser = 8,        // the MP4 also plays in Chromium
    kUnderSchedules = 16,  // every output form is the same for every block schedule
    kInFmp4 = 32,
};

struct Recording {
    const char* name;
    const char* video;  // "main", "high" (H.264), "mpeg4" or "h265"
    int width;
    int height;
    int frameRate;
    int frames;
    const char* audio;  // "alaw", "mulaw", "s16le", "u8", "aac"
    int sampleRate;
    int channels;
    uint32_t checks;  // RecordingChecks bits

    bool Mpeg4() const;
    bool H265() const;
    bool Aac() const;
    double Seconds() const;
};

// Every recording the end-to-end suites convert.
const std::vector<Recording>& E2eRecordings();

// One video access unit or audio frame.
struct MediaFrame {
    bool video = false;
    bool key = false;    // IDR access unit or I-VOP
    uint32_t index = 0;  // counted from 0, video and audio separately
    uint64_t ms = 0;     // start time in milliseconds
    Bytes payload;
};

struct AudioCut {
    bool aac = false;            // whole ADTS frames instead of fixed sizes
    uint32_t sampleRate = 8000;
    uint32_t channels = 1;
    uint32_t bitsPerSample = 8;  // 8 or 16; gives the byte rate of raw audio
    uint32_t bytesPerFrame = 0;  // raw audio; 0: all in one frame
};

// Video units at frameRate (mpeg4: key frames are I-VOPs, else IDR access
// units) and the audio cut into frames, merged by start time; a video frame
// goes first when both start together. Either input may be empty.
std::vector<MediaFrame> InterleaveMedia(const std::vector<Bytes>& units, bool mpeg4, uint32_t frameRate,
                                        const Bytes& audio, const AudioCut& cut);

// The recording's frames (made once per process): 40 ms audio frames, whole
// ADTS frames for AAC. Empty when ffmpeg failed.
const std::vector<MediaFrame>& RecordingFrames(const Recording& recording);

// The FrameInfo encoding of the recording's audio (14, 22, 16, 7 or 26).
uint32_t AudioEncoding(const Recording& recording);

}  // namespace vtest

#endif
