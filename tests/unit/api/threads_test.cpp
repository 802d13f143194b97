#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

void VT_CALL CountBytes(const unsigned char*, uint32_t length, void* user)
{
    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(length);
}

const vtest::Bytes& Recording()
{
    static const vtest::Bytes stream = [] {
        vtest::H264Options o;
        o.width = 176;
        o.height = 144;
        o.frames = 10;
        vtest::Bytes audio = vtest::MakeAudio("alaw", 8000, 1, 0.4);
        return vtest::MakeQravStream(vtest::SplitAccessUnits(vtest::MakeH264(o)), 176, 144, 25,
                                     vtest::kQravVideoH264, audio, vtest::kQravAudioAlaw, 8000, 1, 16, 320);
    }();
    return stream;
}

// Independent conversions driven from several threads at once: the converter's
// shared state and the parser handle table must stay consistent (and clean
// under ThreadSanitizer, see make tsan).
TEST(ThreadsTest, IndependentConversionsRunConcurrently)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    const vtest::Bytes& input = Recording();
    ASSERT_FALSE(input.empty());
    std::string dir = vtest::ScratchDir("api_threads");
    std::atomic<int> failures{0};
    std::atomic<uint64_t> streamed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                VT_HANDLE h = nullptr;
                int32_t rc;
                if (round % 2 == 0) {
                    rc = VT_Open(VT_CONTAINER_FLV_STREAM, CountBytes, &streamed, &h);
                } else {
                    std::string path = dir + "/t" + std::to_string(t) + ".flv";
                    rc = VT_OpenFile(VT_CONTAINER_FLV_STREAM, path.c_str(), 1, &h);
                }
                if (rc != VT_OK) {
                    ++failures;
                    continue;
                }
                for (size_t pos = 0; pos < input.size(); pos += 4096)
                    VT_InputData(h, input.data() + pos, static_cast<uint32_t>(std::min<size_t>(4096, input.size() - pos)));
                VT_Stats stats;
                if (VT_GetStats(h, &stats) != VT_OK || stats.videoFrames != 10)
                    ++failures;
                VT_EndInput(h);
                if (VT_Close(h) != VT_OK)
                    ++failures;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(streamed.load(), 0u);
}

}  // namespace
