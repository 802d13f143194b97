#include "api/audio_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

FrameInfo AudioFrame(const std::vector<uint8_t>& bytes)
{
    FrameInfo f{};
    f.type = FRAME_TYPE_AUDIO;
    f.payload = bytes.data();
    f.payloadLength = static_cast<uint32_t>(bytes.size());
    return f;
}

// Audio is kept up to the stated bound and in order; beyond it frames are
// refused and counted, and what leaves the queue makes room again.
TEST(AudioQueue, KeepsUpToItsBound)
{
    const std::vector<uint8_t> mebibyte(1u << 20, 0x5A);
    const size_t fit = CAudioQueue::kMaxBytes / (mebibyte.size() + sizeof(CAudioQueue::Entry));
    CAudioQueue queue;
    for (size_t k = 0; k < fit; ++k)
        ASSERT_TRUE(queue.Add(AudioFrame(mebibyte), WriterFrameParams{})) << k;
    EXPECT_FALSE(queue.Add(AudioFrame(mebibyte), WriterFrameParams{}));
    EXPECT_EQ(queue.Overflowed(), 1u);
    // The kept copy is the queue's own.
    EXPECT_NE(queue.Front().frame.payload, mebibyte.data());
    EXPECT_EQ(std::vector<uint8_t>(queue.Front().frame.payload, queue.Front().frame.payload + mebibyte.size()),
              mebibyte);
    queue.PopFront();
    EXPECT_TRUE(queue.Add(AudioFrame(mebibyte), WriterFrameParams{}));
    EXPECT_EQ(queue.Overflowed(), 1u);
}

}  // namespace
