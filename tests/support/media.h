// Real media made at test time with ffmpeg, cached in the build folder.
#ifndef VINTREL_TESTS_SUPPORT_MEDIA_H
#define VINTREL_TESTS_SUPPORT_MEDIA_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

struct H264Options {
    std::string profile = "main";  // baseline, main, high
    int width = 352;
    int height = 288;
    std::string rate = "25";       // ffmpeg frame rate text, e.g. 25, 60000/1001
    int frames = 10;
    int gop = 5;                   // key frame every gop frames
    bool interlaced = false;
    int slices = 1;
    std::string extra;             // further x264 parameters, colon-separated
};

// An H.264 Annex B stream with an access unit delimiter before every access
// unit; empty when ffmpeg is missing or fails.
Bytes MakeH264(const H264Options& options);

// Access units of an Annex B stream made by MakeH264 (each starts with its
// access unit delimiter).
std::vector<Bytes> SplitAccessUnits(const Bytes& annexB);

// NAL unit type (low five bits of the byte after the first start code).
int FirstNalType(const Bytes& unit);
bool HasNalType(const Bytes& unit, int nalType);

// An MPEG-4 Part 2 elementary stream; bitexact leaves out the encoder's
// user-data text.
Bytes MakeMpeg4(int width, int height, int rate, int frames, int gop, bool bitexact = false);
// Where MakeMpeg4 keeps that stream (made by it first).
std::string Mpeg4Path(int width, int height, int rate, int frames, int gop, bool bitexact = false);
// The pictures of an MPEG-4 Part 2 stream, cut before each VOP; headers go
// with the picture after them.
std::vector<Bytes> SplitMpeg4Pictures(const Bytes& es);

// Raw audio of a sine tone: codec "alaw", "mulaw", "s16le" or "u8".
Bytes MakeAudio(const std::string& codec, int sampleRate, int channels, double seconds);

// An ADTS AAC stream.
Bytes MakeAdtsAac(int sampleRate, int channels, double seconds);

// Runs ffmpeg with the given arguments writing to a cached file under the
// build folder named by key; returns its bytes.
Bytes FfmpegCached(const std::string& key, const std::string& args, const std::string& extension);
// Where FfmpegCached keeps the file of key.
std::string FfmpegCachedPath(const std::string& key, const std::string& extension);

struct TsOptions {
    std::string video = "h264";    // "h264" (libx264) or "mpeg4"
    std::string profile = "main";  // H.264 profile
    bool bframes = false;          // x264's default of 3 B-frames instead of none
    int width = 320;
    int height = 240;
    int rate = 25;
    int gop = 25;
    double seconds = 2;
    std::string audio = "aac";     // "aac", "mp2" or "" for none
    int sampleRate = 48000;
    int channels = 2;
};

TsOptions TsInput(const std::string& video, const std::string& profile, bool bframes, int rate,
                  const std::string& audio, int sampleRate, int channels);

// An MPEG-2 transport stream written by ffmpeg's own muxer; *path receives
// the cached file's path when given.
Bytes MakeTransportStream(const TsOptions& options, std::string* path = nullptr);

}  // namespace vtest

#endif
