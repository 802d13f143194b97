/*
 * Checks how the muxer base manages its work buffer, using a bare subclass that makes the buffer
 * methods public and stubs out the container work. The allocation callbacks log each size in call
 * order, and the test compares both logs once the muxer is gone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mux/common/muxer_base.h"

namespace {

// A muxer that only exposes the base's work buffer.
class CBareMuxer : public CMuxerBase {
public:
    explicit CBareMuxer(const MuxParams* params) : CMuxerBase(0, params) {}
    int32_t Open() override { return 0; }
    int32_t Close() override { return 0; }
    int32_t WriteHeader(uint32_t, uint32_t) override { return 0; }
    void InputVideo(const MuxFrame&) override {}
    void InputAudio(const MuxFrame&) override {}
    int32_t WriteTrailer(uint32_t, uint32_t) override { return 0; }

    using CMuxerBase::ReserveWork;
    using CMuxerBase::Work;
    using CMuxerBase::WorkCapacity;
};

std::vector<uint32_t> g_allocations;
std::vector<uint32_t> g_releases;

void* CountingAlloc(uint32_t bytes)
{
    g_allocations.push_back(bytes);
    return ::operator new(bytes);
}

void CountingFree(void* block, uint32_t bytes)
{
    g_releases.push_back(bytes);
    ::operator delete(block);
}

TEST(MuxerBase, WorkBufferGrowsByDoublingAndKeepsItsContents)
{
    g_allocations.clear();
    g_releases.clear();
    MuxParams params{20, nullptr, CountingAlloc, CountingFree, nullptr};
    {
        CBareMuxer muxer(&params);
        ASSERT_EQ(muxer.WorkCapacity(), CMuxerBase::kWorkSize);
        std::memset(muxer.Work(), 0x5A, CMuxerBase::kWorkSize);
        // Asking for exactly the present capacity succeeds without a new block; the allocation log
        // below would show an extra entry otherwise.
        EXPECT_TRUE(muxer.ReserveWork(CMuxerBase::kWorkSize));
        EXPECT_TRUE(muxer.ReserveWork(3 * 1024 * 1024));
        EXPECT_EQ(muxer.WorkCapacity(), 2 * CMuxerBase::kWorkSize);
        // The last byte of the old buffer is the one a short copy would miss when growing.
        EXPECT_EQ(muxer.Work()[CMuxerBase::kWorkSize - 1], 0x5A);
        // Beyond what a 32-bit count can hold: refused at once, never looped on.
        EXPECT_FALSE(muxer.ReserveWork(uint64_t{1} << 32));
        EXPECT_EQ(muxer.WorkCapacity(), 2 * CMuxerBase::kWorkSize);
    }
    EXPECT_EQ(g_allocations, (std::vector<uint32_t>{CMuxerBase::kWorkSize, 2 * CMuxerBase::kWorkSize}));
    // The old block goes first, when the buffer grows, and the larger one at destruction, each
    // with the size it was allocated with.
    EXPECT_EQ(g_releases, (std::vector<uint32_t>{CMuxerBase::kWorkSize, 2 * CMuxerBase::kWorkSize}));
}

}  // namespace
