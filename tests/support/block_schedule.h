// How an input is cut into the blocks handed to the parser one by one.
#ifndef VINTREL_TESTS_SUPPORT_BLOCK_SCHEDULE_H
#define VINTREL_TESTS_SUPPORT_BLOCK_SCHEDULE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vtest {

struct BlockSchedule {
    enum Kind { kFixed, kRandom, kWhole, kSizes };

    Kind kind = kWhole;
    uint32_t size = 0;  // block size (kFixed) or largest block (kRandom)
    uint32_t seed = 0;  // kRandom only
    std::vector<size_t> sizes;  // kSizes: these blocks, then the rest as one

    static BlockSchedule Fixed(uint32_t size);
    // Sizes from 1 to maxSize, reproducible from the seed.
    static BlockSchedule Random(uint32_t maxSize, uint32_t seed);
    static BlockSchedule Whole();
    static BlockSchedule Sizes(std::vector<size_t> sizes);

    // Block lengths that add up to total; one block of total for kWhole (none
    // for an empty input).
    std::vector<size_t> Split(size_t total) const;
    std::string Name() const;
};

// 1, 7 and 4096 bytes, two random schedules, 64 KiB and the whole input.
std::vector<BlockSchedule> StandardSchedules();

}  // namespace vtest

#endif
