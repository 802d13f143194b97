// Fragmented MP4 converted from every input format, read back by ffprobe,
// ffmpeg, GStreamer and the fragment walk of tests/support; files cut at many
// points; the stream form played live in a browser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api_convert.h"
#include "e2e_conversion.h"
#include "support/fmp4_fragments.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

using Fmp4E2eTest = vtest::ConvertedOutputTest;

TEST_P(Fmp4E2eTest, ReadersAgreeOnTheStreams)
{
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingWithAac());
}

// The fragments hold every frame in order, with continuous times, one group
// of pictures each (the recordings have a key frame every second).
TEST_P(Fmp4E2eTest, EveryFrameIsInAFragmentInOrder)
{
    const vtest::Recording& r = *GetParam().recording;
    const vtest::Fmp4File file = vtest::ReadFmp4(m_result.output);
    ASSERT_EQ(file.error, "");
    ASSERT_GE(file.topLevel.size(), 4u);
    EXPECT_EQ(file.topLevel[0], "ftyp");
    EXPECT_EQ(file.topLevel[1], "moov");
    const vtest::Fmp4Track* video = file.Track("vide");
    const vtest::Fmp4Track* audio = file.Track("soun");
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->tableSamples, 0u);
    EXPECT_EQ(audio->tableSamples, 0u);
    // Encoded audio starts after the encoder's priming; AAC input is stored as it came.
    EXPECT_EQ(audio->editMediaTime, r.Aac() ? -1 : 1024);

    // Every sample, with the size and key flag the readers see.
    const std::vector<vtest::Fmp4Sample> videoSamples = file.Samples(video->id);
    const std::vector<vtest::ProbedPacket> videoPackets = vtest::ProbePackets(m_path, "video");
    ASSERT_EQ(videoSamples.size(), m_input.videoFrames);
    ASSERT_EQ(videoPackets.size(), videoSamples.size());
    std::vector<bool> keys;
    for (const vtest::MediaFrame& frame : vtest::RecordingFrames(r)) {
        if (frame.video)
            keys.push_back(frame.key);
    }
    ASSERT_EQ(keys.size(), videoSamples.size());
    for (size_t i = 0; i < videoSamples.size(); ++i) {
        EXPECT_EQ(videoSamples[i].Sync(), keys[i]) << "video sample " << i;
        EXPECT_EQ(videoPackets[i].key, keys[i]) << "video packet " << i;
        EXPECT_EQ(videoPackets[i].size, videoSamples[i].size) << "video sample " << i;
    }
    const std::vector<vtest::Fmp4Sample> audioSamples = file.Samples(audio->id);
    const std::vector<vtest::ProbedPacket> audioPackets = vtest::ProbePackets(m_path, "audio");
    ASSERT_EQ(audioPackets.size(), audioSamples.size());
    for (size_t i = 0; i < audioSamples.size(); ++i)
        EXPECT_EQ(audioPackets[i].size, audioSamples[i].size) << "audio sample " << i;

    // Times run on from fragment to fragment; each fragment opens with a key
    // frame. Video starts at 0; audio where the stream's time stamps put it
    // (a program or transport stream's first audio may come after the first
    // picture), under a second in.
    uint64_t next[3] = {0, 0, 0};
    bool started[3] = {false, false, false};
    uint32_t sequence = 0;
    for (const vtest::Fmp4Fragment& fragment : file.fragments) {
        EXPECT_EQ(fragment.sequence, ++sequence);
        for (const vtest::Fmp4Run& run : fragment.runs) {
            ASSERT_TRUE(run.trackId == video->id || run.trackId == audio->id);
            EXPECT_EQ(run.tfdtVersion, 1u);
            if (!started[run.trackId] && run.trackId == audio->id) {
                EXPECT_LT(run.baseTime, uint64_t{audio->timeScale}) << "the audio starts late";
                next[run.trackId] = run.baseTime;
            }
            started[run.trackId] = true;
            EXPECT_EQ(run.baseTime, next[run.trackId]) << "fragment " << sequence;
            size_t syncs = 0;
            for (const vtest::Fmp4Sample& sample : run.samples) {
                next[run.trackId] += sample.duration;
                syncs += sample.Sync() ? 1 : 0;
            }
            if (run.trackId == video->id) {
                EXPECT_TRUE(run.samples.at(0).Sync()) << "fragment " << sequence;
                EXPECT_EQ(syncs, 1u) << "fragment " << sequence;
                EXPECT_LE(next[run.trackId] - run.baseTime, 2u * video->timeScale);
            }
        }
    }
    EXPECT_GE(file.fragments.size(), static_cast<size_t>(r.Seconds()) - 1);

    // The file form knows its duration at the end and indexes its fragments.
    const double seconds = m_input.videoFrames / static_cast<double>(r.frameRate);
    if (GetParam().form->type == VT_CONTAINER_FMP4_FILE) {
        EXPECT_TRUE(file.hasMfra);
        EXPECT_EQ(file.topLevel.back(), "mfra");
        EXPECT_EQ(file.mfraEntries, 2 * file.fragments.size());
        EXPECT_NEAR(file.mvhdDuration / 1000.0, seconds, 0.2);
        EXPECT_EQ(file.mehdDuration, file.mvhdDuration);
    } else {
        EXPECT_FALSE(file.hasMfra);
        EXPECT_EQ(file.topLevel.back(), "mdat");
        EXPECT_EQ(file.mvhdDuration, 0u);
        EXPECT_EQ(file.mehdDuration, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Fmp4E2eTest, ::testing::ValuesIn(vtest::E2eCases(vtest::kInFmp4)),
                         vtest::E2eCaseName);

const vtest::InputFormat& QravFormat()
{
    for (const vtest::InputFormat& format : vtest::ConvertedInputFormats()) {
        if (std::string(format.name) == "qrav")
            return format;
    }
    ADD_FAILURE() << "no qrav input format";
    return vtest::ConvertedInputFormats().front();
}

struct CutReading {
    size_t fragments;
    int64_t frames;  // video frames ffprobe decoded, -1 when it read nothing
};

CutReading ReadCut(const Bytes& whole, uint64_t cut, const std::string& path)
{
    vtest::WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    Bytes bytes;
    vtest::ReadFile(path, &bytes);
    // ffprobe names the partial last fragment on stderr; what counts is that
    // it reads the file and decodes the frames before it.
    std::string frames;
    const int status = vtest::Run("{ ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 " +
                                      vtest::Quote(path) + " 2>/dev/null; }",
                                  &frames);
    // A head without any fragment has no frame to count.
    if (status == 0 && frames.rfind("N/A", 0) == 0)
        return {vtest::ReadFmp4(bytes).fragments.size(), 0};
    char* end = nullptr;
    const long long count = std::strtoll(frames.c_str(), &end, 10);
    const bool read = status == 0 && end != frames.c_str();
    return {vtest::ReadFmp4(bytes).fragments.size(), read ? count : -1};
}

// A recording that stops anywhere (a crash, a power cut, a kill) plays up to
// its last complete fragment.
TEST(Fmp4CutTest, ACutFilePlaysUpToItsLastCompleteFragment)
{
    for (const char* tool : {"ffmpeg", "ffprobe"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    // Six seconds, a key frame every second.
    static const vtest::Recording recording = {"fmp4_cut_h264_alaw_8000", "main", 176, 144, 25, 150, "alaw",
                                               8000, 1, 0};
    const vtest::BuiltInput input = vtest::MakeInput(QravFormat(), recording);
    ASSERT_FALSE(input.bytes.empty()) << "ffmpeg did not make the recording";
    const vtest::OutputForm& form = *vtest::FindOutputForm("fmp4_file");
    const std::string stem = vtest::ScratchDir("fmp4_cut") + "/whole";
    const std::vector<vtest::ConversionResult> results =
        vtest::ConvertSideBySide(input.bytes, {&form}, vtest::BlockSchedule::Fixed(vtest::kHostBlock), stem);
    const Bytes& whole = results.at(0).output;
    const vtest::Fmp4File file = vtest::ReadFmp4(whole);
    ASSERT_EQ(file.error, "");
    ASSERT_GE(file.fragments.size(), 5u);

    // Video frames in the first n fragments.
    std::vector<int64_t> framesBefore = {0};
    for (const vtest::Fmp4Fragment& fragment : file.fragments) {
        int64_t frames = framesBefore.back();
        for (const vtest::Fmp4Run& run : fragment.runs)
            frames += run.trackId == file.Track("vide")->id ? static_cast<int64_t>(run.samples.size()) : 0;
        framesBefore.push_back(frames);
    }
    const std::string path = vtest::ScratchDir("fmp4_cut") + "/cut.mp4";
    size_t cuts = 0;
    // "byte:complete fragments/video frames decoded" for each cut.
    std::string readings;
    for (size_t f = 0; f < file.fragments.size(); ++f) {
        const vtest::Fmp4Fragment& fragment = file.fragments[f];
        // Between fragments, inside the moof, inside the mdat, one byte short.
        for (uint64_t cut : {fragment.moofOffset, fragment.moofOffset + 30, (fragment.moofOffset + fragment.end) / 2,
                             fragment.end - 1}) {
            SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(whole.size()));
            const CutReading reading = ReadCut(whole, cut, path);
            readings += " " + std::to_string(cut) + ":" + std::to_string(reading.fragments) + "/" +
                        std::to_string(reading.frames);
            EXPECT_EQ(reading.fragments, f);
            EXPECT_GE(reading.frames, framesBefore[f]);
            EXPECT_LE(reading.frames, framesBefore[f + 1]);
            ++cuts;
        }
        // The prefix that ends with the fragment decodes without a message.
        SCOPED_TRACE("prefix of " + std::to_string(f + 1) + " fragments");
        const CutReading reading = ReadCut(whole, fragment.end, path);
        EXPECT_EQ(reading.fragments, f + 1);
        EXPECT_EQ(reading.frames, framesBefore[f + 1]);
        int status = -1;
        EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
        EXPECT_EQ(status, 0);
    }
    std::printf("cut %zu times across %zu fragments of %zu bytes:%s\n", cuts, file.fragments.size(), whole.size(),
                readings.c_str());
}

#if VT_BROWSER_TESTS
// The stream form played live: the page fetches it while the conversion
// produces it and appends each fragment to a MediaSource buffer.
TEST(Fmp4BrowserTest, PlaysLiveThroughMediaSource)
{
    for (const char* tool : {"chromium", "chromedriver", "python3", "ffmpeg"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    // Eight seconds with a key frame every second; the input arrives over four.
    static const vtest::Recording recording = {"fmp4_live_h264_alaw_8000", "main", 320, 240, 25, 200, "alaw",
                                               8000, 1, 0};
    const vtest::BuiltInput input = vtest::MakeInput(QravFormat(), recording);
    ASSERT_FALSE(input.bytes.empty()) << "ffmpeg did not make the recording";
    const std::string inputPath = vtest::ScratchDir("fmp4_browser") + "/live.qrav";
    ASSERT_TRUE(vtest::WriteFile(inputPath, input.bytes));
    const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/mse_check.py";
    std::string report;
    const int status = vtest::Run("python3 " + vtest::Quote(script) + " " + vtest::Quote(VT_CLI_PATH) + " " +
                                      vtest::Quote(inputPath) + " 320 240 5 4 180",
                                  &report);
    std::printf("%s\n", report.c_str());
    EXPECT_EQ(status, 0) << report;
    const nlohmann::json result = nlohmann::json::parse(report, nullptr, false);
    ASSERT_TRUE(result.is_object()) << report;
    const nlohmann::json& page = result["page"];
    EXPECT_TRUE(page.value("error", nlohmann::json()).is_null()) << report;
    EXPECT_GT(page.value("maxTime", 0.0), 5.0) << report;
    EXPECT_EQ(page.value("width", 0), 320) << report;
    EXPECT_EQ(page.value("height", 0), 240) << report;
    EXPECT_GT(page.value("videoBytes", 0), 0) << report;
    EXPECT_GT(page.value("audioBytes", 0), 0) << report;
    // Playback began before the last fragment had arrived.
    EXPECT_GE(page.value("fragments", 0), 7) << report;
    EXPECT_LT(page.value("fragmentsAtPlay", 99), page.value("fragments", 0)) << report;
    EXPECT_GE(result["server"].value("piecesWhileFeeding", 0), 2) << report;
}
#endif

// `--to fmp4` picks the fragmented forms; the extension alone keeps meaning MP4.
TEST(Fmp4CliTest, ToFmp4WritesTheFileOrTheStreamForm)
{
    const std::string dir = vtest::ScratchDir("fmp4_cli");
    const std::string cli = vtest::Quote(VT_CLI_PATH);
    const std::string sample = vtest::Quote(std::string(VT_TEST_SOURCE_DIR) + "/examples/sample.qrav");
    struct Case {
        const char* args;  // after the input
        const char* out;
        const char* firstBrand;
        const char* lastBox;
    };
    const Case cases[] = {
        {"--to fmp4 -o", "file.mp4", "iso6", "mfra"},            // type 10
        {"--to fmp4 --stream -o", "stream.mp4", "iso6", "mdat"}, // type 11 into the file
        {"-o", "plain.mp4", "isom", "moov"},                     // .mp4 alone: MP4
    };
    for (const Case& c : cases) {
        const std::string out = dir + "/" + c.out;
        std::string report;
        ASSERT_EQ(vtest::Run(cli + " convert -q -y " + sample + " " + c.args + " " + vtest::Quote(out), &report), 0)
            << report;
        Bytes bytes;
        ASSERT_TRUE(vtest::ReadFile(out, &bytes));
        const vtest::Fmp4File file = vtest::ReadFmp4(bytes);
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), c.firstBrand) << c.out;
        EXPECT_EQ(file.topLevel.back(), c.lastBox) << c.out;
    }
    // Standard output carries the stream form: the same boxes as the stream form in a file.
    const std::string piped = dir + "/piped.mp4";
    ASSERT_EQ(vtest::Run(cli + " convert -q --to fmp4 - -o - < " + sample + " > " + vtest::Quote(piped)), 0);
    Bytes pipedBytes;
    Bytes streamBytes;
    ASSERT_TRUE(vtest::ReadFile(piped, &pipedBytes));
    ASSERT_TRUE(vtest::ReadFile(dir + "/stream.mp4", &streamBytes));
    EXPECT_EQ(vtest::ReadFmp4(pipedBytes).topLevel, vtest::ReadFmp4(streamBytes).topLevel);
    EXPECT_EQ(pipedBytes.size(), streamBytes.size());
}

TEST(Fmp4OpenTest, TheFileFormIsNotStreamed)
{
    Bytes out;
    VT_HANDLE handle = nullptr;
    EXPECT_EQ(VT_Open(VT_CONTAINER_FMP4_FILE, vtest::CollectOutput, &out, &handle), VT_ERR_MP4_STREAM);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(VT_Open(VT_CONTAINER_FMP4_STREAM, vtest::CollectOutput, &out, &handle), VT_OK);
    EXPECT_EQ(VT_EndInput(handle), VT_OK);
    EXPECT_EQ(VT_Close(handle), VT_OK);
}

}  // namespace
