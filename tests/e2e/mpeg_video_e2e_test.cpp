// MPEG-2 and MPEG-1 video as DVRs export it: program streams (.vob), MPEG-1
// system streams (.mpg), transport streams, and a camera's program stream
// with a stream map. Every picture is checked against ffprobe's reading of
// the input, and every conversion is read back by ffprobe, ffmpeg and
// GStreamer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_convert.h"
#include "media/stream_types.h"
#include "support/media.h"
#include "support/mpeg_video_builder.h"
#include "support/parse_harness.h"
#include "support/ps_builder.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

constexpr int kFrames = 100;
constexpr double kSeconds = 4.0;  // 100 pictures at 25 per second

const char kPictureAndTone[] =
    "-f lavfi -i testsrc=size=704x576:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 ";
const char kSmallPictureAndTone[] =
    "-f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 4 ";

struct MpegInput {
    const char* name;
    const char* size;  // kPictureAndTone or kSmallPictureAndTone
    const char* codecs;
    const char* extension;
    const char* videoCodec;  // ffprobe's name
    const char* audioCodec;  // ffprobe's name in MP4
    uint32_t streamType;
    // ffprobe times the source's pictures; otherwise (H.264 in PES packets
    // that stamp few pictures) the output must show them every 1/25 s.
    bool sourceTimed = true;
};

const MpegInput kInputs[] = {
    {"vob_mpeg2_mp2", kPictureAndTone, "-c:v mpeg2video -pix_fmt yuv420p -g 12 -bf 0 -c:a mp2 -f vob", "vob",
     "mpeg2video", "mp3", STREAM_PROGRAM},
    {"vob_mpeg2_bframes_ac3", kPictureAndTone, "-c:v mpeg2video -pix_fmt yuv420p -g 12 -bf 2 -c:a ac3 -f vob", "vob",
     "mpeg2video", "ac3", STREAM_PROGRAM},
    {"mpeg_mpeg1_mp2", kSmallPictureAndTone, "-c:v mpeg1video -g 12 -c:a mp2 -f mpeg", "mpg", "mpeg1video", "mp3",
     STREAM_MPEG1_SYSTEM},
    // libx264's default B-frames: most pictures have no stamp of their own
    // and are shown in their place by their picture order counts.
    {"mpeg_h264_bframes_mp2", kSmallPictureAndTone, "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a mp2 -f mpeg", "mpg",
     "h264", "mp3", STREAM_MPEG1_SYSTEM, false},
    // MPEG-4 Part 2 with B-frames: the unstamped pictures are shown by
    // their VOP times.
    {"vob_mpeg4_bframes_mp2", kPictureAndTone, "-c:v mpeg4 -g 12 -bf 2 -c:a mp2 -f vob", "vob", "mpeg4", "mp3",
     STREAM_PROGRAM, false},
    {"ts_mpeg2_bframes_mp2", kPictureAndTone, "-c:v mpeg2video -pix_fmt yuv420p -g 12 -bf 2 -c:a mp2 -f mpegts",
     "ts", "mpeg2video", "mp3", STREAM_TRANSPORT},
};

std::string InputPath(const MpegInput& input)
{
    vtest::FfmpegCached(std::string("mpeg_video_") + input.name, std::string(input.size) + input.codecs,
                        input.extension);
    return vtest::FfmpegCachedPath(std::string("mpeg_video_") + input.name, input.extension);
}

void PrintTo(const MpegInput& input, std::ostream* os)
{
    *os << input.name;
}

std::vector<vtest::CapturedFrame> VideoFrames(const std::vector<vtest::CapturedFrame>& frames)
{
    std::vector<vtest::CapturedFrame> video;
    for (const vtest::CapturedFrame& f : frames) {
        if (f.info.type == FRAME_TYPE_VIDEO)
            video.push_back(f);
    }
    return video;
}

class MpegInputTest : public ::testing::TestWithParam<MpegInput> {};

