/*
 * Runs conversions through the exported functions and holds the checks the end-to-end suites
 * share. One function drives several conversions over the same input and gathers their codes,
 * counters and bytes; another crosses input formats, output forms and recordings into test cases.
 * The fixture converts one case in SetUp and leaves input, path and result in members, which the
 * later checks read. ProbeStreams has to run before anything touches the probed streams, so
 * ExpectRecordingWithAac calls it first.
 */
#include "e2e_conversion.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "media/output_formats.h"
#include "shared_conversion.h"
#include "support/container_readers.h"
#include "support/test_env.h"

namespace vtest {

namespace {

struct Running {
    VT_HANDLE handle = nullptr;
    std::string path;  // empty for a callback form
    ConversionResult result;
};

}  // namespace

// The form's name stands before the extension, so forms that share a stem and an extension still
// get separate files: stem "a", name "x" and extension "mp4" give "a.x.mp4".
std::string OutputPath(const std::string& stem, const OutputForm& form)
{
    return stem + "." + form.name + "." + form.extension;
}

std::vector<ConversionResult> ConvertSideBySide(const Bytes& input, const std::vector<const OutputForm*>& forms,
                                                const BlockSchedule& schedule, const std::string& pathStem)
{
    // Sized once and never resized: each callback conversion holds the address of its run's output
    // until VT_Close, and a reallocation would leave it dangling.
    std::vector<Running> runs(forms.size());
    for (size_t i = 0; i < forms.size(); ++i) {
        Running& run = runs[i];
        const OutputForm& form = *forms[i];
        if (form.callback) {
            run.result.opened = VT_Open(form.type, CollectOutput, &run.result.output, &run.handle) == VT_OK;
        } else {
            run.path = OutputPath(pathStem, form);
            run.result.opened = VT_OpenFile(form.type, run.path.c_str(), 1, &run.handle) == VT_OK;
        }
    }
    size_t pos = 0;
    for (size_t n : schedule.Split(input.size())) {
        for (Running& run : runs) {
            // A form that did not open is passed over here and below; its result keeps opened
            // false and both codes at -1, while the others carry on.
            if (run.result.opened)
                VT_InputData(run.handle, input.data() + pos, static_cast<uint32_t>(n));
        }
        pos += n;
    }
    std::vector<ConversionResult> results;
    for (Running& run : runs) {
        if (run.result.opened) {
            // The counters are read after the end of input, so that they cover what it flushes,
            // and before VT_Close gives up the handle. The file is read only once it is closed,
            // when its bytes are final.
            run.result.endCode = VT_EndInput(run.handle);
            VT_GetStats(run.handle, &run.result.stats);
            run.result.streams.size = sizeof run.result.streams;
            VT_GetStatsEx(run.handle, &run.result.streams);
            run.result.closeCode = VT_Close(run.handle);
            if (!run.path.empty())
                ReadFile(run.path, &run.result.output);
        }
        // Failed forms are added too, so results[i] always answers forms[i].
        results.push_back(std::move(run.result));
    }
    return results;
}

// gtest accepts only letters, digits and underscores in a parameter name, and no duplicates within
// a suite, which binds the names of the formats, forms and recordings joined in E2eCases.
std::string E2eCaseName(const ::testing::TestParamInfo<E2eCase>& info)
{
    return info.param.name;
}

std::vector<E2eCase> E2eCases(uint32_t containers, uint32_t also, bool audioOnly)
{
    std::vector<E2eCase> cases;
    for (const InputFormat& format : ConvertedInputFormats()) {
        if (format.audioOnly != audioOnly || format.videoOnly)
            continue;
        for (const OutputForm& form : OutputForms()) {
            if ((form.container & containers) == 0 || form.callback)
                continue;
            for (const Recording& recording : E2eRecordings()) {
                // One shared bit is enough for the container, but `also` needs all of its bits:
                // with also = 6, checks = 3 leaves 2 and is skipped, checks = 7 leaves 6 and
                // stays. The default 0 lets every recording through.
                if ((recording.checks & form.container) == 0 || (recording.checks & also) != also ||
                    !format.carries(recording))
                    continue;
                // The case keeps pointers to the table entries, so the tables must outlive the
                // tests.
                cases.push_back({&format, &recording, &form,
                                 std::string(format.name) + "_" + form.name + "_" + recording.name});
            }
        }
    }
    return cases;
}

void ConvertedOutputTest::SetUp()
{
    const E2eCase& c = GetParam();
    for (const char* tool : {"ffmpeg", "ffprobe"})
        ASSERT_TRUE(HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    m_input = MakeInput(*c.format, *c.recording);
    ASSERT_FALSE(m_input.bytes.empty()) << "ffmpeg did not make the recording";
    // Each test reads the output under a name of its own: CTest runs them
    // side by side.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterized suite is named "Prefix/Suite" and its test "Test/case". The first slash
    // would read as a folder, so it becomes an underscore; the test name is cut at its slash
    // because c.name is appended anyway.
    std::string suite = test->test_suite_name();
    std::replace(suite.begin(), suite.end(), '/', '_');
    const std::string name = test->name();
    const std::string stem = ScratchDir("e2e") + "/" + suite + "_" + name.substr(0, name.find('/')) + "_" + c.name;
    m_path = OutputPath(stem, *c.form);
    m_result = ConvertShared(m_input.bytes, *c.form, m_path);
    ASSERT_TRUE(m_result.opened);
    EXPECT_EQ(m_result.endCode, VT_OK);
    EXPECT_EQ(m_result.closeCode, VT_OK);
    const VT_Stats& stats = m_result.stats;
    EXPECT_EQ(stats.streamType, c.format->streamType);
    EXPECT_EQ(stats.videoFrames, m_input.videoFrames);
    EXPECT_EQ(stats.audioFrames, m_input.audioFrames);
    // Nothing fails its checks; audio the container does not carry is
    // dropped, each stream with the table's reason, and counted.
    const OutputFormat* format = OutputFormatOfContainer(c.form->type);
    ASSERT_NE(format, nullptr);
    const VT_StatsEx& ex = m_result.streams;
    EXPECT_EQ(ex.dropped[VT_DROP_FAILED_CHECKS], 0u);
    // With failed checks at zero above, this equality also rules out a drop for any other reason.
    EXPECT_EQ(stats.droppedFrames, ex.dropped[VT_DROP_NOT_CARRIED]);
    // Without a stream the loop below would check nothing and pass.
    ASSERT_GE(ex.streamCount, 1u);
    for (uint32_t i = 0; i < ex.streamCount; ++i) {
        const VT_StreamStats& s = ex.streams[i];
        const char* refusal = RefusalOf(*format, s.kind == 1, s.encoding);
        SCOPED_TRACE(s.codec);
        EXPECT_STREQ(s.codec, EncodingName(s.encoding));
        if (refusal) {
            EXPECT_EQ(s.written, 0u);
            ASSERT_NE(s.reason, nullptr);
            EXPECT_STREQ(s.reason, refusal);
            EXPECT_GT(s.dropped[VT_DROP_NOT_CARRIED], 0u);
        } else {
            EXPECT_GT(s.written, 0u);
            EXPECT_EQ(s.reason, nullptr);
            EXPECT_EQ(s.dropped[VT_DROP_NOT_CARRIED], 0u);
        }
    }
    ASSERT_FALSE(m_result.output.empty());
}

}  // namespace vtest

namespace vtest {

void ConvertedOutputTest::ProbeStreams(bool withAudio)
{
    const Recording& r = *GetParam().recording;
    m_probe = ProbeOutput(m_path);
    ASSERT_TRUE(m_probe.ok) << m_probe.raw;
    m_video = m_probe.Find("video");
    m_audio = m_probe.Find("audio");
    ASSERT_NE(m_video, nullptr) << m_probe.raw;
    // Without audio asked for, m_audio may stay null, and a caller must not dereference it
    // unchecked.
    if (withAudio) {
        ASSERT_NE(m_audio, nullptr) << m_probe.raw;
    }
    EXPECT_EQ(m_video->codec, r.Mpeg4() ? "mpeg4" : "h264");
    EXPECT_EQ(m_video->width, r.width);
    EXPECT_EQ(m_video->height, r.height);
    EXPECT_EQ(m_video->frames, m_input.videoFrames);
}

Discovery ConvertedOutputTest::ExpectDecodersAgree(bool withAudio)
{
    // Starts at -1 so that a status never filled in fails the check. Only EXPECT checks are used
    // in this method: a fatal ASSERT needs a function returning void.
    int status = -1;
    EXPECT_EQ(DecodeErrors(m_path, &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(HaveTool("gst-discoverer-1.0")) << "scripts/install-deps.sh installs GStreamer's tools";
    const Discovery d = GstDiscover(m_path);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
    if (withAudio) {
        EXPECT_TRUE(d.audio) << d.report;
    }
    return d;
}

void ConvertedOutputTest::ExpectRecordingWithAac()
{
    const Recording& r = *GetParam().recording;
    // A fatal failure inside ProbeStreams returns only from there; without this wrapper the lines
    // below would go on to dereference null streams.
    ASSERT_NO_FATAL_FAILURE(ProbeStreams());
    const double frameTime = 1.0 / r.frameRate;
    // One frame time of slack either way: 100 frames at 25 a second must last 4 s, give or take
    // 0.04 s. The extra 1e-6 absorbs rounding at that limit.
    EXPECT_NEAR(m_video->duration, m_input.videoFrames * frameTime, frameTime + 1e-6) << m_probe.raw;
    EXPECT_EQ(m_audio->codec, "aac");
    EXPECT_EQ(m_audio->sampleRate, r.sampleRate);
    EXPECT_EQ(m_audio->channels, r.channels);
    const Discovery d = ExpectDecodersAgree();
    EXPECT_NE(d.report.find("Width: " + std::to_string(r.width)), std::string::npos) << d.report;
    EXPECT_NE(d.report.find("Sample rate: " + std::to_string(r.sampleRate)), std::string::npos) << d.report;
}

void ExpectPlaysInChromium(const std::string& path, int width, int height, double duration)
{
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/video_check.py";
    std::string report;
    // Size and duration are not compared here but handed to the script, whose exit status must be
    // 0.
    const int status = Run("python3 " + Quote(script) + " " + Quote(path) + " " + std::to_string(width) + " " +
                               std::to_string(height) + " " + std::to_string(duration) + " 180",
                           &report);
    EXPECT_EQ(status, 0) << report;
    // Exceptions are off, so output that is not JSON fails the is_object check with the report
    // shown instead of throwing. A missing key falls back to 0 and fails its comparison.
    const nlohmann::json state = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(state.is_object()) << report;
    EXPECT_EQ(state.value("maxReadyState", 0), 4) << report;
    EXPECT_GT(state.value("maxTime", 0.0), 1.0) << report;
}

}  // namespace vtest
