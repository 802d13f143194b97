// Scaling matrices of the parameter sets with the standard's fall-back rules.
#ifndef VINTREL_H264_SCALING_LIST_H
#define VINTREL_H264_SCALING_LIST_H

#include <cstdint>

#include "h264/bit_reader.h"

struct ScalingMatrix {
    uint8_t* presentFlags;  // count entries
    uint8_t (*list4x4)[16];
    uint8_t (*list8x8)[64];
};

struct ScalingFallback {
    const uint8_t (*list4x4)[16];
    const uint8_t (*list8x8)[64];
};

// Reads count lists (6 4x4 lists, then the 8x8 ones). An absent list falls
// back to the default or the previous list (rule A), or, when fallback is
// given, its first list of each kind comes from that matrix (rule B).
void read_scaling_matrix(H264BitReader* br, const ScalingMatrix& matrix, uint32_t count,
                         const ScalingFallback* fallback);

#endif