// The same frames for every block schedule, one per picture ffprobe finds,
// with its key flag and its bytes (ffmpeg's parser keeps the zero byte
// before a start code with the picture it ends, as a decoder reads it).
TEST_P(MpegInputTest, EveryPictureAsFfprobeReadsIt)
{
    const MpegInput& input = GetParam();
    const std::string path = InputPath(input);
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(path, &bytes) && !bytes.empty()) << "ffmpeg did not make " << path;
    const std::vector<vtest::CapturedFrame> frames = VideoFrames(vtest::ExpectSameFramesForEverySchedule(bytes));
    // The format is named before any frame, however small the first blocks.
    std::string listing;
    ASSERT_EQ(vtest::Run(std::string(VT_CLI_PATH) + " probe --json --block-size 1 " + vtest::Quote(path) +
                             " 2>/dev/null | head -1",
                         &listing),
              0);
    EXPECT_NE(listing.find("\"streamType\":" + std::to_string(input.streamType) + ","), std::string::npos) << listing;
    const std::vector<vtest::ProbedPacket> packets = vtest::ProbePackets(path, "video");
    ASSERT_EQ(packets.size(), size_t{kFrames});
    ASSERT_EQ(frames.size(), packets.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const FrameInfo& f = frames[i].info;
        EXPECT_EQ(f.streamType, input.streamType);
        EXPECT_EQ(f.status, 0u);
        EXPECT_EQ(IsKeySubType(f.subType), packets[i].key);
        EXPECT_EQ(int64_t{f.payloadLength}, packets[i].size);
    }
}

struct Target {
    const char* name;
    int32_t type;
    const char* extension;
};

const Target kTargets[] = {
    {"mp4", VT_CONTAINER_MP4_FILE, ".mp4"},
    {"fmp4", VT_CONTAINER_FMP4_FILE, ".mp4"},
    {"asf", VT_CONTAINER_ASF_FILE, ".asf"},
};

struct ConversionCase {
    MpegInput input;
    Target target;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.input.name << "_" << c.target.name;
}

class MpegConversionTest : public ::testing::TestWithParam<ConversionCase> {};

// The output's picture times against the source's, where ffprobe gives the
// source's picture one (it has none for a picture whose PES had no stamp).
std::string CompareStampedTimes(const std::vector<vtest::ProbedFrame>& source,
                                const std::vector<vtest::ProbedFrame>& output)
{
    if (source.size() != output.size() || source.empty())
        return std::to_string(source.size()) + " pictures in the source, " + std::to_string(output.size()) +
               " in the output";
    std::vector<double> want;
    std::vector<double> got;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i].time < 0)
            continue;
        want.push_back(source[i].time);
        got.push_back(output[i].time);
    }
    if (want.size() + 10 < source.size())
        return "the source's pictures have too few times to compare";
    return vtest::CompareTimelines(want, got, 0.002);
}

