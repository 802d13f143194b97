// H.265 video from transport streams (ffmpeg and GStreamer), camera-style
// program streams and AVI: every picture the parser delivers against what
// ffprobe reads from the input, and the MP4, fragmented MP4 and ASF outputs
// read back by ffprobe, ffmpeg and GStreamer. The MP4 configuration record
// must equal the one ffmpeg writes when it copies the same stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "api_convert.h"
#include "support/block_schedule.h"
#include "support/file_lock.h"
#include "support/h265_media.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/ps_builder.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;
using vtest::H265Options;

struct BuiltH265 {
    Bytes bytes;
    std::string path;        // where the input is, for ffprobe and ffmpeg
    bool probedByFfmpeg = true;  // path is the input itself; else the elementary stream it was made from
    H265Options options;
};

struct H265Case {
    const char* name;
    std::function<BuiltH265()> build;
};

void PrintTo(const H265Case& c, std::ostream* os)
{
    *os << c.name;
}

H265Options Options(int width, int height, int frames, int bframes, bool main10)
{
    H265Options o;
    o.width = width;
    o.height = height;
    o.frames = frames;
    o.gop = 25;
    o.bframes = bframes;
    o.main10 = main10;
    return o;
}

BuiltH265 FfmpegInput(const H265Options& o, const std::string& container, const std::string& extra,
                      const std::string& extension)
{
    BuiltH265 built;
    built.options = o;
    const std::string key = vtest::H265Key(o) + "_" + container;
    const bool audio = container == "mpegts";
    built.bytes = vtest::FfmpegCached(key,
                                      vtest::H265SourceArgs(o, audio) + " " + vtest::H265EncoderArgs(o) +
                                          (audio ? " -c:a aac" : "") + " " + extra + " -f " + container,
                                      extension);
    built.path = vtest::FfmpegCachedPath(key, extension);
    return built;
}

BuiltH265 GstreamerTs()
{
    BuiltH265 built;
    built.options = Options(1280, 720, 50, 0, false);
    built.path = vtest::FfmpegCachedPath("h265_gstreamer_720p_50", "ts");
    if (vtest::ReadFile(built.path, &built.bytes) && !built.bytes.empty())
        return built;
    // Test processes that start together ask for it at once: one makes it,
    // beside its place, and the others wait and never read it half written.
    const vtest::FileLock lock(built.path + ".lock");
    if (vtest::ReadFile(built.path, &built.bytes) && !built.bytes.empty())
        return built;
    const std::string part = built.path + ".part" + std::to_string(getpid()) + ".ts";
    if (vtest::Run("gst-launch-1.0 -q videotestsrc num-buffers=50 ! "
                   "video/x-raw,format=I420,width=1280,height=720,framerate=25/1 ! x265enc ! h265parse ! "
                   "mpegtsmux ! filesink location=" +
                   vtest::Quote(part)) == 0 &&
        std::rename(part.c_str(), built.path.c_str()) == 0)
        vtest::ReadFile(built.path, &built.bytes);
    return built;
}

// A camera's program stream: pictures split over PES packets, G.711 audio
// between them, and with withMap a stream map naming H.265 (type 0x24)
// before every key frame; without it the parser must tell H.265 by the
// parameter sets its first pictures begin with.
BuiltH265 CameraProgramStream(bool withMap)
{
    BuiltH265 built;
    built.options = Options(1280, 720, 50, 0, false);
    built.options.gop = 12;
    const Bytes es = vtest::MakeH265(built.options);
    built.path = vtest::FfmpegCachedPath(vtest::H265Key(built.options), "hevc");
    built.probedByFfmpeg = false;
    vtest::CameraStream camera;
    for (const vtest::H265AccessUnit& unit : vtest::SplitH265AccessUnits(es)) {
        camera.pictures.push_back(unit.bytes);
        const int type = vtest::FirstH265SliceType(unit.bytes);
        camera.keys.push_back(type >= 16 && type <= 23);
    }
    camera.videoType = 0x24;
    camera.audio = vtest::MakeAudio("alaw", 8000, 1, 2.0);
    if (withMap) {
        built.bytes = vtest::MakeCameraProgramStream(camera);
        return built;
    }
    uint64_t pts = 90000;
    for (const Bytes& picture : camera.pictures) {
        vtest::Append(&built.bytes, vtest::PackHeader(pts));
        for (size_t at = 0; at < picture.size(); at += 4000) {
            vtest::PesFields pes;
            pes.payload.assign(picture.begin() + static_cast<long>(at),
                               picture.begin() + static_cast<long>(std::min(picture.size(), at + 4000)));
            if (at == 0)
                pes.pts = static_cast<int64_t>(pts);
            vtest::Append(&built.bytes, vtest::PesPacket(pes));
        }
        pts += 3600;
    }
    return built;
}

