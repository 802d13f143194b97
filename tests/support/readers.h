// Container outputs read back by independent tools: ffprobe, ffmpeg,
// flvmeta and GStreamer's discoverer.
#ifndef VINTREL_TESTS_SUPPORT_READERS_H
#define VINTREL_TESTS_SUPPORT_READERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct ProbedStream {
    std::string type;          // "video", "audio"
    std::string codec;         // codec_name: "h264", "pcm_s16le", …
    std::string profile;       // "LC" for AAC, "Main" for H.264, …
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    double frameRate = 0;      // r_frame_rate
    int64_t frames = -1;       // nb_read_frames (-1 when ffprobe gave none)
    int64_t packets = -1;      // nb_read_packets
    double duration = -1;      // stream duration in seconds, -1 when not given
    double lastEnd = -1;       // end of the last packet (pts, else dts, + duration) in seconds
};

struct ProbeReport {
    bool ok = false;           // ffprobe ran and its output parsed
    std::string formatName;
    double duration = -1;      // format duration in seconds, -1 when not given
    std::vector<ProbedStream> streams;
    std::string raw;           // ffprobe's output, for failure messages
    // The first stream of the type, or null.
    const ProbedStream* Find(const std::string& type) const;
};

// ffprobe with frames and packets counted.
ProbeReport ProbeOutput(const std::string& path);

struct ProbedPacket {
    int64_t size = 0;
    bool key = false;
    double pts = -1;  // seconds; -1 when absent
    double dts = -1;
};

// The packets of the first stream of the type ("video", "audio") in
// stream order, as `ffprobe -show_packets` gives them.
std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::string& type);

struct ProbedFrame {
    bool key = false;
    int width = 0;
    int height = 0;
    std::string pictType;  // "I", "P", "B"
    double time = -1;      // best-effort presentation time, seconds; -1 when absent
};

// The decoded frames of the first video stream, as `ffprobe -show_frames`
// gives them (presentation order).
std::vector<ProbedFrame> ProbeVideoFrames(const std::string& path);

// What `ffmpeg -v error -xerror -i path -f null -` prints; *status receives
// its exit status.
std::string DecodeErrors(const std::string& path, int* status);

// The DecodeErrors of an ASF file without the lines that ffmpeg's ASF reader
// gives every reordered picture: it takes the payloads' presentation times
// for decoding times, and its own timing of the decoded frames then
// complains of them.
std::string WithoutAsfReorderNotes(const std::string& errors);

// The place in output order of each video picture of the input at path, in
// decoding order: ffprobe's decoded frames and the positions of their
// packets.
std::vector<int> ShownPlaces(const std::string& path);

// `flvmeta --check` on path: its exit status; *report its output.
int FlvmetaCheck(const std::string& path, std::string* report);

struct Discovery {
    bool ok = false;           // gst-discoverer-1.0 finished without an error
    bool video = false;
    bool audio = false;
    std::string report;
};

Discovery GstDiscover(const std::string& path);

// Presentation times in seconds of the first video stream's pictures as
// GStreamer decodes them, in the order it hands them on; empty when it fails.
std::vector<double> GstVideoTimes(const std::string& path, std::string* log);

// The best-effort presentation times of ffprobe's decoded video frames.
std::vector<double> FrameTimes(const std::vector<ProbedFrame>& frames);

// "" when both lists have the same pictures at the same times counted from
// their first one (within tolerance seconds); else where they part.
std::string CompareTimelines(const std::vector<double>& source, const std::vector<double>& output, double tolerance);

}  // namespace vtest

#endif
