// Files that conversions own: the stream form written into a file, and
// outputs that cannot be created.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "media/frame_info.h"
#include "support/block_schedule.h"
#include "support/container_readers.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/qrav_builder.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

// Builds the shared input once, on the first call; the reference stays valid for later tests. Ten
// pictures at 25 a second last 0.4 s, as long as the A-law audio.
const Bytes& SmallStream()
{
    static const Bytes stream = [] {
        vtest::H264Options o;
        o.width = 176;
        o.height = 144;
        o.frames = 10;
        Bytes audio = vtest::MakeAudio("alaw", 8000, 1, 0.4);
        return vtest::MakeQravStream(vtest::SplitAccessUnits(vtest::MakeH264(o)), 176, 144, 25,
                                     vtest::kQravVideoH264, audio, vtest::kQravAudioAlaw, 8000, 1, 16, 320);
    }();
    return stream;
}

// Feeds the half-open range [from, to) in blocks of at most 1000 bytes: 2500 bytes go in as 1000,
// 1000 and 500. Return codes are ignored, so a failed write shows only in the callers' later
// checks.
void Feed(VT_HANDLE h, const Bytes& input, size_t from, size_t to)
{
    for (size_t pos = from; pos < to; pos += 1000)
        VT_InputData(h, input.data() + pos, static_cast<uint32_t>(std::min<size_t>(1000, to - pos)));
}

// An unreadable file counts as 0 bytes, the same as an empty one.
uint64_t FileSize(const std::string& path)
{
    Bytes bytes;
    return vtest::ReadFile(path, &bytes) ? bytes.size() : 0;
}

// Closing one conversion must leave another conversion's stream file open and
// receiving its stream.
TEST(ApiFilesTest, StreamFileBelongsToItsConversion)
{
    std::string dir = vtest::ScratchDir("api_files");
    for (int32_t type : {VT_CONTAINER_FLV_STREAM, VT_CONTAINER_ASF_STREAM}) {
        std::string pathA = dir + "/a" + std::to_string(type);
        std::string pathB = dir + "/b" + std::to_string(type);
        ASSERT_TRUE(vtest::WriteFile(pathB, Bytes(12345, 0xEE)));  // replaced, not extended
        VT_HANDLE a = nullptr, b = nullptr;
        ASSERT_EQ(VT_OpenFile(type, pathA.c_str(), 1, &a), VT_OK);
        ASSERT_EQ(VT_OpenFile(type, pathB.c_str(), 1, &b), VT_OK);
        const Bytes& input = SmallStream();
        Feed(a, input, 0, input.size());
        // b stops halfway so that it is still in mid-stream when a is closed.
        Feed(b, input, 0, input.size() / 2);
        VT_EndInput(a);
        ASSERT_EQ(VT_Close(a), VT_OK);
        Feed(b, input, input.size() / 2, input.size());
        VT_Stats stats;
        // Read before VT_EndInput, so the size check below also requires that ending the input
        // adds no bytes beyond those already counted.
        ASSERT_EQ(VT_GetStats(b, &stats), VT_OK);
        VT_EndInput(b);
        ASSERT_EQ(VT_Close(b), VT_OK);

        Bytes fileA, fileB;
        ASSERT_TRUE(vtest::ReadFile(pathA, &fileA));
        ASSERT_TRUE(vtest::ReadFile(pathB, &fileB));
        EXPECT_GT(fileA.size(), 1000u) << type;
        // Both conversions got the same input, so losing the second half of b would show as a size
        // difference.
        EXPECT_EQ(fileB.size(), fileA.size()) << type;
        EXPECT_EQ(stats.outputBytes, fileB.size()) << type;
        EXPECT_NE(fileB[0], 0xEE) << type;
    }
}

TEST(ApiFilesTest, UncreatableOutputIsReportedAndNothingKept)
{
    std::string dir = vtest::ScratchDir("api_files");
    std::string blocker = dir + "/regular-file";
    ASSERT_TRUE(vtest::WriteFile(blocker, {1, 2, 3}));
    for (int32_t type : {3, 6, 7, 8, 9}) {
        // A marker that is never used as a handle; starting from null could not tell an untouched
        // handle from one cleared on failure.
        VT_HANDLE h = reinterpret_cast<VT_HANDLE>(0x1);
        // A regular file stands where a directory is needed, so nothing can be created below it,
        // whatever the user's permissions.
        std::string path = blocker + "/sub/out.bin";
        EXPECT_EQ(VT_OpenFile(type, path.c_str(), 1, &h), VT_ERR_CREATE_FILE) << type;
        EXPECT_EQ(h, reinterpret_cast<VT_HANDLE>(0x1)) << type;  // no handle stored
    }
}