const H265Case kCases[] = {
    {"ts_main_720p_no_b", [] { return FfmpegInput(Options(1280, 720, 50, 0, false), "mpegts", "", "ts"); }},
    // libx265's default B pictures: composition offsets from the PES stamps.
    {"ts_main_720p_b4", [] { return FfmpegInput(Options(1280, 720, 50, 4, false), "mpegts", "", "ts"); }},
    {"ts_main10_1080p_b4", [] { return FfmpegInput(Options(1920, 1080, 30, 4, true), "mpegts", "", "ts"); }},
    {"ts_gstreamer_720p", GstreamerTs},
    // AVI keeps no presentation times: the pictures come without B frames.
    {"avi_hevc_720p", [] { return FfmpegInput(Options(1280, 720, 50, 0, false), "avi", "-tag:v HEVC", "avi"); }},
    {"ps_camera_map_0x24", [] { return CameraProgramStream(true); }},
    {"ps_camera_without_map", [] { return CameraProgramStream(false); }},
};

class H265Inputs : public ::testing::TestWithParam<H265Case> {
protected:
    void SetUp() override
    {
        if (std::string(GetParam().name) == "ts_gstreamer_720p" && vtest::Run("gst-inspect-1.0 x265enc") != 0)
            FAIL() << "GStreamer's x265enc is missing (install-deps test group)";
        m_input = GetParam().build();
        ASSERT_FALSE(m_input.bytes.empty()) << "the input could not be made";
        m_source = vtest::ProbePackets(m_input.path, "video");
        ASSERT_FALSE(m_source.empty()) << "ffprobe read no video from " << m_input.path;
        m_scratch = vtest::ScratchDir("h265_e2e") + "/" + GetParam().name;
    }

    // The output's pictures against the input's: as many, the same key
    // frames, and (where the input has times) the same presentation times
    // counted from the first picture.
    void ExpectSamePictures(const std::string& path)
    {
        const std::vector<vtest::ProbedPacket> out = vtest::ProbePackets(path, "video");
        ASSERT_EQ(out.size(), m_source.size()) << path;
        for (size_t i = 0; i < out.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            EXPECT_EQ(out[i].key, m_source[i].key);
            if (m_input.probedByFfmpeg)
                EXPECT_NEAR(out[i].pts - out[0].pts, SourceTime(i) - SourceTime(0), 0.0015);
            else
                EXPECT_NEAR(out[i].pts - out[0].pts, i * 0.04, 0.0015);
        }
        int status = -1;
        EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
        EXPECT_EQ(status, 0);
        const vtest::Discovery discovery = vtest::GstDiscover(path);
        EXPECT_TRUE(discovery.ok && discovery.video) << discovery.report;
        // GStreamer's decoder hands on every picture in presentation order.
        std::vector<double> shown;
        for (const vtest::ProbedPacket& p : out)
            shown.push_back(p.pts);
        std::sort(shown.begin(), shown.end());
        std::string log;
        EXPECT_EQ(vtest::CompareTimelines(shown, vtest::GstVideoTimes(path, &log), 0.002), "") << log;
    }

    // AVI gives its pictures decoding times only.
    double SourceTime(size_t i) const { return m_source[i].pts >= 0 ? m_source[i].pts : m_source[i].dts; }

    BuiltH265 m_input;
    std::vector<vtest::ProbedPacket> m_source;
    std::string m_scratch;
};

// The configuration record's payload in an MP4 file.
Bytes HvccOf(const std::string& path)
{
    Bytes file;
    vtest::ReadFile(path, &file);
    static const uint8_t kType[] = {'h', 'v', 'c', 'C'};
    const auto at = std::search(file.begin(), file.end(), kType, kType + 4);
    if (at - file.begin() < 4 || at == file.end())
        return {};
    const auto size = static_cast<size_t>(at[-4]) << 24 | static_cast<size_t>(at[-3]) << 16 |
                      static_cast<size_t>(at[-2]) << 8 | at[-1];
    if (size < 8 || static_cast<size_t>(file.end() - at) < size - 4)
        return {};
    return Bytes(at + 4, at + static_cast<long>(size) - 4);
}

struct HvccArray {
    uint8_t head = 0;  // array_completeness and NAL_unit_type
    std::vector<Bytes> units;
    bool operator==(const HvccArray& o) const { return head == o.head && units == o.units; }
};

