/*
 * Exercises the platform layer on real files and on fixed dates: paths, large file offsets,
 * calendar conversion, the scoped lock and replacing a file by a move. The file tests work in a
 * scratch directory, and the expected local times hold only where the tests run with TZ=UTC.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "support/test_env.h"

namespace {

#if !defined(_WIN32)
TEST(PlatformTest, BackslashSeparatesOnPosix)
{
    EXPECT_TRUE(vt::IsPathSeparator('\\'));
    EXPECT_TRUE(vt::IsPathSeparator('/'));
    EXPECT_FALSE(vt::IsPathSeparator(':'));
    // The colon is no separator, so the drive prefix stays as it is and only the backslashes
    // change.
    EXPECT_EQ(vt::NativePath("D:\\a\\b/c.mp4"), "D:/a/b/c.mp4");
}
#endif

TEST(PlatformTest, FilesSeekPast4GiB)
{
    std::string path = vtest::ScratchDir("platform") + "/sparse.bin";
    std::FILE* f = vt::OpenSharedFile(path, "wb+");
    ASSERT_NE(f, nullptr);
    // 4294967306, which an offset cut to 32 bits would turn into 10.
    const int64_t far = (int64_t{1} << 32) + 10;
    ASSERT_EQ(vt::SeekFile(f, far, SEEK_SET), 0);
    ASSERT_EQ(std::fputc('x', f), 'x');
    EXPECT_EQ(vt::TellFile(f), far + 1);
    std::fclose(f);
    EXPECT_TRUE(vt::RemoveFile(path));
    EXPECT_FALSE(vt::PathExists(path));
}

struct TimeCase {
    int64_t seconds;
    vt::CalendarTime utc;
};

// The epoch, a leap day in a century year, the last second of a leap year, and a date whose
// seconds exceed a signed 32-bit value.
const TimeCase kTimes[] = {
    {0, {1970, 1, 1, 0, 0, 0}},
    {951782400, {2000, 2, 29, 0, 0, 0}},
    {1356998399, {2012, 12, 31, 23, 59, 59}},
    {4102444800, {2100, 1, 1, 0, 0, 0}},
};

TEST(PlatformTest, CalendarTimeRoundTrips)
{
    for (const TimeCase& c : kTimes) {
        vt::CalendarTime t;
        ASSERT_TRUE(vt::ToUtcTime(c.seconds, &t));
        EXPECT_EQ(t.year, c.utc.year);
        EXPECT_EQ(t.month, c.utc.month);
        EXPECT_EQ(t.day, c.utc.day);
        EXPECT_EQ(t.hour, c.utc.hour);
        EXPECT_EQ(t.minute, c.utc.minute);
        EXPECT_EQ(t.second, c.utc.second);
        EXPECT_EQ(vt::FromUtcTime(c.utc), c.seconds);
        // Tests run with TZ=UTC, so local time agrees.
        EXPECT_EQ(vt::FromLocalTime(c.utc), c.seconds);
    }
}

TEST(PlatformTest, LockIsExclusive)
{
    vt::CLock lock;
    int counter = 0;
    {
        vt::CScopedLock guard(lock);
        ++counter;
        guard.Release();
        guard.Release();  // a second release must not unlock twice
    }
    // Taken after the guard's destructor has run on a lock already released twice; it must still
    // be free to take.
    vt::CScopedLock again(lock);
    EXPECT_EQ(counter, 1);
}

// The playlist of a live output is replaced while a web server reads it:
// the move must also take the place of a file that exists.
TEST(PlatformTest, MoveReplacingTakesThePlaceOfAnExistingFile)
{
    const std::string dir = vtest::ScratchDir("platform");
    const std::string from = dir + "/list.tmp";
    const std::string to = dir + "/list.m3u8";
    // Clears what an earlier run left, so the first round moves to a free name and the second
    // replaces the file from the first.
    vt::RemoveFile(to);
    for (const char* text : {"first", "second"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(vtest::WriteFile(from, vtest::Bytes(text, text + std::char_traits<char>::length(text))));
        ASSERT_TRUE(vt::MoveReplacing(from, to));
        vtest::Bytes read;
        ASSERT_TRUE(vtest::ReadFile(to, &read));
        EXPECT_EQ(std::string(read.begin(), read.end()), text);
        EXPECT_FALSE(vt::PathExists(from));
    }
    // A missing source must be reported as a failure.
    EXPECT_FALSE(vt::MoveReplacing(dir + "/none.tmp", to));
}

}  // namespace
