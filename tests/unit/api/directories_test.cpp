#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

struct DirectoryCase {
    const char* name;
    const char* relative;  // below the scratch folder, with the separators to test
    const char* created[2];
    const char* notCreated;
};

// Type 4 has no writer (the call returns 3), but the directory chain of the
// path is made before the writer is asked for.
const DirectoryCase kCases[] = {
    {"backslashes", "\\a\\b\\c.mp4", {"/a", "/a/b"}, "/a/b/c.mp4"},
    {"forward slashes", "/x/y/z.mp4", {"/x", "/x/y"}, "/x/y/z.mp4"},
    {"mixed", "\\m/n\\o.flv", {"/m", "/m/n"}, "/m/n/o.flv"},
};

TEST(DirectoriesTest, OpenFileCreatesTheDirectoryChain)
{
    std::string base = vtest::ScratchDir("api_dirs");
    vtest::Run("rm -rf " + vtest::Quote(base) + "/*");
    for (const DirectoryCase& c : kCases) {
        VT_HANDLE h = nullptr;
        std::string path = base + c.relative;
        EXPECT_EQ(VT_OpenFile(4, path.c_str(), 1, &h), VT_ERR_NO_WRITER) << c.name;
        for (const char* dir : c.created)
            EXPECT_TRUE(vt::PathExists(base + dir)) << c.name << ": " << dir;
        EXPECT_FALSE(vt::PathExists(base + c.notCreated)) << c.name;
    }
}

TEST(DirectoriesTest, ExistingFileInThePathIsLeftAlone)
{
    std::string base = vtest::ScratchDir("api_dirs_file");
    ASSERT_TRUE(vtest::WriteFile(base + "/plain", {1, 2, 3}));
    VT_HANDLE h = nullptr;
    EXPECT_EQ(VT_OpenFile(4, (base + "/plain/sub/out.mp4").c_str(), 1, &h), VT_ERR_NO_WRITER);
    vtest::Bytes kept;
    ASSERT_TRUE(vtest::ReadFile(base + "/plain", &kept));
    EXPECT_EQ(kept.size(), 3u);
}

}  // namespace
