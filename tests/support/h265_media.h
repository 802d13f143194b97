// H.265 media made at test time with ffmpeg and libx265, cached in the build
// folder, and the access units of such streams.
#ifndef VINTREL_TESTS_SUPPORT_H265_MEDIA_H
#define VINTREL_TESTS_SUPPORT_H265_MEDIA_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

struct H265Options {
    int width = 1280;
    int height = 720;
    int rate = 25;
    int frames = 30;
    int gop = 12;       // key frame every gop pictures
    int bframes = 0;    // libx265's default is 4
    bool main10 = false;  // yuv420p10le: the Main 10 profile
};

// The options as a file-name key.
std::string H265Key(const H265Options& options);

// An Annex B stream with an access unit delimiter before every access unit
// and the parameter sets before every key frame; empty when ffmpeg fails.
Bytes MakeH265(const H265Options& options);

// The ffmpeg input arguments of the test picture and tone for options
// (without output options), for callers that write other containers.
std::string H265SourceArgs(const H265Options& options, bool withAudio);
// The libx265 encoder arguments for options.
std::string H265EncoderArgs(const H265Options& options);

struct H265AccessUnit {
    size_t offset = 0;  // in the stream
    Bytes bytes;
};

// The access units of a stream made by MakeH265, each from its delimiter on.
std::vector<H265AccessUnit> SplitH265AccessUnits(const Bytes& annexB);

// nal_unit_type of the first slice in the unit, -1 when it holds none.
int FirstH265SliceType(const Bytes& unit);

}  // namespace vtest

#endif