// Every picture once, shown in the input's order at its time, decoded by
// ffmpeg without a message and found by GStreamer; MP4 carries the audio as
// it came.
TEST_P(MpegConversionTest, EveryPictureInOrderAndDecodable)
{
    const ConversionCase& c = GetParam();
    const std::string source = InputPath(c.input);
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(source, &bytes) && !bytes.empty()) << "ffmpeg did not make " << source;
    const std::string out =
        vtest::ScratchDir("mpeg_video") + "/" + c.input.name + "_" + c.target.name + c.target.extension;
    ASSERT_TRUE(vtest::ConvertThroughApi(c.target.type, 0, vtest::Delivery::File, bytes, out));

    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->codec, c.input.videoCodec);
    EXPECT_EQ(video->packets, kFrames) << "one sample per picture";
    EXPECT_EQ(video->frames, kFrames);
    const bool mp4 = c.target.type != VT_CONTAINER_ASF_FILE;
    // ASF counts decoding times from 0: reordered pictures are shown from
    // the first one's composition offset on.
    const std::vector<vtest::ProbedPacket> sourcePackets = vtest::ProbePackets(source, "video");
    ASSERT_FALSE(sourcePackets.empty());
    const double shownLater = !mp4 && sourcePackets[0].dts >= 0 ? sourcePackets[0].pts - sourcePackets[0].dts : 0;
    EXPECT_NEAR(video->lastEnd, kSeconds + shownLater, 0.05) << probe.raw;
    if (mp4) {
        const vtest::ProbedStream* audio = probe.Find("audio");
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_EQ(audio->codec, c.input.audioCodec);
        // Audio that the input delivers before the first picture is not
        // written (up to five AC-3 frames here).
        EXPECT_NEAR(audio->duration, kSeconds, 0.2) << probe.raw;
        // B-pictures keep their place: the decoded pictures' times are the source's.
        const std::vector<vtest::ProbedFrame> shown = vtest::ProbeVideoFrames(out);
        if (c.input.sourceTimed) {
            EXPECT_EQ(CompareStampedTimes(vtest::ProbeVideoFrames(source), shown), "");
        } else {
            std::vector<double> grid;
            for (int i = 0; i < kFrames; ++i)
                grid.push_back(i / 25.0);
            EXPECT_EQ(vtest::CompareTimelines(grid, vtest::FrameTimes(shown), 0.002), "");
        }
    }
    int status = 0;
    const std::string errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(mp4 ? errors : vtest::WithoutAsfReorderNotes(errors), "");
    EXPECT_EQ(status, 0);
    const vtest::Discovery discovery = vtest::GstDiscover(out);
    EXPECT_TRUE(discovery.ok) << discovery.report;
    EXPECT_TRUE(discovery.video) << discovery.report;
}

