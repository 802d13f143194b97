// The H.264 analysis run over hand-made frames (support/h264_units.h).
#ifndef VINTREL_TESTS_UNIT_H264_H264_BUILDERS_H
#define VINTREL_TESTS_UNIT_H264_H264_BUILDERS_H

#include <string>

#include "h264/h264_parser.h"
#include "support/h264_units.h"

namespace h264test {

struct Outcome {
    int32_t rc = 0;
    H264PictureInfo info{};
    std::string output;
};

// Runs one frame through H264_Stream_GetPictureInfo and captures stdout.
Outcome Analyse(H264Stream* stream, const Bytes& frame);

}  // namespace h264test

#endif
