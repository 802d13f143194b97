/*
 * Turns a cutting rule into a list of block lengths for an input of known size. The static
 * constructors set the kind and the fields that kind uses, and Split and Name branch on it. Split
 * keeps no state between calls, so one schedule can serve many inputs and cuts equal totals alike.
 */
#include "support/block_schedule.h"

#include <algorithm>
#include <random>
#include <utility>

namespace vtest {

BlockSchedule BlockSchedule::Fixed(uint32_t size)
{
    BlockSchedule s;
    s.kind = kFixed;
    // With a size of 0 the loop in Split would never advance.
    s.size = std::max<uint32_t>(size, 1);
    return s;
}

BlockSchedule BlockSchedule::Random(uint32_t maxSize, uint32_t seed)
{
    BlockSchedule s;
    s.kind = kRandom;
    s.size = std::max<uint32_t>(maxSize, 1);
    s.seed = seed;
    return s;
}

BlockSchedule BlockSchedule::Whole()
{
    return BlockSchedule();
}

BlockSchedule BlockSchedule::Sizes(std::vector<size_t> sizes)
{
    BlockSchedule s;
    s.kind = kSizes;
    s.sizes = std::move(sizes);
    return s;
}

std::vector<size_t> BlockSchedule::Split(size_t total) const
{
    std::vector<size_t> blocks;
    if (kind == kSizes) {
        size_t done = 0;
        for (size_t n : sizes) {
            // A size past the end is cut to what is left, and later ones become empty blocks:
            // sizes 4, 4, 4 with total 6 give 4, 2, 0.
            n = std::min(n, total - done);
            blocks.push_back(n);
            done += n;
        }
        if (done < total)
            blocks.push_back(total - done);
        return blocks;
    }
    if (kind == kWhole) {
        if (total > 0)
            blocks.push_back(total);
        return blocks;
    }
    // Seeded anew on each call, so a random split can be repeated from the size and seed that Name
    // prints.
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> pick(1, size);
    for (size_t done = 0; done < total;) {
        size_t n = kind == kFixed ? size : pick(random);
        n = std::min(n, total - done);
        blocks.push_back(n);
        done += n;
    }
    return blocks;
}

std::string BlockSchedule::Name() const
{
    switch (kind) {
    case kFixed:
        return "blocks of " + std::to_string(size);
    case kRandom:
        return "random blocks up to " + std::to_string(size) + " seed " + std::to_string(seed);
    case kSizes: {
        std::string text = "blocks";
        for (size_t n : sizes)
            text += " " + std::to_string(n);
        return text + " and the rest";
    }
    case kWhole:
        break;
    }
    return "whole input";
}

std::vector<BlockSchedule> StandardSchedules()
{
    return {
        BlockSchedule::Fixed(1),        BlockSchedule::Fixed(7),          BlockSchedule::Fixed(4096),
        BlockSchedule::Random(300, 11), BlockSchedule::Random(20000, 12), BlockSchedule::Fixed(65536),
        BlockSchedule::Whole(),
    };
}

}  // namespace vtest