// The record's arrays; withoutTrailingZeros drops zero bytes at the end of
// each unit, which ffmpeg keeps when a stream writes trailing_zero_8bits
// after a unit (they belong to no unit).
std::vector<HvccArray> HvccArrays(const Bytes& record, bool withoutTrailingZeros)
{
    std::vector<HvccArray> arrays;
    if (record.size() < 23)
        return arrays;
    size_t pos = 23;
    for (uint32_t a = 0; a < record[22] && pos + 3 <= record.size(); ++a) {
        HvccArray array;
        array.head = record[pos];
        const uint32_t count = static_cast<uint32_t>(record[pos + 1]) << 8 | record[pos + 2];
        pos += 3;
        for (uint32_t u = 0; u < count && pos + 2 <= record.size(); ++u) {
            const size_t length = static_cast<size_t>(record[pos]) << 8 | record[pos + 1];
            pos += 2;
            if (pos + length > record.size())
                break;
            Bytes unit(record.begin() + static_cast<long>(pos), record.begin() + static_cast<long>(pos + length));
            while (withoutTrailingZeros && !unit.empty() && unit.back() == 0)
                unit.pop_back();
            array.units.push_back(unit);
            pos += length;
        }
        arrays.push_back(array);
    }
    return arrays;
}

TEST_P(H265Inputs, ParserDeliversEveryPictureAsFfprobeReadsIt)
{
    const auto frames = vtest::ExpectSameFramesForEverySchedule(m_input.bytes);
    std::vector<const vtest::CapturedFrame*> video;
    for (const vtest::CapturedFrame& f : frames) {
        if (f.info.type == FRAME_TYPE_VIDEO)
            video.push_back(&f);
    }
    ASSERT_EQ(video.size(), m_source.size());
    const uint64_t firstPts = (uint64_t{video[0]->info.ptsHigh} << 32) | video[0]->info.ptsLow;
    for (size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const FrameInfo& info = video[i]->info;
        EXPECT_EQ(info.encoding, 40u);
        EXPECT_EQ(info.status, 0u);
        EXPECT_EQ(info.subType == 0, m_source[i].key);
        EXPECT_EQ(info.width, static_cast<uint32_t>(m_input.options.width));
        EXPECT_EQ(info.height, static_cast<uint32_t>(m_input.options.height));
        if (m_input.probedByFfmpeg && (info.timeFlags & FRAME_HAS_PTS)) {
            const uint64_t pts = (uint64_t{info.ptsHigh} << 32) | info.ptsLow;
            EXPECT_NEAR((static_cast<double>(pts) - static_cast<double>(firstPts)) / 90000.0,
                        SourceTime(i) - SourceTime(0), 0.0001);
        }
    }
}

TEST_P(H265Inputs, Mp4AndFragmentedMp4ReadBackPictureByPicture)
{
    const std::string mp4 = m_scratch + ".mp4";
    const std::string fmp4 = m_scratch + ".fmp4.mp4";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, m_input.bytes, mp4));
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_FMP4_FILE, 0, vtest::Delivery::File, m_input.bytes, fmp4));
    for (const std::string& path : {mp4, fmp4}) {
        SCOPED_TRACE(path);
        const vtest::ProbeReport report = vtest::ProbeOutput(path);
        const vtest::ProbedStream* v = report.Find("video");
        ASSERT_NE(v, nullptr) << report.raw;
        EXPECT_EQ(v->codec, "hevc");
        EXPECT_EQ(v->profile, m_input.options.main10 ? "Main 10" : "Main");
        EXPECT_EQ(v->width, m_input.options.width);
        EXPECT_EQ(v->height, m_input.options.height);
        EXPECT_NEAR(v->lastEnd, double(m_input.options.frames) / m_input.options.rate, 0.05);
        ExpectSamePictures(path);
    }
}

TEST_P(H265Inputs, ConfigurationRecordEqualsFfmpegsOwnCopy)
{
    // For the program streams built here ffmpeg copies the elementary stream
    // they were made from, which holds the same parameter sets.
    const std::string ours = m_scratch + ".hvcc.mp4";
    const std::string theirs = m_scratch + ".ffmpeg.mp4";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, m_input.bytes, ours));
    ASSERT_EQ(vtest::Run("ffmpeg -nostdin -v error -y -i " + vtest::Quote(m_input.path) +
                         " -map 0:v -c copy -tag:v hvc1 " + vtest::Quote(theirs)),
              0);
    const Bytes expected = HvccOf(theirs);
    const Bytes record = HvccOf(ours);
    ASSERT_GT(expected.size(), 23u);
    ASSERT_GT(record.size(), 23u);
    // The fixed fields: profile space, tier and idc, compatibility and
    // constraint flags, level, segmentation and parallelism, chroma format,
    // bit depths, frame rate, layers, nesting and length size, array count.
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 23), Bytes(expected.begin(), expected.begin() + 23));
    const std::vector<HvccArray> arrays = HvccArrays(record, false);
    EXPECT_EQ(arrays.size(), 3u);
    EXPECT_TRUE(arrays == HvccArrays(expected, true));
}

