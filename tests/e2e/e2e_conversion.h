// Conversions through the exported functions for the end-to-end suites, and
// the cases they run: every converted input format with every recording it
// carries, in every output form the recording is checked in.
#ifndef VINTREL_TESTS_E2E_E2E_CONVERSION_H
#define VINTREL_TESTS_E2E_E2E_CONVERSION_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/block_schedule.h"
#include "support/input_formats.h"
#include "support/output_forms.h"
#include "support/readers.h"
#include "vintrel/vintrel.h"

namespace vtest {

struct ConversionResult {
    bool opened = false;
    int32_t endCode = -1;
    int32_t closeCode = -1;
    VT_Stats stats{};
    VT_StatsEx streams{};  // as VT_GetStatsEx gives them
    Bytes output;  // the file's bytes, or what the callback received
};

// Where a file form of a conversion named by stem is written.
std::string OutputPath(const std::string& stem, const OutputForm& form);

// One conversion per form, side by side: each block goes to every conversion
// in turn; file forms write to their OutputPath.
std::vector<ConversionResult> ConvertSideBySide(const Bytes& input, const std::vector<const OutputForm*>& forms,
                                                const BlockSchedule& schedule, const std::string& pathStem);

constexpr uint32_t kHostBlock = 65536;

struct E2eCase {
    const InputFormat* format;
    const Recording* recording;
    const OutputForm* form;
    std::string name;
};

inline void PrintTo(const E2eCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string E2eCaseName(const ::testing::TestParamInfo<E2eCase>& info);

// The cases of the forms of these containers (RecordingChecks bits) whose
// recordings have all the bits of `also`: of the input formats with video,
// or with audioOnly of those without. Callback forms are left out: their
// bytes equal the stream form's, which the block-schedule suite checks.
std::vector<E2eCase> E2eCases(uint32_t containers, uint32_t also = 0, bool audioOnly = false);

// Plays the MP4 file at path in headless Chromium (tests/e2e/browser/
// video_check.py): its <video> element reaches readyState 4 with this picture
// size and duration and plays past one second.
void ExpectPlaysInChromium(const std::string& path, int width, int height, double duration);

// Builds the case's input and converts it in 64 KiB blocks into a file of
// the case's form under the scratch folder of the suite (one conversion for
// all the suites that check that output, see ConvertShared); checks that the
// parser delivered every frame of the input and dropped none.
class ConvertedOutputTest : public ::testing::TestWithParam<E2eCase> {
protected:
    void SetUp() override;
    // ffprobe's report of the output into m_probe; a failure unless it has a
    // video stream, as recorded with every frame of the input, and an audio
    // stream unless withAudio is false (call through ASSERT_NO_FATAL_FAILURE).
    void ProbeStreams(bool withAudio = true);
    // ffmpeg decodes the output without a message and GStreamer's discoverer
    // finds the video, and the audio when withAudio; the discoverer's report.
    Discovery ExpectDecodersAgree(bool withAudio = true);
    // ProbeStreams, then: the video lasts as many frame times as the input
    // has frames, the audio is AAC at the recording's rate and channels, and
    // ExpectDecodersAgree's report names the picture width and sample rate
    // (call through ASSERT_NO_FATAL_FAILURE).
    void ExpectRecordingWithAac();

    BuiltInput m_input;
    std::string m_path;
    ConversionResult m_result;
    ProbeReport m_probe;
    const ProbedStream* m_video = nullptr;
    const ProbedStream* m_audio = nullptr;
};

}  // namespace vtest

#endif
