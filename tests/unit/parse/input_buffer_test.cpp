#include "parse/core/input_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Reads the remainder as one contiguous piece, whereas Logical goes position by position and so
// also covers a host block not yet committed.
std::string Held(const CInputBuffer& input)
{
    return std::string(reinterpret_cast<const char*>(input.RemainderData()), input.RemainderLength());
}

std::string Logical(const CInputBuffer& input)
{
    std::string s;
    for (uint32_t p = 0; p < input.Size(); ++p)
        s.push_back(static_cast<char>(input.ByteAt(p)));
    return s;
}

// "abcdef" kept in the carry buffer, "ghijkl" as the host block.
class InputBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(input.Allocate(0), 0);
        ASSERT_EQ(input.Append(first.data(), static_cast<uint32_t>(first.size())), 0);
        // Committing at 0 finishes nothing, so all six bytes move to the carry buffer. The second
        // block is left uncommitted and therefore stays in host memory.
        ASSERT_EQ(input.Commit(0), 0);
        ASSERT_EQ(input.Append(second.data(), static_cast<uint32_t>(second.size())), 0);
    }

    CInputBuffer input;
    Bytes first = Text("abcdef");
    // A member and not a local of SetUp, because the buffer reads the host block in place and the
    // bytes must live as long as the test.
    Bytes second = Text("ghijkl");
};

TEST_F(InputBufferTest, JoinsCarryAndHostBlock)
{
    EXPECT_EQ(input.Capacity(), CInputBuffer::kExtraCapacity);
    EXPECT_EQ(input.Size(), 12u);
    EXPECT_EQ(Logical(input), "abcdefghijkl");
    // Positions outside the data read as 0, so a caller cannot tell them from a real zero byte
    // without checking Size.
    EXPECT_EQ(input.ByteAt(-1), 0);
    EXPECT_EQ(input.ByteAt(12), 0);
}

TEST_F(InputBufferTest, RangesInEitherPartAndAcrossTheBoundary)
{
    const uint8_t* inCarry = input.Range(1, 3);
    ASSERT_NE(inCarry, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inCarry), 3), "bcd");
    // Position 8 less the 6 carried bytes is index 2 of the host block.
    const uint8_t* inHost = input.Range(8, 4);
    EXPECT_EQ(inHost, second.data() + 2) << "host bytes are read in place";

    // Positions 4 to 8 are "ef" from the carry and "ghi" from the host. They must come back
    // contiguous, so the host bytes are joined on behind the carried ones.
    const uint8_t* across = input.Range(4, 5);
    ASSERT_NE(across, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(across), 5), "efghi");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inCarry), 3), "bcd") << "earlier pointers stay valid";
    EXPECT_EQ(Logical(input), "abcdefghijkl") << "moving bytes keeps the positions";
    EXPECT_EQ(input.Range(9, 2), second.data() + 3);

    EXPECT_EQ(input.Range(-1, 2), nullptr);
    // A start equal to the size is refused even for length 0; the cases after it end at 13, one
    // past the 12 bytes held.
    EXPECT_EQ(input.Range(12, 0), nullptr);
    EXPECT_EQ(input.Range(10, 3), nullptr);
    EXPECT_EQ(input.Range(0, 13), nullptr);
    ASSERT_NE(input.Range(0, 12), nullptr);
}

TEST_F(InputBufferTest, CommitKeepsTheRestForTheNextBlock)
{
    const struct {
        int64_t position;
        const char* kept;
    } cases[] = {
        {0, "abcdefghijkl"},
        {2, "cdefghijkl"},  // inside the carry buffer
        {6, "ghijkl"},      // at the boundary
        {9, "jkl"},         // inside the host block
        {12, ""},           // everything finished
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Commit changes the buffer, so each case builds its own and does not use the fixture's.
        CInputBuffer buffer;
        ASSERT_EQ(buffer.Allocate(0), 0);
        buffer.Append(first.data(), 6);
        buffer.Commit(0);
        buffer.Append(second.data(), 6);
        EXPECT_EQ(buffer.Commit(c.position), 0);
        EXPECT_EQ(Held(buffer), c.kept);
        EXPECT_EQ(Logical(buffer), c.kept);
        const Bytes next = Text("XY");
        buffer.Append(next.data(), 2);
        EXPECT_EQ(Logical(buffer), std::string(c.kept) + "XY");
        // Position 0 now stands for the first kept byte, so its place in the stream equals the
        // bytes finished so far: after Commit(9) it is 9.
        EXPECT_EQ(buffer.StreamPosition(0), static_cast<uint64_t>(c.position));
    }
}

TEST_F(InputBufferTest, CommitOutsideTheDataGivesSix)
{
    EXPECT_EQ(input.Commit(-1), 6);
    EXPECT_EQ(input.Commit(13), 6);
    CInputBuffer empty;
    ASSERT_EQ(empty.Allocate(0), 0);
    // With nothing held, even position 0 is refused, although a commit at the very end of real
    // data succeeds.
    empty.Append(nullptr, 0);
    EXPECT_EQ(empty.Commit(0), 6);
}

TEST_F(InputBufferTest, PointersIntoTheCarrySurviveUntilTheNextAppend)
{
    // This points into the carry buffer. Had Commit moved the kept bytes to the front at once, the
    // pointer would read "def" and not "abc".
    const uint8_t* frame = input.Range(0, 3);
    ASSERT_EQ(input.Commit(3), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame), 3), "abc");
    EXPECT_EQ(Held(input), "defghijkl");
}

