// MPEG-1 and MPEG-2 video headers built field by field (ISO/IEC 11172-2,
// 13818-2), each with its start code, so that a test reads as a list of
// headers and pictures.
#ifndef VINTREL_TESTS_SUPPORT_MPEG_VIDEO_BUILDER_H
#define VINTREL_TESTS_SUPPORT_MPEG_VIDEO_BUILDER_H

#include <cstdint>
#include <vector>

#include "support/test_env.h"

namespace vtest {

Bytes MpegSequenceHeader(uint32_t width, uint32_t height, uint32_t aspect = 2, uint32_t rateCode = 3);
// profile_and_level_indication 0x48: Main profile at Main level.
Bytes MpegSequenceExtension(uint32_t profileAndLevel = 0x48, bool progressive = true, uint32_t rateN = 0,
                            uint32_t rateD = 0, uint32_t widthExt = 0, uint32_t heightExt = 0);
Bytes MpegGroupHeader(bool closed = true);
// codingType 1 I, 2 P, 3 B.
Bytes MpegPictureHeader(uint32_t temporalReference, uint32_t codingType);
// structure 1 top field, 2 bottom field, 3 frame.
Bytes MpegPictureCodingExtension(uint32_t structure = 3, bool topFieldFirst = true, bool repeatFirstField = false);
// A slice of the given row with filler bytes that hold no start code.
Bytes MpegSlice(uint8_t row, size_t bytes = 40);

// The pictures of an MPEG-1/2 elementary stream as a decoder takes them:
// each from the headers before it (sequence, extension, group) to the next
// picture's, the zero byte before a start code with the picture it ends;
// *keys: whether each holds a sequence header.
std::vector<Bytes> SplitMpegVideoPictures(const Bytes& es, std::vector<bool>* keys);

}  // namespace vtest

#endif
