// The platform layer's Windows paths, run under Wine: only the backslash
// separates directories, and output files are shared while they are written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "support/test_env.h"

namespace {

// The scratch folder with the backslashes a Windows host writes.
std::string HostDir(const std::string& name)
{
    std::string dir = vtest::ScratchDir(name);
    for (char& c : dir) {
        if (c == '/')
            c = '\\';
    }
    return dir;
}

TEST(PlatformWindowsTest, OnlyTheBackslashSeparates)
{
    EXPECT_TRUE(vt::IsPathSeparator('\\'));
    EXPECT_FALSE(vt::IsPathSeparator('/'));
    EXPECT_EQ(vt::NativePath("D:\\a\\b/c.mp4"), "D:\\a\\b/c.mp4");
}

struct ChainCase {
    const char* name;
    const char* relative;   // below the scratch folder
    const char* made[2];    // folders that must exist afterwards, or null
    const char* notMade[2]; // names that must not exist
};

const ChainCase kChains[] = {
    {"backslashes", "\\a\\b\\c.mp4", {"\\a", "\\a\\b"}, {"\\a\\b\\c.mp4", nullptr}},
    // A forward slash is part of a name: nothing is made at it.
    {"forward slashes", "\\x/y/z.mp4", {nullptr, nullptr}, {"\\x", "\\x/y"}},
    // Windows reads "n/o" as two names, so the folder at the second backslash
    // cannot be made while "n" is missing.
    {"mixed", "\\m\\n/o\\p.flv", {"\\m", nullptr}, {"\\m\\n", nullptr}},
};

TEST(PlatformWindowsTest, DirectoryChainAtBackslashesOnly)
{
    const std::string base = HostDir("platform_chain");
    for (const ChainCase& c : kChains) {
        vt::CreateDirectoryChain(base + c.relative);
        for (const char* dir : c.made) {
            if (dir) {
                EXPECT_TRUE(vt::PathExists(base + dir)) << c.name << ": " << dir;
            }
        }
        for (const char* name : c.notMade) {
            if (name) {
                EXPECT_FALSE(vt::PathExists(base + name)) << c.name << ": " << name;
            }
        }
    }
}

TEST(PlatformWindowsTest, FileBeingWrittenCanBeReadAndAppended)
{
    const std::string path = HostDir("platform_share") + "\\shared.bin";
    vt::RemoveFile(path);
    std::FILE* writer = vt::OpenSharedFile(path, "wb");
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(std::fwrite("abc", 1, 3, writer), 3u);
    ASSERT_EQ(std::fflush(writer), 0);
    // A player reads the recording while it grows; another stream appends.
    std::FILE* reader = vt::OpenSharedFile(path, "rb");
    std::FILE* appender = vt::OpenSharedFile(path, "ab");
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(appender, nullptr);
    char seen[4] = {};
    EXPECT_EQ(std::fread(seen, 1, 3, reader), 3u);
    EXPECT_STREQ(seen, "abc");
    EXPECT_EQ(std::fwrite("d", 1, 1, appender), 1u);
    std::fclose(appender);
    std::fclose(reader);
    std::fclose(writer);
    vtest::Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(path, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
    EXPECT_TRUE(vt::RemoveFile(path));
}

}  // namespace