TEST(InputBuffer, OverflowAtCapacity)
{
    CInputBuffer input;
    ASSERT_EQ(input.Allocate(0), 0);
    const uint32_t capacity = input.Capacity();
    // Leaves room for exactly 4 more bytes in the carry buffer.
    Bytes big(capacity - 4, 'x');
    ASSERT_EQ(input.Append(big.data(), static_cast<uint32_t>(big.size())), 0);
    ASSERT_EQ(input.Commit(0), 0) << "exactly what fits";
    Bytes tail = Text("0123456789");
    ASSERT_EQ(input.Append(tail.data(), 10), 0);
    // The range needs 4 carried and 5 host bytes, one more than the free room; with length 8 it
    // needs 4 and fits exactly.
    EXPECT_EQ(input.Range(capacity - 8, 9), nullptr) << "a straddling range that would pass the capacity";
    const uint8_t* fits = input.Range(capacity - 8, 8);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fits), 8), "xxxx0123");
    // The buffer holds capacity + 6 bytes, so finishing 2 leaves capacity + 4 to keep. The
    // successful Range has already joined 4 host bytes to the carry, which is why capacity - 2
    // bytes remain and the other 6 are not kept.
    EXPECT_EQ(input.Commit(2), 12) << "the kept bytes no longer fit";
    EXPECT_EQ(input.RemainderLength(), capacity - 2) << "the carried bytes from the commit position remain";

    CInputBuffer exact;
    ASSERT_EQ(exact.Allocate(0), 0);
    Bytes full(capacity, 'y');
    exact.Append(full.data(), capacity);
    EXPECT_EQ(exact.Commit(0), 0);
    const uint8_t one = 1;
    exact.Append(&one, 1);
    EXPECT_EQ(exact.Commit(0), 12);
}

TEST(InputBuffer, WithoutCarryBuffer)
{
    // Allocate is left out on purpose: Append and Commit report 13, and the readers give null or
    // 0.
    CInputBuffer input;
    const uint8_t byte = 1;
    EXPECT_EQ(input.Append(&byte, 1), 13);
    EXPECT_EQ(input.Commit(0), 13);
    EXPECT_EQ(input.Range(0, 1), nullptr);
    EXPECT_EQ(input.ByteAt(0), 0);
}

TEST_F(InputBufferTest, ResetDropsEverything)
{
    // Moves the stream position to 3 first, so that Reset has something to clear. The carry buffer
    // itself survives, as Append works again without Allocate.
    input.Commit(3);
    input.Reset();
    EXPECT_EQ(input.Size(), 0u);
    EXPECT_EQ(input.RemainderLength(), 0u);
    EXPECT_EQ(input.StreamPosition(0), 0u);
    const Bytes next = Text("z");
    input.Append(next.data(), 1);
    EXPECT_EQ(Logical(input), "z");
}

}  // namespace

namespace {

// The first 00 00 01 at or after from with a fourth byte after it, at least
// least, by the definition.
int64_t NaiveStartCode(const Bytes& b, int64_t from, uint8_t least = 0)
{
    for (int64_t p = from; p + 3 < static_cast<int64_t>(b.size()); ++p) {
        if (b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1 && b[p + 3] >= least)
            return p;
    }
    return -1;
}

// A start code may begin in the carry buffer and end in the host block: the
// searches must find it wherever the split falls, the one for codes from
// 0xBA on passing over the lower ones.
TEST(InputBuffer, FindStartCodeAcrossEverySplit)
{
    const Bytes inputs[] = {
        {0x11, 0, 0, 1, 0xB6, 0x22, 0, 0, 0, 1, 0xBA, 0x33},
        {0, 0, 1, 0xF0},      // at the very start
        {0x11, 0, 0, 1},      // no fourth byte
        {0, 0, 0, 0, 0, 0},   // zeros only
        {0, 1, 0, 0, 2, 0, 0, 1, 0, 0, 1, 7},  // near misses, then two back to back
        {0, 0, 1, 0xB9, 0, 0, 1, 0xBB, 0, 0, 1, 0xFF},  // just below, then above
    };
    for (const Bytes& bytes : inputs) {
        for (size_t split = 0; split <= bytes.size(); ++split) {
            SCOPED_TRACE("split at " + std::to_string(split) + " of " + std::to_string(bytes.size()));
            CInputBuffer input;
            ASSERT_EQ(input.Allocate(0), 0);
            ASSERT_EQ(input.Append(bytes.data(), static_cast<uint32_t>(split)), 0);
            if (split > 0) {
                ASSERT_EQ(input.Commit(0), 0);
            }
            ASSERT_EQ(input.Append(bytes.data() + split, static_cast<uint32_t>(bytes.size() - split)), 0);
            ASSERT_EQ(input.Size(), bytes.size());
            for (int64_t from = 0; from <= static_cast<int64_t>(bytes.size()); ++from) {
                EXPECT_EQ(input.FindStartCode(from), NaiveStartCode(bytes, from)) << "from " << from;
                EXPECT_EQ(input.FindStartCodeAtLeast(from, 0xBA), NaiveStartCode(bytes, from, 0xBA)) << "from " << from;
            }
        }
    }
}

}  // namespace