TEST(ApiFilesTest, StatsCountWhatTheParserDelivers)
{
    std::string path = vtest::ScratchDir("api_files") + "/stats.flv";
    VT_HANDLE h = nullptr;
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_FLV_FILE, path.c_str(), 1, &h), VT_OK);
    const Bytes& input = SmallStream();
    Feed(h, input, 0, input.size());
    VT_EndInput(h);
    VT_Stats stats;
    // Statistics need the open handle, so they are read between VT_EndInput and VT_Close; the file
    // is measured only after the close.
    ASSERT_EQ(VT_GetStats(h, &stats), VT_OK);
    VT_Close(h);
    EXPECT_EQ(stats.streamType, 8u);
    EXPECT_EQ(stats.videoFrames, 10u);
    EXPECT_GT(stats.audioFrames, 0u);
    EXPECT_EQ(stats.droppedFrames, 0u);
    EXPECT_EQ(stats.writtenFrames, stats.videoFrames + stats.audioFrames);
    EXPECT_EQ(stats.outputBytes, FileSize(path));
}

// A recording that starts in the middle of a group of pictures: what comes
// before the first key frame never reaches the FLV or ASF container and is
// not counted as written.
TEST(ApiFilesTest, WrittenCountsOnlyFramesThatReachedTheContainer)
{
    vtest::H264Options o;
    o.width = 176;
    o.height = 144;
    o.frames = 20;
    o.gop = 10;
    std::vector<Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(o));
    ASSERT_EQ(units.size(), 20u);
    units.erase(units.begin(), units.begin() + 3);
    Bytes audio = vtest::MakeAudio("alaw", 8000, 1, 0.7);
    const Bytes input = vtest::MakeQravStream(units, 176, 144, 25, vtest::kQravVideoH264, audio, vtest::kQravAudioAlaw,
                                              8000, 1, 8, 320);
    // Everything from the first key frame on, in delivery order.
    std::vector<vtest::CapturedFrame> frames = vtest::FeedInBlocks(input, vtest::BlockSchedule::Whole());
    size_t firstKey = 0;
    while (firstKey < frames.size() &&
           !(frames[firstKey].info.type == FRAME_TYPE_VIDEO && IsKeySubType(frames[firstKey].info.subType)))
        ++firstKey;
    ASSERT_GT(firstKey, 3u);
    ASSERT_LT(firstKey, frames.size());
    const uint32_t fromKey = static_cast<uint32_t>(frames.size() - firstKey);

    std::string dir = vtest::ScratchDir("api_files");
    for (int32_t type : {VT_CONTAINER_FLV_FILE, VT_CONTAINER_ASF_FILE, VT_CONTAINER_FLV_STREAM}) {
        std::string path = dir + "/mid-gop." + std::to_string(type);
        VT_HANDLE h = nullptr;
        ASSERT_EQ(VT_OpenFile(type, path.c_str(), 1, &h), VT_OK);
        Feed(h, input, 0, input.size());
        EXPECT_EQ(VT_EndInput(h), VT_OK);
        VT_Stats stats;
        ASSERT_EQ(VT_GetStats(h, &stats), VT_OK);
        EXPECT_EQ(stats.videoFrames + stats.audioFrames, frames.size()) << type;
        EXPECT_EQ(stats.writtenFrames, fromKey) << type;
        // Every frame before the first key frame is counted as such.
        VT_StatsEx ex{};
        ex.size = sizeof ex;
        ASSERT_EQ(VT_GetStatsEx(h, &ex), VT_OK);
        EXPECT_EQ(ex.dropped[VT_DROP_BEFORE_KEY_FRAME], firstKey) << type;
        EXPECT_EQ(ex.streams[0].written + ex.streams[1].written, fromKey) << type;
        EXPECT_EQ(stats.outputError, 0) << type;
        EXPECT_NEAR(stats.outputMilliseconds, 10 * 40, 40) << type;
        VT_Close(h);
    }
}

