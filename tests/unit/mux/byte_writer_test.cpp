/*
 * Checks that Unix seconds move to MP4's 1904 epoch and that both current-time calls agree within
 * two seconds.
 */
#include "mux/common/byte_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteWriter, Times)
{
    EXPECT_EQ(Mp4TimeFromUnix(0), 2082844800u);
    const int64_t now = CurrentTime64();
    EXPECT_GT(now, 1700000000);
    EXPECT_NEAR(static_cast<double>(CurrentMp4Time()), static_cast<double>(Mp4TimeFromUnix(now)), 2.0);
}

}  // namespace
