// Peak memory of long conversions: a recording of VT_MEMORY_HOURS hours
// (default 2) is made on the fly from one group of real frames, repeated with
// rising sequence numbers and times, and converted into each container
// through the exported functions. Files go to a deleted temporary file, the
// stream forms to a callback that keeps nothing. Apart from the MP4 sample
// tables (about 8 bytes per sample), nothing may grow with the length of the
// input: the process's peak resident size (getrusage) stays below the limit.
// Each test runs in a process of its own (CTest runs them one by one).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/h265_media.h"
#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/recordings.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

// Audio each container takes as it is: AAC passes through into MP4, 16-bit
// PCM at the container's own rate into FLV and ASF. Transcoding would make
// the test's time the encoder's and the resampler's.
const vtest::Recording kForMp4 = {"memory_h264_aac_16000", "main", 176, 144, 25, 25, "aac", 16000, 1, 0};
const vtest::Recording kForFlv = {"memory_h264_pcm16_11025", "main", 176, 144, 25, 25, "s16le", 11025, 1, 0};
const vtest::Recording kForAsf = {"memory_h264_pcm16_16000", "main", 176, 144, 25, 25, "s16le", 16000, 1, 0};

// The limit of the process's peak resident size for a 2-hour recording; for
// other lengths the MP4 sample tables' share grows with the hours.
constexpr long kLimitKiB = 40 * 1024;

double Hours()
{
    const char* text = std::getenv("VT_MEMORY_HOURS");
    return text ? std::atof(text) : 2.0;
}

long PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void VT_CALL Discard(const unsigned char*, uint32_t length, void* user)
{
    *static_cast<uint64_t*>(user) += length;
}

struct LongRun {
    VT_Stats stats{};
    int32_t endCode = -1;
    uint64_t streamed = 0;
    uint64_t inputBytes = 0;
    // The type of the box after the ftyp box in a file output.
    std::string secondBox;
};

// The type of the box that follows the ftyp box of the file at path.
std::string SecondBox(const std::string& path)
{
    uint8_t head[40] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return "";
    const size_t read = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const uint32_t ftypSize = uint32_t{head[0]} << 24 | uint32_t{head[1]} << 16 | uint32_t{head[2]} << 8 | head[3];
    if (read < sizeof head || ftypSize + 8 > sizeof head)
        return "";
    return std::string(reinterpret_cast<const char*>(head) + ftypSize + 4, 4);
}

// Feeds the recording's frames over and over, each repetition later by the
// recording's length, until the hours are reached; one QRAV frame per block.
LongRun Convert(const vtest::Recording& r, int32_t type, bool callback, const char* option, double hours)
{
    LongRun run;
    const std::vector<vtest::MediaFrame>& group = vtest::RecordingFrames(r);
    if (group.empty())
        return run;
    const vtest::QravMediaFormat format{static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height),
                                        static_cast<uint32_t>(r.frameRate), vtest::kQravVideoH264,
                                        r.Aac() ? vtest::kQravAudioAac : vtest::kQravAudioPcm16,
                                        static_cast<uint32_t>(r.sampleRate), static_cast<uint32_t>(r.channels)};
    uint32_t videoPerGroup = 0;
    uint32_t audioPerGroup = 0;
    for (const vtest::MediaFrame& f : group)
        ++(f.video ? videoPerGroup : audioPerGroup);
    const uint64_t groupMs = static_cast<uint64_t>(r.frames) * 1000 / r.frameRate;
    const uint64_t repetitions = static_cast<uint64_t>(hours * 3600 * 1000) / groupMs;

    VT_HANDLE h = nullptr;
    std::string path;
    if (callback) {
        if (VT_Open(type, Discard, &run.streamed, &h) != VT_OK)
            return run;
    } else {
        path = vtest::ScratchDir("memory_bounds") + "/out" + std::to_string(getpid());
        if (VT_OpenFile(type, path.c_str(), 1, &h) != VT_OK)
            return run;
    }
    if (option && VT_SetOption(h, option, "1") != VT_OK) {
        VT_Close(h);
        return run;
    }
    std::vector<vtest::MediaFrame> one(1);
    for (uint64_t rep = 0; rep < repetitions; ++rep) {
        for (const vtest::MediaFrame& f : group) {
            one[0] = f;
            one[0].index = f.index + static_cast<uint32_t>(rep) * (f.video ? videoPerGroup : audioPerGroup);
            one[0].ms = f.ms + rep * groupMs;
            const Bytes frame = vtest::QravFromMedia(one, format);
            VT_InputData(h, frame.data(), static_cast<uint32_t>(frame.size()));
            run.inputBytes += frame.size();
        }
    }
    run.endCode = VT_EndInput(h);
    VT_GetStats(h, &run.stats);
    VT_Close(h);
    // The file is made with the first frame, so it can only go at the end.
    if (!path.empty()) {
        run.secondBox = SecondBox(path);
        std::remove(path.c_str());
    }
    return run;
}

struct Target {
    const char* name;
    int32_t type;
    bool callback;
    const vtest::Recording* recording;
    const char* option = nullptr;  // set to "1" before the first input
    const char* secondBox = nullptr;  // the box after ftyp that the file must have
};

void PrintTo(const Target& t, std::ostream* os)
{
    *os << t.name;
}