// The output file is made when the first frame is ready: an existing file
// stays as it was through the open call and input without a frame, and a
// file that can no longer be made then fails like a write.
TEST(ApiFilesTest, TheFileIsMadeWithTheFirstFrame)
{
    const std::string dir = vtest::ScratchDir("api_files_lazy");
    const Bytes& input = SmallStream();
    const Bytes old = {'o', 'l', 'd'};
    for (int32_t type : {3, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(type);
        const std::string path = dir + "/existing." + std::to_string(type);
        ASSERT_TRUE(vtest::WriteFile(path, old));
        VT_HANDLE h = nullptr;
        ASSERT_EQ(VT_OpenFile(type, path.c_str(), 1, &h), VT_OK);
        // The first bytes hold no complete frame yet.
        Feed(h, input, 0, 16);
        Bytes now;
        ASSERT_TRUE(vtest::ReadFile(path, &now));
        EXPECT_EQ(now, old);
        VT_StatsEx ex{};
        ex.size = sizeof ex;
        ASSERT_EQ(VT_GetStatsEx(h, &ex), VT_OK);
        EXPECT_EQ(ex.outputCreated, 0u);
        Feed(h, input, 16, input.size());
        EXPECT_EQ(VT_EndInput(h), VT_OK);
        ASSERT_EQ(VT_GetStatsEx(h, &ex), VT_OK);
        EXPECT_EQ(ex.outputCreated, 1u);
        VT_Close(h);
        ASSERT_TRUE(vtest::ReadFile(path, &now));
        EXPECT_EQ(now.size(), ex.stats.outputBytes);
        EXPECT_GT(now.size(), 1000u);

        // The folder goes away between the open call and the first frame.
        const std::string gone = dir + "/gone-" + std::to_string(type);
        ASSERT_EQ(vtest::Run("rm -rf " + vtest::Quote(gone)), 0);
        ASSERT_EQ(VT_OpenFile(type, (gone + "/out.bin").c_str(), 1, &h), VT_OK);
        ASSERT_EQ(vtest::Run("rm -rf " + vtest::Quote(gone)), 0);
        int32_t rc = VT_OK;
        for (size_t pos = 0; pos < input.size() && rc != VT_ERR_OUTPUT_WRITE; pos += 4096)
            rc = VT_InputData(h, input.data() + pos, static_cast<uint32_t>(std::min<size_t>(4096, input.size() - pos)));
        EXPECT_EQ(rc, VT_ERR_OUTPUT_WRITE);
        EXPECT_EQ(VT_EndInput(h), VT_ERR_OUTPUT_WRITE);
        VT_Stats stats;
        ASSERT_EQ(VT_GetStats(h, &stats), VT_OK);
        EXPECT_EQ(stats.outputError, ENOENT);
        EXPECT_EQ(stats.outputBytes, 0u);
        VT_Close(h);
    }
}


// The first audio tag's SoundFormat (the high four bits of its first byte);
// -1 without audio.
int FirstSoundFormat(const Bytes& flv)
{
    for (const vtest::FlvTag& tag : vtest::ParseFlvTags(flv)) {
        if (tag.type == 8 && tag.dataSize > 0)
            return flv[tag.dataPos] >> 4;
    }
    return -1;
}

// FLV's audio is 16-bit PCM or, through the "audio" option before the input,
// AAC: the callback and the file get the chosen form, and only FLV takes the key.
TEST(ApiFilesTest, TheAudioOptionChoosesFlvsAudio)
{
    constexpr int kPcmLittleEndian = 3;
    constexpr int kAac = 10;
    const Bytes& input = SmallStream();
    for (const char* value : {"pcm", "aac"}) {
        SCOPED_TRACE(value);
        const int expected = std::string(value) == "aac" ? kAac : kPcmLittleEndian;
        Bytes streamed;
        VT_HANDLE h = nullptr;
        ASSERT_EQ(VT_Open(VT_CONTAINER_FLV_STREAM, vtest::CollectOutput, &streamed, &h), VT_OK);
        ASSERT_EQ(VT_SetOption(h, "audio", value), VT_OK);
        Feed(h, input, 0, input.size());
        EXPECT_EQ(VT_EndInput(h), VT_OK);
        EXPECT_EQ(VT_Close(h), VT_OK);
        EXPECT_EQ(FirstSoundFormat(streamed), expected);

        const std::string path = vtest::ScratchDir("api_files_audio") + "/" + value + ".flv";
        ASSERT_EQ(VT_OpenFile(VT_CONTAINER_FLV_FILE, path.c_str(), 1, &h), VT_OK);
        ASSERT_EQ(VT_SetOption(h, "audio", value), VT_OK);
        Feed(h, input, 0, input.size());
        EXPECT_EQ(VT_EndInput(h), VT_OK);
        EXPECT_EQ(VT_Close(h), VT_OK);
        Bytes written;
        ASSERT_TRUE(vtest::ReadFile(path, &written));
        EXPECT_EQ(FirstSoundFormat(written), expected);
    }
    VT_HANDLE h = nullptr;
    Bytes ignored;
    ASSERT_EQ(VT_Open(VT_CONTAINER_FLV_STREAM, vtest::CollectOutput, &ignored, &h), VT_OK);
    EXPECT_EQ(VT_SetOption(h, "audio", "mp3"), VT_ERR_OPTION_VALUE);
    VT_Close(h);
    // MP4's audio is AAC whatever is asked; ASF's is PCM.
    const std::string path = vtest::ScratchDir("api_files_audio") + "/refused.asf";
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_ASF_FILE, path.c_str(), 1, &h), VT_OK);
    EXPECT_EQ(VT_SetOption(h, "audio", "aac"), VT_ERR_OPTION_VALUE);
    VT_Close(h);
}

}  // namespace
