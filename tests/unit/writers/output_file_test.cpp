#include "writers/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kPiece = {1, 2, 3, 4, 5, 6, 7, 8};

// /dev/full refuses every write, also for root: the first failure (here when
// the buffered bytes are handed on) is kept and nothing is written after it.
TEST(OutputFile, FirstFailureIsKeptAndStopsWriting)
{
    COutputFile file;
    ASSERT_TRUE(file.Create("/dev/full"));
    EXPECT_EQ(file.Error(), 0);
    EXPECT_TRUE(file.WriteAt(0, SEEK_SET, kPiece.data(), 8)) << "buffered";
    EXPECT_FALSE(file.Flush());
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_FALSE(file.WriteAt(8, SEEK_SET, kPiece.data(), 8));
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_FALSE(file.Flush());
    file.Close();
    EXPECT_EQ(file.Error(), ENOSPC);

    // More than the buffer holds fails in the write itself.
    COutputFile big;
    ASSERT_TRUE(big.Create("/dev/full"));
    const Bytes block(COutputFile::kBufferSize + 1, 7);
    EXPECT_FALSE(big.WriteAt(0, SEEK_SET, block.data(), static_cast<uint32_t>(block.size())));
    EXPECT_EQ(big.Error(), ENOSPC);
}

TEST(OutputFile, RewritesEarlierBytesOfAFile)
{
    std::string path = vtest::ScratchDir("output_file") + "/rewrite.bin";
    COutputFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.WriteAt(0, SEEK_SET, kPiece.data(), 8));
    ASSERT_TRUE(file.WriteAt(8, SEEK_SET, kPiece.data(), 8));
    const uint8_t head[2] = {9, 9};
    ASSERT_TRUE(file.WriteAt(1, SEEK_SET, head, 2));
    ASSERT_TRUE(file.WriteAt(16, SEEK_SET, kPiece.data(), 8));
    // What is flushed is there for a reader before the file is closed.
    ASSERT_TRUE(file.Flush());
    Bytes flushed;
    ASSERT_TRUE(vtest::ReadFile(path, &flushed));
    EXPECT_EQ(flushed.size(), 24u);
    EXPECT_TRUE(file.Close());
    Bytes written;
    ASSERT_TRUE(vtest::ReadFile(path, &written));
    Bytes expected = {1, 9, 9, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(written, expected);
}

// A named pipe cannot seek: writing on at the end needs no seek, a rewrite of
// earlier bytes fails with the system's reason.
TEST(OutputFile, PipeTakesWritesAtItsEndOnly)
{
    std::string path = vtest::ScratchDir("output_file") + "/pipe-" + std::to_string(getpid());
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    COutputFile file;
    ASSERT_TRUE(file.Create(path));
    EXPECT_TRUE(file.WriteAt(0, SEEK_SET, kPiece.data(), 8));
    EXPECT_TRUE(file.WriteAt(8, SEEK_SET, kPiece.data(), 8));
    EXPECT_FALSE(file.WriteAt(0, SEEK_SET, kPiece.data(), 8));
    EXPECT_EQ(file.Error(), ESPIPE);
    uint8_t got[32];
    EXPECT_EQ(read(reader, got, sizeof got), 16);
    file.Close();
    close(reader);
    unlink(path.c_str());
}

}  // namespace
