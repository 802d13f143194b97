/*
 * Reads the scaling matrices that both kinds of parameter set can carry and fills in the lists
 * that are absent. Lists are handled in ascending order, since an absent one may copy an earlier
 * list of the same kind. The caller owns the arrays and must check the reader's error state,
 * because an error stops the loop with the later lists unwritten.
 */
#include "h264/scaling_list.h"

#include <cstring>

namespace {

// The default tables are in coded order, the same order in which ReadList stores entries, so they
// can be copied over a list directly.
const uint8_t kDefault4x4Intra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
const uint8_t kDefault4x4Inter[16] = {10, 14, 14, 20, 20, 20, 24, 24, 24, 24, 27, 27, 27, 30, 30, 34};
const uint8_t kDefault8x8Intra[64] = {6,  10, 10, 13, 11, 13, 16, 16, 16, 16, 18, 18, 18, 18, 18, 23,
                                      23, 23, 23, 23, 23, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27,
                                      27, 27, 27, 27, 29, 29, 29, 29, 29, 29, 29, 31, 31, 31, 31, 31,
                                      31, 33, 33, 33, 33, 33, 36, 36, 36, 36, 38, 38, 38, 40, 40, 42};
const uint8_t kDefault8x8Inter[64] = {9,  13, 13, 15, 13, 15, 17, 17, 17, 17, 19, 19, 19, 19, 19, 21,
                                      21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 24, 24, 24, 24,
                                      24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 27, 27, 27, 27, 27,
                                      27, 28, 28, 28, 28, 28, 30, 30, 30, 30, 32, 32, 32, 33, 33, 35};

// Returns false when the list signals its default matrix.
bool ReadList(H264BitReader* br, uint8_t* list, uint32_t size)
{
    int32_t lastScale = 8;
    int32_t nextScale = 8;
    for (uint32_t j = 0; j < size; ++j) {
        if (nextScale != 0) {
            int32_t delta = br_read_se(br);
            // Adding 256 keeps the sum from going negative for deltas down to -128: last 8 with
            // delta -10 gives 254.
            nextScale = (lastScale + delta + 256) % 256;
            if (j == 0 && nextScale == 0)
                return false;
        }
        // Once nextScale is 0 no more deltas are read and the last value repeats. Deltas +2 and
        // -10 give 10, then 10 for the rest of the list.
        list[j] = static_cast<uint8_t>(nextScale == 0 ? lastScale : nextScale);
        lastScale = list[j];
    }
    return true;
}

const uint8_t* DefaultList(uint32_t i)
{
    if (i < 6)
        return i < 3 ? kDefault4x4Intra : kDefault4x4Inter;
    // The 8x8 lists alternate intra and inter, unlike the 4x4 ones, which come three and three.
    return (i - 6) % 2 == 0 ? kDefault8x8Intra : kDefault8x8Inter;
}

uint8_t* ListOf(const ScalingMatrix& m, uint32_t i)
{
    return i < 6 ? m.list4x4[i] : m.list8x8[i - 6];
}

// The list an absent list i takes: the first of each kind from the default
// (rule A) or the fall-back matrix (rule B), the others from the list before.
const uint8_t* FallBack(const ScalingMatrix& m, uint32_t i, const ScalingFallback* fallback)
{
    bool first = i == 0 || i == 3 || i == 6 || i == 7;
    if (first && fallback)
        return i < 6 ? fallback->list4x4[i] : fallback->list8x8[i - 6];
    if (first)
        return DefaultList(i);
    // An 8x8 list copies the one two places earlier, so as not to mix intra with inter: list 8
    // takes list8x8[0], which is list 6.
    return i < 6 ? m.list4x4[i - 1] : m.list8x8[i - 8];
}

}  // namespace

void read_scaling_matrix(H264BitReader* br, const ScalingMatrix& matrix, uint32_t count,
                         const ScalingFallback* fallback)
{
    for (uint32_t i = 0; i < count && !br->error; ++i) {
        uint32_t size = i < 6 ? 16 : 64;
        uint8_t* list = ListOf(matrix, i);
        matrix.presentFlags[i] = static_cast<uint8_t>(br_read_flag(br));
        if (matrix.presentFlags[i]) {
            if (!ReadList(br, list, size))
                std::memcpy(list, DefaultList(i), size);
        } else {
            std::memcpy(list, FallBack(matrix, i, fallback), size);
        }
    }
}
