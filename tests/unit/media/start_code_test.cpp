#include "media/start_code.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

size_t SlowFind(const std::vector<uint8_t>& d, size_t from)
{
    for (size_t i = from; i + 3 <= d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1)
            return i;
    }
    return d.size();
}

struct ScanCase {
    std::vector<uint8_t> bytes;
    size_t from;
    size_t expected;
};

TEST(StartCode, FindsTheFirstCodeAtOrAfterFrom)
{
    const ScanCase cases[] = {
        {{0, 0, 1, 0x65}, 0, 0},                 // three-byte form at the start
        {{0, 0, 0, 1, 0x67}, 0, 1},              // four-byte form: the 00 00 01 part
        {{9, 0, 0, 1}, 0, 1},                    // code ending at the last byte
        {{0, 0, 1, 0, 0, 1}, 1, 3},              // from skips the first code
        {{0, 1, 0, 0, 2, 0, 0}, 0, 7},           // near misses only
        {{0, 0}, 0, 2},                          // shorter than a code
        {{1, 1, 0, 0, 1, 1}, 0, 2},              // 01 bytes before the code
        {{0, 0, 1}, 1, 3},                       // from past the only code
        {{0, 0, 0, 0, 0, 1}, 0, 3},              // long run of zeros
        {{}, 0, 0},                              // empty
    };
    for (const ScanCase& c : cases)
        EXPECT_EQ(FindStartCode(c.bytes.data(), c.bytes.size(), c.from), c.expected);
}

// The scan this processor uses and the byte-wise one.
using Scan = size_t (*)(const uint8_t*, size_t, size_t);
const Scan kScans[] = {FindStartCode, FindStartCodeScalar};

TEST(StartCode, AgreesWithAPlainScanOnRandomBytes)
{
    for (Scan scan : kScans) {
        std::mt19937 rng(7);
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> d(rng() % 300);
            for (uint8_t& b : d)
                b = static_cast<uint8_t>(rng() % 3);  // many zeros and ones
            for (size_t from = 0; from <= d.size(); from += 1 + rng() % 5)
                ASSERT_EQ(scan(d.data(), d.size(), from), SlowFind(d, from));
        }
    }
}

// One code in bytes that hold no zero: at every place of a vector block, on
// the border of two blocks and in the bytes left after the last whole block,
// searched from every place before it and just after it.
TEST(StartCode, FindsALoneCodeWhereverItLies)
{
    for (Scan scan : kScans) {
        for (size_t size = 3; size <= 100; ++size) {
            for (size_t at = 0; at + 3 <= size; ++at) {
                std::vector<uint8_t> d(size, 0x55);
                d[at] = 0;
                d[at + 1] = 0;
                d[at + 2] = 1;
                for (size_t from = 0; from <= at + 1; ++from)
                    ASSERT_EQ(scan(d.data(), d.size(), from), from <= at ? at : size)
                        << "size " << size << " at " << at << " from " << from;
            }
        }
    }
}

// Codes from least on, among codes of every value in random bytes (many
// zeros and ones, and code bytes of both sides of the bound), by the
// processor's scan and the byte-wise one.
TEST(StartCode, FindsTheFirstCodeAtLeastAValue)
{
    using AtLeast = size_t (*)(const uint8_t*, size_t, size_t, uint8_t);
    for (AtLeast scan : {FindStartCodeAtLeast, FindStartCodeAtLeastScalar}) {
        std::mt19937 rng(11);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> d(rng() % 400);
            for (uint8_t& b : d) {
                const uint32_t r = rng() % 8;
                b = r < 3 ? 0 : (r < 5 ? 1 : (r == 5 ? 0xB9 : (r == 6 ? 0xBA : static_cast<uint8_t>(rng()))));
            }
            for (size_t from = 0; from <= d.size(); from += 1 + rng() % 7) {
                size_t want = d.size();
                for (size_t p = from; p + 4 <= d.size(); ++p) {
                    if (d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1 && d[p + 3] >= 0xBA) {
                        want = p;
                        break;
                    }
                }
                ASSERT_EQ(scan(d.data(), d.size(), from, 0xBA), want) << "size " << d.size() << " from " << from;
            }
        }
    }
}

// 00 00 xx with xx up to 3 (a NAL unit's end or an escape), with every value
// of xx about the bound, by the processor's scan and the plain one.
TEST(StartCode, FindsTheFirstEscapeOrEnd)
{
    for (Scan scan : {FindEscapeOrEnd, FindEscapeOrEndScalar}) {
        std::mt19937 rng(13);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> d(rng() % 400);
            // Dense rounds, and sparse ones whose first escape lies far in.
            const uint32_t spread = round % 2 == 0 ? 8 : 200;
            for (uint8_t& b : d) {
                const uint32_t r = rng() % spread;
                b = r < 4 ? 0 : (r < 7 ? static_cast<uint8_t>(1 + rng() % 4) : static_cast<uint8_t>(4 + rng() % 252));
            }
            for (size_t from = 0; from <= d.size(); from += 1 + rng() % 7) {
                size_t want = d.size();
                for (size_t p = from; p + 3 <= d.size(); ++p) {
                    if (d[p] == 0 && d[p + 1] == 0 && d[p + 2] <= 3) {
                        want = p;
                        break;
                    }
                }
                ASSERT_EQ(scan(d.data(), d.size(), from), want) << "size " << d.size() << " from " << from;
            }
        }
    }
}

TEST(StartCode, FindsACodeWithAGivenValue)
{
    const std::vector<uint8_t> d = {0, 0, 1, 0xB6, 7, 0, 0, 1, 0xB0, 0, 0, 1};
    EXPECT_EQ(FindStartCodeOf(d.data(), d.size(), 0, 0xB0), 5u);
    EXPECT_EQ(FindStartCodeOf(d.data(), d.size(), 0, 0xB6), 0u);
    EXPECT_EQ(FindStartCodeOf(d.data(), d.size(), 1, 0xB6), d.size());
    const uint8_t either[] = {0xB5, 0xB0};
    EXPECT_EQ(FindStartCodeOfAny(d.data(), d.size(), 0, either, 2), 5u);
    EXPECT_EQ(FindStartCodeOfAny(d.data(), d.size(), 6, either, 2), d.size());  // last code has no value byte
    EXPECT_EQ(StartCodeBegin(d.data(), 9, 0), 9u);
    const std::vector<uint8_t> four = {5, 0, 0, 0, 1};
    EXPECT_EQ(StartCodeBegin(four.data(), 2, 0), 1u);
    EXPECT_EQ(StartCodeBegin(four.data(), 2, 2), 2u);
}

}  // namespace
