// ffprobe's own reading of an input's packets and decoded frames, for
// frame-by-frame comparisons with what the parsers deliver.
#ifndef VINTREL_TESTS_SUPPORT_FFPROBE_PACKETS_H
#define VINTREL_TESTS_SUPPORT_FFPROBE_PACKETS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct ProbedPacket {
    int64_t pts = -1;  // 90 kHz ticks as ffprobe gives them; -1 when absent
    int64_t dts = -1;
    int64_t size = 0;
    bool key = false;
};

struct ProbedFrame {
    int width = 0;
    int height = 0;
    bool key = false;
};

struct ProbedMedia {
    bool ok = false;
    std::vector<ProbedPacket> video;
    std::vector<ProbedPacket> audio;
    std::vector<ProbedFrame> frames;  // the decoded video frames, in presentation order
    double frameRate = 0;             // the video stream's avg_frame_rate
    int sampleRate = 0;
    int channels = 0;
    std::string audioCodec;
    std::string raw;                  // ffprobe's output, for failure messages
};

// -show_packets and -show_frames of the first video and audio stream.
ProbedMedia ProbeMedia(const std::string& path);

}  // namespace vtest

#endif