TEST_P(H265Inputs, AsfDecodesWithTheDecoderNamed)
{
    const std::string asf = m_scratch + ".asf";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_ASF_FILE, 0, vtest::Delivery::File, m_input.bytes, asf));
    // ffmpeg's ASF reader does not map the HEVC tag by itself; it takes the
    // presentation times for decoding times, which its null output notes
    // for every reordered picture.
    std::string log;
    const int status =
        vtest::Run("ffmpeg -nostdin -v error -xerror -c:v hevc -i " + vtest::Quote(asf) + " -f null -", &log);
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(vtest::WithoutAsfReorderNotes(log), "");
    std::string frames;
    vtest::Run("ffmpeg -nostdin -v quiet -c:v hevc -i " + vtest::Quote(asf) +
                   " -map 0:v -vsync passthrough -f framecrc - | grep -c '^0,'",
               &frames);
    EXPECT_EQ(std::stoul(frames), m_source.size());
}

INSTANTIATE_TEST_SUITE_P(H265, H265Inputs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<H265Case>& info) { return std::string(info.param.name); });

// A stream whose picture size changes (two recordings joined by ffmpeg's
// concat): the MP4 entry becomes hev1 and the readers take the new sets from
// the samples, in the file and in the fragmented form.
TEST(H265ChangingSets, BothPictureSizesDecode)
{
    const std::string dir = vtest::ScratchDir("h265_e2e");
    const std::string joined = dir + "/joined.ts";
    for (const char* size : {"640x360", "320x180"}) {
        ASSERT_EQ(vtest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::string(size) +
                             ":rate=25 -frames:v 25 -pix_fmt yuv420p -c:v libx265 -x265-params log-level=error "
                             "-f mpegts " + vtest::Quote(dir + "/part_" + size + ".ts")),
                  0);
    }
    ASSERT_TRUE(vtest::WriteFile(dir + "/parts.txt", [] {
        const std::string list = "file part_640x360.ts\nfile part_320x180.ts\n";
        return Bytes(list.begin(), list.end());
    }()));
    ASSERT_EQ(vtest::Run("ffmpeg -nostdin -v error -y -f concat -i " + vtest::Quote(dir + "/parts.txt") +
                         " -c copy -f mpegts " + vtest::Quote(joined)),
              0);
    Bytes input;
    ASSERT_TRUE(vtest::ReadFile(joined, &input));
    const std::string mp4 = dir + "/joined.mp4";
    const std::string fmp4 = dir + "/joined.fmp4.mp4";
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, input, mp4));
    ASSERT_TRUE(vtest::ConvertThroughApi(VT_CONTAINER_FMP4_FILE, 0, vtest::Delivery::File, input, fmp4));
    Bytes file;
    ASSERT_TRUE(vtest::ReadFile(mp4, &file));
    static const char kHev1[] = "hev1";
    EXPECT_NE(std::search(file.begin(), file.end(), kHev1, kHev1 + 4), file.end());
    for (const std::string& path : {mp4, fmp4}) {
        SCOPED_TRACE(path);
        int status = -1;
        EXPECT_EQ(vtest::DecodeErrors(path, &status), "");
        EXPECT_EQ(status, 0);
        const std::vector<vtest::ProbedFrame> frames = vtest::ProbeVideoFrames(path);
        ASSERT_EQ(frames.size(), 50u);
        EXPECT_EQ(frames.front().width, 640);
        EXPECT_EQ(frames.back().width, 320);
    }
}

// FLV refuses the video with its reason, and so writes nothing.
TEST(H265Refusals, FlvRefusesH265)
{
    const BuiltH265 input = FfmpegInput(Options(1280, 720, 50, 0, false), "mpegts", "", "ts");
    ASSERT_FALSE(input.bytes.empty());
    const std::string out = vtest::ScratchDir("h265_e2e") + "/refused.flv";
    std::string log;
    const int status = vtest::Run(std::string(VT_CLI_PATH) + " convert -y " + vtest::Quote(input.path) + " -o " +
                                      vtest::Quote(out),
                                  &log);
    EXPECT_EQ(status, 4) << log;
    EXPECT_NE(log.find("H.265 video not written: FLV carries H.264 video only; use --to mp4"), std::string::npos)
        << log;
}

}  // namespace