std::vector<ConversionCase> ConversionCases()
{
    std::vector<ConversionCase> cases;
    for (const MpegInput& input : kInputs) {
        for (const Target& t : kTargets)
            cases.push_back({input, t});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MpegInputTest, ::testing::ValuesIn(kInputs),
                         [](const ::testing::TestParamInfo<MpegInput>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MpegConversionTest, ::testing::ValuesIn(ConversionCases()),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) {
                             return std::string(info.param.input.name) + "_" + info.param.target.name;
                         });

// A camera's program stream: a stream map that names MPEG-2 video (type
// 0x02) and G.711, pictures split over PES packets. Every picture arrives
// whole, and MP4, fragmented MP4 and ASF hold them all at 25 per second.
TEST(MpegCameraStream, MappedMpeg2VideoWithG711)
{
    const Bytes es = vtest::FfmpegCached("mpeg_video_camera_es",
                                         "-f lavfi -i testsrc=size=704x576:rate=25 -t 4 -c:v mpeg2video "
                                         "-pix_fmt yuv420p -g 25 -bf 0 -f mpeg2video",
                                         "m2v");
    ASSERT_FALSE(es.empty()) << "ffmpeg did not make the elementary stream";
    vtest::CameraStream camera;
    camera.pictures = vtest::SplitMpegVideoPictures(es, &camera.keys);
    ASSERT_EQ(camera.pictures.size(), size_t{kFrames});
    camera.videoType = 0x02;
    camera.audio = vtest::MakeAudio("alaw", 8000, 1, kSeconds);
    const Bytes stream = vtest::MakeCameraProgramStream(camera);

    const std::vector<vtest::CapturedFrame> frames = VideoFrames(vtest::ExpectSameFramesForEverySchedule(stream));
    ASSERT_EQ(frames.size(), camera.pictures.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(frames[i].payload, camera.pictures[i]);
        EXPECT_EQ(IsKeySubType(frames[i].info.subType), bool(camera.keys[i]));
        EXPECT_EQ(frames[i].info.encoding, uint32_t{ENC_MPEG2_VIDEO});
        EXPECT_EQ(frames[i].info.width, 704u);
        EXPECT_EQ(frames[i].info.height, 576u);
    }

    for (const Target& t : kTargets) {
        SCOPED_TRACE(t.name);
        const std::string out = vtest::ScratchDir("mpeg_video") + "/camera_mpeg2_g711_" + t.name + t.extension;
        ASSERT_TRUE(vtest::ConvertThroughApi(t.type, 0, vtest::Delivery::File, stream, out));
        const vtest::ProbeReport probe = vtest::ProbeOutput(out);
        ASSERT_TRUE(probe.ok) << probe.raw;
        const vtest::ProbedStream* video = probe.Find("video");
        ASSERT_NE(video, nullptr) << probe.raw;
        EXPECT_EQ(video->codec, "mpeg2video");
        EXPECT_EQ(video->frames, kFrames);
        EXPECT_NEAR(video->lastEnd, kSeconds, 0.05) << probe.raw;
        // G.711 becomes AAC in MP4 (where the build has an encoder) and PCM in ASF.
        ASSERT_NE(probe.Find("audio"), nullptr) << probe.raw;
        int status = 0;
        EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
        EXPECT_EQ(status, 0);
        const vtest::Discovery discovery = vtest::GstDiscover(out);
        EXPECT_TRUE(discovery.video) << discovery.report;
        EXPECT_TRUE(discovery.audio) << discovery.report;
    }
}

// AC-3 goes to FLV and ASF decoded: the tone's whole length, at the level
// the source decodes to.
TEST(MpegAc3Decoding, FlvAndAsfCarryTheToneDecoded)
{
    const std::string source = vtest::FfmpegCachedPath("mpeg_video_h264_ac3", "vob");
    ASSERT_FALSE(vtest::FfmpegCached("mpeg_video_h264_ac3",
                                     std::string(kSmallPictureAndTone) +
                                         "-c:v libx264 -pix_fmt yuv420p -bf 0 -c:a ac3 -ac 2 -f vob",
                                     "vob")
                     .empty());
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(source, &bytes));
    for (const Target& t : {Target{"flv", VT_CONTAINER_FLV_FILE, ".flv"}, kTargets[2]}) {
        SCOPED_TRACE(t.name);
        const std::string out = vtest::ScratchDir("mpeg_video") + "/h264_ac3" + t.extension;
        ASSERT_TRUE(vtest::ConvertThroughApi(t.type, 0, vtest::Delivery::File, bytes, out));
        const vtest::ProbeReport probe = vtest::ProbeOutput(out);
        ASSERT_TRUE(probe.ok) << probe.raw;
        const vtest::ProbedStream* audio = probe.Find("audio");
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_EQ(audio->codec, "pcm_s16le");
        EXPECT_NEAR(audio->lastEnd, kSeconds, 0.2) << probe.raw;
        std::string level;
        ASSERT_EQ(vtest::Run("ffmpeg -nostdin -i " + vtest::Quote(out) +
                                 " -map 0:a -af volumedetect -f null - 2>&1 | grep -o 'mean_volume: [-0-9.]*'",
                             &level),
                  0);
        EXPECT_NE(level.find("mean_volume: -24"), std::string::npos) << level;
        int status = 0;
        EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
        EXPECT_EQ(status, 0);
    }
}

// FLV carries no MPEG-2 video: nothing is written, and the tool says so
// with its exit code.
TEST(MpegConversionRefusal, FlvWritesNothing)
{
    const std::string source = InputPath(kInputs[0]);
    const std::string out = vtest::ScratchDir("mpeg_video") + "/refused.flv";
    std::string log;
    const int code = vtest::Run(std::string(VT_CLI_PATH) + " convert -y " + vtest::Quote(source) + " -o " +
                                    vtest::Quote(out) + " 2>&1",
                                &log);
    EXPECT_EQ(code, 4) << log;
    Bytes written;
    EXPECT_FALSE(vtest::ReadFile(out, &written)) << "no file for a container that cannot carry the video";
}

}  // namespace
