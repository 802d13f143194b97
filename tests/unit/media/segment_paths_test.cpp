#include <gtest/gtest.h>

#include <string>

#include "media/segment_paths.h"

namespace {

struct PathCase {
    const char* path;
    uint32_t number;
    const char* expected;
};

const PathCase kPathCases[] = {
    {"out.mp4", 1, "out-001.mp4"},
    {"dir/clip.flv", 12, "dir/clip-012.flv"},
    // More than three digits past 999.
    {"clip.asf", 1000, "clip-1000.asf"},
    // Only the last component's extension counts, with either separator.
    {"a.b/clip", 2, "a.b/clip-002"},
    {"D:\\rec.d\\clip.mp4", 3, "D:\\rec.d\\clip-003.mp4"},
    {"dir\\clip", 4, "dir\\clip-004"},
    // A leading dot names a hidden file, not an extension.
    {"dir/.mp4", 5, "dir/.mp4-005"},
    {"clip.part.mp4", 6, "clip.part-006.mp4"},
};

TEST(SegmentPaths, TheNumberGoesBeforeTheExtension)
{
    for (const PathCase& c : kPathCases)
        EXPECT_EQ(SegmentPath(c.path, c.number), c.expected) << c.path << " #" << c.number;
}

}  // namespace
