/*
 * Checks how repeated diagnostics are thinned out and where they go. Diagnose sends its text
 * through the log of the current CDiagnosticScope to the process-wide sink; the fixture sets a
 * sink that collects the lines. A log shows the first three messages of a kind, counts later ones
 * and reports the count on Flush. The last test sets no sink and checks the default output.
 */
#include "media/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Received {
    std::vector<std::pair<int32_t, std::string>> lines;
};

// The user pointer is the Received given to SetDiagnosticSink. The text is copied into a string,
// so the lines stay valid after the call returns.
void VT_CALL Collect(int32_t level, const char* text, void* user)
{
    static_cast<Received*>(user)->lines.emplace_back(level, text);
}

// Takes the process's diagnostics for its lifetime, in a log of its own.
class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override { SetDiagnosticSink(Collect, &m_received); }
    // The sink holds a pointer into this fixture, so it must be unset before the fixture is
    // destroyed.
    void TearDown() override { SetDiagnosticSink(nullptr, nullptr); }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& line : m_received.lines)
            texts.push_back(line.second);
        return texts;
    }

    Received m_received;
};

TEST_F(DiagnosticsTest, AKindIsShownThreeTimesAndThenCountedUntilTheFlush)
{
    CDiagnosticLog log;
    CDiagnosticScope scope(&log);
    // Ten equal messages: three are shown and seven held, which the flush reports as "repeated 7
    // more times". The five below differ in their numbers, so their two held ones are reported as
    // "more like it" instead.
    for (int i = 0; i < 10; ++i)
        Diagnose(DIAGNOSTIC_WARNING, "Invalid profile: %d", 35);
    // Differing numbers make one kind; the count line names the last text shown.
    for (int i = 0; i < 5; ++i)
        Diagnose(DIAGNOSTIC_WARNING, "ERROR: frame_num start from %d, prev_frame_num(%d)", i + 2, i);
    Diagnose(DIAGNOSTIC_ERROR, "H264_Stream_Open: malloc fail\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Invalid profile: 35", "Invalid profile: 35", "Invalid profile: 35",
                           "ERROR: frame_num start from 2, prev_frame_num(0)",
                           "ERROR: frame_num start from 3, prev_frame_num(1)",
                           "ERROR: frame_num start from 4, prev_frame_num(2)",
                           "H264_Stream_Open: malloc fail",  // the line end is the sink's
                       }));
    EXPECT_EQ(m_received.lines.back().first, DIAGNOSTIC_ERROR);
    // Cleared so that the next comparison sees only what the flush itself writes.
    m_received.lines.clear();
    log.Flush();
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Invalid profile: 35 (repeated 7 more times)",
                           "ERROR: frame_num start from 4, prev_frame_num(2) (and 2 more like it)",
                       }));
    // After a flush the kind stays used up: one more is held for the next.
    m_received.lines.clear();
    // Nothing is held at this point, so this flush must write nothing; the check for an empty list
    // below covers it together with the held message.
    log.Flush();
    Diagnose(DIAGNOSTIC_WARNING, "Invalid profile: %d", 35);
    EXPECT_TRUE(m_received.lines.empty());
    log.Flush();
    EXPECT_EQ(Texts(), std::vector<std::string>{"Invalid profile: 35 (repeated 1 more time)"});
}

TEST_F(DiagnosticsTest, EveryConversionCountsForItself)
{
    CDiagnosticLog first;
    {
        CDiagnosticScope scope(&first);
        for (int i = 0; i < 3; ++i)
            Diagnose(DIAGNOSTIC_WARNING, "Parse sps fail");
        {
            // A second log starts its own count, so the same text is shown again. When the inner
            // scope ends, the outer log is current once more.
            CDiagnosticLog second;
            CDiagnosticScope inner(&second);
            Diagnose(DIAGNOSTIC_WARNING, "Parse sps fail");
        }
        // Back in the first log, whose three are used up.
        Diagnose(DIAGNOSTIC_WARNING, "Parse sps fail");
    }
    // Three lines from the first log and one from the second; the fifth message is held.
    EXPECT_EQ(m_received.lines.size(), 4u);
    first.Flush();
    EXPECT_EQ(m_received.lines.back().second, "Parse sps fail (repeated 1 more time)");
}

TEST(DiagnosticsDefault, GoesToStderrAndNeverToStdout)
{
    CDiagnosticLog log;
    CDiagnosticScope scope(&log);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The leading line end is dropped, and the default output adds the program's prefix and a line
    // end of its own.
    Diagnose(DIAGNOSTIC_WARNING, "\nInvalid profile: %d", 99);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "vintrel: Invalid profile: 99\n");
}

}  // namespace