class MemoryBoundsTest : public ::testing::TestWithParam<Target> {};

TEST_P(MemoryBoundsTest, PeakStaysBelowTheLimit)
{
    ASSERT_TRUE(vtest::HaveTool("ffmpeg")) << "scripts/install-deps.sh installs ffmpeg";
    const Target& t = GetParam();
    const double hours = Hours();
    const LongRun run = Convert(*t.recording, t.type, t.callback, t.option, hours);
    const long peak = PeakKiB();
    const uint32_t expectedVideo = static_cast<uint32_t>(hours * 3600 * t.recording->frameRate);
    std::printf("%s, %.1f h: %u video and %u audio frames, %.1f MB in, %.1f MB out, peak %ld KiB\n", t.name, hours,
                run.stats.videoFrames, run.stats.audioFrames, run.inputBytes / 1e6, run.stats.outputBytes / 1e6,
                peak);
    EXPECT_EQ(run.endCode, VT_OK);
    EXPECT_GE(run.stats.videoFrames + t.recording->frames, expectedVideo);
    EXPECT_EQ(run.stats.droppedFrames, 0u);
    EXPECT_EQ(run.stats.writtenFrames, run.stats.videoFrames + run.stats.audioFrames);
    EXPECT_GT(run.stats.outputMilliseconds, static_cast<uint32_t>(hours * 3600 * 1000 - 2000));
    // The MP4 sample tables keep a size and a chunk offset per sample (12
    // bytes) in arrays that grow by doubling: up to 24 bytes per sample of
    // the hours beyond two (at most 45 samples a second here).
    const double extraSamples = hours > 2 ? (hours - 2) * 3600 * 45 : 0;
    const long limit = kLimitKiB + static_cast<long>(extraSamples * 24 / 1024);
    EXPECT_LT(peak, limit) << "peak resident size in KiB";
    if (t.secondBox) {
        EXPECT_EQ(run.secondBox, t.secondBox);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, MemoryBoundsTest,
    ::testing::Values(Target{"mp4_file", VT_CONTAINER_MP4_FILE, false, &kForMp4},
                      // The whole media data moves forward through a fixed buffer at the end.
                      Target{"mp4_file_faststart", VT_CONTAINER_MP4_FILE, false, &kForMp4, "faststart", "moov"},
                      Target{"flv_file", VT_CONTAINER_FLV_FILE, false, &kForFlv},
                      Target{"flv_callback", VT_CONTAINER_FLV_STREAM, true, &kForFlv},
                      Target{"asf_file", VT_CONTAINER_ASF_FILE, false, &kForAsf},
                      Target{"asf_callback", VT_CONTAINER_ASF_STREAM, true, &kForAsf}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

// The largest pictures: a 4K Main 10 H.265 transport stream with B pictures,
// read from its file in 64 KiB blocks (the peak also holds the copy that
// making the stream returned). The conversion's buffers hold about one
// picture at a time, whatever the size.
constexpr long kH265LimitKiB = 32 * 1024;

class H265MemoryTest : public ::testing::TestWithParam<Target> {};

TEST_P(H265MemoryTest, FourKPicturesStayBelowTheLimit)
{
    vtest::H265Options o;
    o.width = 3840;
    o.height = 2160;
    o.frames = 20;
    o.gop = 10;
    o.bframes = 4;
    o.main10 = true;
    const std::string key = vtest::H265Key(o) + "_memory";
    const Bytes made =
        vtest::FfmpegCached(key, vtest::H265SourceArgs(o, false) + " " + vtest::H265EncoderArgs(o) + " -f mpegts", "ts");
    ASSERT_FALSE(made.empty()) << "ffmpeg with libx265 could not make the stream";
    std::FILE* in = std::fopen(vtest::FfmpegCachedPath(key, "ts").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const Target& t = GetParam();
    uint64_t streamed = 0;
    VT_HANDLE h = nullptr;
    const std::string path = vtest::ScratchDir("memory_bounds") + "/h265_" + std::to_string(getpid());
    ASSERT_EQ(t.callback ? VT_Open(t.type, Discard, &streamed, &h) : VT_OpenFile(t.type, path.c_str(), 1, &h), VT_OK);
    std::vector<uint8_t> block(65536);
    size_t n = 0;
    while ((n = std::fread(block.data(), 1, block.size(), in)) > 0)
        VT_InputData(h, block.data(), static_cast<uint32_t>(n));
    std::fclose(in);
    EXPECT_EQ(VT_EndInput(h), VT_OK);
    VT_Stats stats{};
    VT_GetStats(h, &stats);
    VT_Close(h);
    std::remove(path.c_str());
    EXPECT_EQ(stats.videoFrames, 20u);
    EXPECT_EQ(stats.writtenFrames, 20u);
    const long peak = PeakKiB();
    std::printf("%s, H.265 4K: peak %ld KiB\n", t.name, peak);
    EXPECT_LT(peak, kH265LimitKiB) << "peak resident size in KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, H265MemoryTest,
    ::testing::Values(Target{"mp4_file", VT_CONTAINER_MP4_FILE, false, nullptr},
                      Target{"fmp4_callback", VT_CONTAINER_FMP4_STREAM, true, nullptr},
                      Target{"asf_file", VT_CONTAINER_ASF_FILE, false, nullptr}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
