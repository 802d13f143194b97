/*
 * Checks that CNalUnitList, which scans a frame once and then answers from the units it found,
 * gives the same size and length-prefixed bytes as the free functions, which take the stream at
 * each call. Scan has to come first, and the size before the write, since it sets the buffer.
 */
#include "mux/common/avc_nal.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

bool SkipSei(uint8_t type)
{
    return type == AVC_NAL_SEI;
}

TEST(NalUnitList, OneScanGivesWhatTheScansPerStepGive)
{
    struct Case {
        const char* what;
        Bytes stream;
        Bytes prefixed;  // the length-prefixed form, nothing skipped
    };
    const Case cases[] = {
        {"three- and four-byte start codes",
         {0, 0, 1, 0x67, 0xAA, 0, 0, 0, 1, 0x68, 0xBB, 0, 0, 1, 0x65, 1, 2},
         {0, 0, 0, 2, 0x67, 0xAA, 0, 0, 0, 2, 0x68, 0xBB, 0, 0, 0, 3, 0x65, 1, 2}},
        {"bytes before the first start code, trailing zeros, an empty unit",
         {9, 9, 0, 0, 1, 0x06, 5, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0x41, 7},
         {0, 0, 0, 2, 0x06, 5, 0, 0, 0, 2, 0x41, 7}},
        {"no start code", {1, 2, 3}, {}},
    };
    CNalUnitList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same list for every case: a scan forgets the frame before.
        list.Scan(c.stream.data(), c.stream.size());
        // With SkipSei the second case loses its 06 05 unit and the prefix: 12 bytes become 6.
        for (bool (*skip)(uint8_t) : {static_cast<bool (*)(uint8_t)>(nullptr), &SkipSei}) {
            const size_t size = list.LengthPrefixedSize(skip);
            ASSERT_EQ(size, LengthPrefixedSize(c.stream.data(), c.stream.size(), skip));
            // The extra 0xEE byte shows a write past the size, and keeps the buffers from being
            // empty when the size is 0.
            Bytes once(size + 1, 0xEE), perStep(size + 1, 0xEE);
            EXPECT_EQ(list.WriteLengthPrefixed(skip, once.data()), size);
            WriteLengthPrefixed(c.stream.data(), c.stream.size(), skip, perStep.data());
            EXPECT_EQ(once, perStep);
            EXPECT_EQ(once[size], 0xEE) << "nothing past the size";
            if (!skip) {
                EXPECT_EQ(Bytes(once.begin(), once.begin() + static_cast<long>(size)), c.prefixed);
            }
        }
    }
}

}  // namespace
