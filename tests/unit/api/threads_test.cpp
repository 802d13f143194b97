/*
 * Drives many conversions through the VT_ interface from several threads at once and holds their
 * results against a known count or a run made alone. Each conversion takes the same path: open
 * with a callback or a file, feed the input in blocks, end the input, close. Worker threads only
 * touch their own handle, their own slot or an atomic or locked counter, and the main thread
 * judges the results after joining them. The output tests first convert sixteen cases one by one
 * as a baseline, then repeat them together, with and without other conversions coming and going.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/container_readers.h"
#include "support/damaged_sps.h"
#include "support/input_formats.h"
#include "support/media.h"
#include "support/output_forms.h"
#include "support/qrav_builder.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

// Conversions on different threads may share one counter, so user must point to a
// std::atomic<uint64_t>; a plain integer would lose additions.
void VT_CALL CountBytes(const unsigned char*, uint32_t length, void* user)
{
    static_cast<std::atomic<uint64_t>*>(user)->fetch_add(length);
}

// Built on the first call and kept until the program ends, so the returned reference stays valid
// in every thread that reads it.
const vtest::Bytes& Recording()
{
    static const vtest::Bytes stream = [] {
        vtest::H264Options o;
        o.width = 176;
        o.height = 144;
        o.frames = 10;
        // Ten pictures at 25 per second last 10 / 25 = 0.4 s, so the audio is as long as the
        // video.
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
    // Counts failed steps of all 8 × 6 = 48 conversions; it is checked once, after the threads are
    // joined.
    std::atomic<int> failures{0};
    std::atomic<uint64_t> streamed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop changes t while the started
        // threads still run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                VT_HANDLE h = nullptr;
                int32_t rc;
                // Rounds 0, 2 and 4 stream to the shared counter, rounds 1, 3 and 5 write a file,
                // so both kinds of output run side by side.
                if (round % 2 == 0) {
                    rc = VT_Open(VT_CONTAINER_FLV_STREAM, CountBytes, &streamed, &h);
                } else {
                    // The name holds the thread number, so no two threads write one file; a
                    // thread's later round reuses it after closing the earlier handle.
                    std::string path = dir + "/t" + std::to_string(t) + ".flv";
                    rc = VT_OpenFile(VT_CONTAINER_FLV_STREAM, path.c_str(), 1, &h);
                }
                if (rc != VT_OK) {
                    ++failures;
                    continue;
                }
                // The last block is what remains: an input of 10000 bytes would go in as 4096,
                // 4096 and 1808.
                for (size_t pos = 0; pos < input.size(); pos += 4096)
                    VT_InputData(h, input.data() + pos, static_cast<uint32_t>(std::min<size_t>(4096, input.size() - pos)));
                // Asked before VT_EndInput, so all ten pictures of the recording must have been
                // counted while the input was being fed.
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
    // Shows only that the callback rounds delivered something; the exact amount is not checked.
    EXPECT_GT(streamed.load(), 0u);
}

// Shared by all conversions that log. The callback takes the mutex; the test reads and clears the
// map without it, which holds only while no conversion is running.
struct LineCounts {
    std::mutex mutex;
    std::map<std::string, int> lines;
};

// The log callback is set without a handle, so lines of every thread arrive here. The lock covers
// both the insertion of a new text and its count.
void VT_CALL CountLine(int32_t, const char* text, void* user)
{
    auto* counts = static_cast<LineCounts*>(user);
    std::lock_guard<std::mutex> hold(counts->mutex);
    ++counts->lines[text];
}

// Conversions of a stream with damaged parameter sets on several threads at
// once: each conversion counts its own repetitions, so together they pass the
// host exactly the lines of one conversion as many times as there are
// conversions. A count shared between them would hold back most of them.
TEST(ThreadsTest, EveryConversionCountsItsOwnDiagnostics)
{
    vtest::Bytes input;
    ASSERT_TRUE(vtest::ReadFile(vtest::DamagedSpsStreamPath(), &input) && !input.empty())
        << "ffmpeg or python3 did not make the damaged stream";
    LineCounts counts;
    VT_SetLogCallback(CountLine, &counts);
    // Each call has its own handle and byte counter and only reads the input. A failed open
    // returns quietly and shows later as lines missing from the counts.
    auto convert = [&input] {
        std::atomic<uint64_t> bytes{0};
        VT_HANDLE h = nullptr;
        if (VT_Open(VT_CONTAINER_FLV_STREAM, CountBytes, &bytes, &h) != VT_OK)
            return;
        for (size_t pos = 0; pos < input.size(); pos += 4096)
            VT_InputData(h, input.data() + pos, static_cast<uint32_t>(std::min<size_t>(4096, input.size() - pos)));
        VT_EndInput(h);
        VT_Close(h);
    };
    convert();
    // A copy, since the map is cleared before the threads fill it again.
    const std::map<std::string, int> one = counts.lines;
    counts.lines.clear();
    // Each text comes three times in full and once as a summary of three more, so the stream
    // raises it 3 + 3 = 6 times.
    EXPECT_EQ(one, (std::map<std::string, int>{{"Invalid profile: 35", 3},
                                               {"Invalid profile: 35 (repeated 3 more times)", 1},
                                               {"Parse sps fail", 3},
                                               {"Parse sps fail (repeated 3 more times)", 1}}));
    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&convert] {
            for (int round = 0; round < kRounds; ++round)
                convert();
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Taken out before counts goes out of scope, as the callback would otherwise keep a pointer to
    // a dead object.
    VT_SetLogCallback(nullptr, nullptr);
    std::map<std::string, int> expected = one;
    for (auto& line : expected)
        line.second *= kThreads * kRounds;
    EXPECT_EQ(counts.lines, expected);
}

}  // namespace

namespace {

// A conversion of the shared tests' inputs: a format of the input table, a
// recording it carries, an output form and a block size.
struct ThreadCase {
    // The three pointers borrow entries of the support tables, which must outlive the case; SetUp
    // compares them by address.
    const vtest::InputFormat* format;
    const vtest::Recording* recording;
    const vtest::OutputForm* form;
    size_t block;
};

// Sixteen conversions spread evenly over every carried combination of
// format, small recording and output form, no two the same.
std::vector<ThreadCase> SixteenCases()
{
    std::vector<ThreadCase> all;
    const size_t blocks[] = {4096, 65536, 1000, 188 * 7, 333};
    for (const vtest::InputFormat& format : vtest::ConvertedInputFormats()) {
        for (const vtest::Recording& r : vtest::E2eRecordings()) {
            if (!(r.checks & vtest::kUnderSchedules) || !format.carries(r))
                continue;
            for (const vtest::OutputForm& form : vtest::OutputForms()) {
                // The block size rotates with the number of cases so far: cases 0 and 5 both get
                // 4096. The 5 must match the length of blocks.
                if (vtest::Carries(form, r))
                    all.push_back({&format, &r, &form, blocks[all.size() % 5]});
            }
        }
    }
    // With 40 combinations the picks are 0, 2, 5, 7, 10 and so on. At least 16 combinations keep
    // the step at one or more, so none repeats; with fewer the result is empty and SetUp fails.
    std::vector<ThreadCase> cases;
    for (size_t i = 0; i < 16 && all.size() >= 16; ++i)
        cases.push_back(all[i * all.size() / 16]);
    return cases;
}

// Gives one case's whole output, from memory or from the file read back after closing. Creation
// times are masked, since runs at different moments would differ in them. A failed open gives no
// bytes, which the callers' checks notice.
vtest::Bytes RunCase(const ThreadCase& c, const vtest::Bytes& input, const std::string& path)
{
    vtest::Bytes out;
    VT_HANDLE h = nullptr;
    const int32_t opened = c.form->callback ? VT_Open(c.form->type, vtest::CollectOutput, &out, &h)
                                            : VT_OpenFile(c.form->type, path.c_str(), 1, &h);
    if (opened != VT_OK)
        return {};
    for (size_t pos = 0; pos < input.size(); pos += c.block)
        VT_InputData(h, input.data() + pos, static_cast<uint32_t>(std::min(c.block, input.size() - pos)));
    VT_EndInput(h);
    VT_Close(h);
    if (!c.form->callback)
        vtest::ReadFile(path, &out);
    return vtest::MaskCreationTimes(out, *c.form);
}

// Converts every case on its own thread, all at once; with churn, further
// threads open conversions, feed part of an input and close them, finished
// or not, all the while.
std::vector<vtest::Bytes> RunAtOnce(const std::vector<ThreadCase>& cases, const std::vector<vtest::Bytes>& inputs,
                                    const std::string& dir, bool churn)
{
    // Sized before any thread starts: each thread assigns its own element and the vector never
    // moves, so no lock is needed.
    std::vector<vtest::Bytes> outputs(cases.size());
    std::atomic<bool> done{false};
    std::vector<std::thread> churners;
    if (churn) {
        for (int t = 0; t < 4; ++t) {
            churners.emplace_back([&, t] {
                for (int round = 0; !done.load(); ++round) {
                    const vtest::Bytes& input = inputs[(t + round) % inputs.size()];
                    std::atomic<uint64_t> bytes{0};
                    VT_HANDLE h = nullptr;
                    const std::string path = dir + "/churn" + std::to_string(t) + ".out";
                    const int32_t rc = round % 2 ? VT_Open(VT_CONTAINER_FLV_STREAM, CountBytes, &bytes, &h)
                                                 : VT_OpenFile(VT_CONTAINER_MP4_FILE, path.c_str(), 1, &h);
                    if (rc != VT_OK)
                        continue;
                    // Round 0 feeds half of the input to a file and ends it, round 1 a third to
                    // the callback, round 2 a quarter to a file; the last two are closed without
                    // an end.
                    VT_InputData(h, input.data(), static_cast<uint32_t>(input.size() / (2 + round % 3)));
                    if (round % 3 == 0)
                        VT_EndInput(h);
                    VT_Close(h);
                }
            });
        }
    }
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        threads.emplace_back([&, i] {
            outputs[i] =
                RunCase(cases[i], inputs[i], dir + "/parallel" + std::to_string(i) + "." + cases[i].form->extension);
        });
    }
    for (std::thread& th : threads)
        th.join();
    // Set only after the sixteen are joined, so the churn lasts as long as they run. The churners
    // are joined before returning, because they use locals of this function.
    done = true;
    for (std::thread& th : churners)
        th.join();
    return outputs;
}

// Cases, inputs and sequential outputs share one index. A failed assertion in SetUp keeps the test
// body from running on half-filled vectors.
class ThreadsOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(vtest::HaveTool("ffmpeg")) << "scripts/install-deps.sh installs ffmpeg";
        m_cases = SixteenCases();
        ASSERT_EQ(m_cases.size(), 16u);
        for (size_t i = 0; i < m_cases.size(); ++i) {
            // The block size is left out, so two cases that differ in nothing else count as the
            // same.
            for (size_t j = 0; j < i; ++j)
                ASSERT_FALSE(m_cases[i].format == m_cases[j].format && m_cases[i].recording == m_cases[j].recording &&
                             m_cases[i].form == m_cases[j].form)
                    << "cases " << j << " and " << i << " are the same conversion";
        }
        m_dir = vtest::ScratchDir("api_threads_outputs/" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        for (size_t i = 0; i < m_cases.size(); ++i) {
            m_inputs.push_back(vtest::MakeInput(*m_cases[i].format, *m_cases[i].recording).bytes);
            ASSERT_FALSE(m_inputs.back().empty());
            m_sequential.push_back(RunCase(m_cases[i], m_inputs[i], m_dir + "/sequential" + std::to_string(i) + "." +
                                                                         m_cases[i].form->extension));
            // Without this, an empty baseline would match an empty parallel output and prove
            // nothing.
            ASSERT_GT(m_sequential.back().size(), 1000u) << i;
        }
    }

    void ExpectSameAsSequential(const std::vector<vtest::Bytes>& outputs)
    {
        for (size_t i = 0; i < m_cases.size(); ++i)
            EXPECT_TRUE(outputs[i] == m_sequential[i])
                << m_cases[i].format->name << " " << m_cases[i].recording->name << " " << m_cases[i].form->name;
    }

    std::vector<ThreadCase> m_cases;
    std::vector<vtest::Bytes> m_inputs;
    std::vector<vtest::Bytes> m_sequential;
    std::string m_dir;
};

// Sixteen conversions of different inputs into different containers from
// sixteen threads give the bytes they give one after another.
TEST_F(ThreadsOutputTest, SixteenConversionsAtOnceMatchSequentialRuns)
{
    ExpectSameAsSequential(RunAtOnce(m_cases, m_inputs, m_dir, false));
}

TEST_F(ThreadsOutputTest, ConversionsOpenedAndClosedMeanwhileChangeNothing)
{
    // Four churning threads run beside the sixteen, using files of their own.
    ExpectSameAsSequential(RunAtOnce(m_cases, m_inputs, m_dir, true));
}

}  // namespace
