// AVI files written by ffmpeg and fixed-block recordings built around real
// MPEG-4 pictures and G.711 audio, converted to MP4, ASF and FLV and read back
// by ffprobe, ffmpeg, flvmeta and GStreamer; the audio must still be the
// source's tone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api_convert.h"
#include "support/avi_builder.h"
#include "support/media.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "support/tone.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

enum class Source { kAviH264Pcm, kAviXvidPcm, kAviFmp4Alaw, kAviXvidMulaw, kFixedBlocks };

struct E2eInput {
    Bytes bytes;
    bool h264 = false;
    int videoFrames = 0;   // frames the conversion must carry
    int width = 0;
    int height = 0;
};

vtest::FfmpegAviOptions AviOptions(Source s)
{
    vtest::FfmpegAviOptions o;
    switch (s) {
    case Source::kAviXvidPcm: o.video = "mpeg4"; o.tag = "XVID"; break;
    case Source::kAviFmp4Alaw: o.video = "mpeg4"; o.tag = "FMP4"; o.audio = "pcm_alaw"; break;
    case Source::kAviXvidMulaw: o.video = "mpeg4"; o.tag = "XVID"; o.audio = "pcm_mulaw"; break;
    default: break;
    }
    return o;
}

// Blocks numbered in step, and a G.711 frame of 40 ms after the block in
// which each picture but the last ends, as a recorder interleaves them by
// time. The
// pictures are noisy, so that each fills blocks of its own.
Bytes FixedBlockRecording(int* pictures)
{
    const Bytes es = vtest::FfmpegCached("mpeg4_noisy_352x288_n50",
                                         "-f lavfi -i testsrc=size=352x288:rate=25 -frames:v 50 "
                                         "-vf noise=alls=20:allf=t -c:v mpeg4 -q:v 4 -g 25 -bf 0 -flags +bitexact "
                                         "-f m4v",
                                         "m4v");
    const Bytes alaw = vtest::MakeAudio("alaw", 8000, 1, 2.0);
    std::vector<size_t> starts = vtest::Mpeg4PictureStarts(es);
    *pictures = static_cast<int>(starts.size());
    starts.push_back(es.size());
    Bytes out;
    size_t audio = 0;
    size_t ended = 0;  // pictures whose audio has been written
    uint32_t number = 1;
    auto putAudio = [&]() {
        if (audio + 320 > alaw.size())
            return;
        const Bytes frame(alaw.begin() + static_cast<long>(audio), alaw.begin() + static_cast<long>(audio + 320));
        vtest::Append(&out, vtest::FixedBlockAudio(14, 0, frame));
        audio += 320;
    };
    for (const Bytes& payload : vtest::CutIntoBlockPayloads(es)) {
        vtest::FixedBlockHeader h;
        h.sequence = number++;
        vtest::Append(&out, vtest::FixedBlock(h, payload));
        for (; ended + 2 < starts.size() && starts[ended + 1] + 4 <= (number - 1) * 1024; ++ended)
            putAudio();
    }
    // The last picture is closed by the end of the input, after any audio
    // behind it. ASF stamps audio with the time of the picture before it, so
    // two audio frames between the same pictures would share one time: the
    // recording ends with the last picture.
    return out;
}

E2eInput MakeInput(Source s)
{
    E2eInput in;
    if (s == Source::kFixedBlocks) {
        in.bytes = FixedBlockRecording(&in.videoFrames);
        in.width = 352;
        in.height = 288;
        return in;
    }
    std::string path;
    in.bytes = vtest::MakeFfmpegAvi(AviOptions(s), &path);
    in.h264 = s == Source::kAviH264Pcm;
    in.videoFrames = static_cast<int>(vtest::ProbePackets(path, "video").size());
    in.width = 320;
    in.height = 240;
    return in;
}

struct Target {
    const char* name;
    int32_t fileType;
    int32_t streamType;
    vtest::Delivery delivery;
    const char* extension;
};

const Target kMp4 = {"mp4", VT_CONTAINER_MP4_FILE, 0, vtest::Delivery::File, "mp4"};
const Target kAsf = {"asf", VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM, vtest::Delivery::File, "asf"};
const Target kAsfCallback = {"asf_callback", VT_CONTAINER_ASF_FILE, VT_CONTAINER_ASF_STREAM,
                             vtest::Delivery::Callback, "asf"};
const Target kFlv = {"flv", VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM, vtest::Delivery::File, "flv"};
const Target kFlvCallback = {"flv_callback", VT_CONTAINER_FLV_FILE, VT_CONTAINER_FLV_STREAM,
                             vtest::Delivery::Callback, "flv"};

struct Case {
    std::string name;
    Source source;
    Target target;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Case> AllCases()
{
    const std::pair<const char*, Source> sources[] = {
        {"avi_h264_pcm", Source::kAviH264Pcm},     {"avi_xvid_pcm", Source::kAviXvidPcm},
        {"avi_fmp4_alaw", Source::kAviFmp4Alaw},   {"avi_xvid_mulaw", Source::kAviXvidMulaw},
        {"fixed_blocks_mpeg4_alaw", Source::kFixedBlocks},
    };
    std::vector<Case> out;
    for (const auto& s : sources) {
        // FLV carries H.264 video only.
        std::vector<Target> targets = {kMp4, kAsf};
        if (s.second == Source::kAviH264Pcm) {
            targets.push_back(kAsfCallback);
            targets.push_back(kFlv);
            targets.push_back(kFlvCallback);
        }
        for (const Target& t : targets)
            out.push_back({std::string(s.first) + "_to_" + t.name, s.second, t});
    }
    return out;
}

class AviFixedBlockE2e : public testing::TestWithParam<Case> {};

TEST_P(AviFixedBlockE2e, ReadersSeeTheSourcePicturesAndTone)
{
    const Case& c = GetParam();
    const E2eInput in = MakeInput(c.source);
    ASSERT_FALSE(in.bytes.empty()) << "ffmpeg did not make the input";
    ASSERT_GT(in.videoFrames, 40);
    const std::string out = vtest::ScratchDir("avi_fixed_block_e2e") + "/" + c.name + "." + c.target.extension;
    ASSERT_TRUE(vtest::ConvertThroughApi(c.target.fileType, c.target.streamType, c.target.delivery, in.bytes, out));

    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->codec, in.h264 ? "h264" : "mpeg4");
    EXPECT_EQ(video->frames, in.videoFrames) << probe.raw;
    EXPECT_EQ(video->width, in.width);
    EXPECT_EQ(video->height, in.height);
    EXPECT_NEAR(video->lastEnd, in.videoFrames / 25.0, 0.041) << probe.raw;

    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(audio, nullptr) << probe.raw;
    EXPECT_EQ(audio->codec, c.target.fileType == VT_CONTAINER_MP4_FILE ? "aac" : "pcm_s16le");
    // The AAC encoder's priming and last frame make MP4 audio a little longer.
    EXPECT_NEAR(audio->lastEnd, 2.0, 0.2) << probe.raw;
    // G.711 read as PCM, or PCM read at the wrong width, is noise: the tone
    // must come out as it went in.
    const vtest::ToneReport tone = vtest::AnalyseAudioOf(out, 8000);
    ASSERT_TRUE(tone.decoded) << "no audio decoded from " << out;
    EXPECT_NEAR(tone.peak, 440, 5);
    EXPECT_GE(tone.nearPeak, 0.9);

    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
    EXPECT_EQ(status, 0);
    if (std::string(c.target.extension) == "flv") {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(out, &report), 0) << report;
    }
    const vtest::Discovery d = vtest::GstDiscover(out);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
}

INSTANTIATE_TEST_SUITE_P(Inputs, AviFixedBlockE2e, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// ffmpeg copying raw H.264 into AVI counts it in fields: the stream header
// says 50 frames a second, and an empty chunk follows every picture. Each
// empty chunk holds the picture before it, so the video lasts as long as
// the audio instead of half of it.
TEST(AviEmptyChunks, HoldThePictureBeforeThem)
{
    const Bytes h264 = vtest::FfmpegCached("h264_raw_176x144_n25",
                                           "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 25 -c:v libx264 "
                                           "-bf 0 -g 25 -pix_fmt yuv420p -f h264",
                                           "h264");
    ASSERT_FALSE(h264.empty()) << "ffmpeg did not make the input";
    const Bytes avi = vtest::FfmpegCached(
        "avi_copied_h264_fields",
        "-f h264 -framerate 25 -i " + vtest::Quote(vtest::FfmpegCachedPath("h264_raw_176x144_n25", "h264")) +
            " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1 -c:v copy -c:a pcm_s16le -vtag H264 -f avi",
        "avi");
    ASSERT_FALSE(avi.empty()) << "ffmpeg did not make the input";
    int empty = 0;
    for (size_t pos = vtest::MoviStart(avi); pos + 8 <= avi.size() && std::memcmp(&avi[pos], "idx1", 4) != 0;) {
        const size_t size = avi[pos + 4] | size_t{avi[pos + 5]} << 8 | size_t{avi[pos + 6]} << 16 |
                            size_t{avi[pos + 7]} << 24;
        empty += std::memcmp(&avi[pos + 2], "dc", 2) == 0 && size == 0;
        pos += 8 + size + (size & 1);
    }
    ASSERT_GE(empty, 20) << "ffmpeg wrote the AVI without empty chunks";
    for (const Target& t : {kMp4, kAsf, kFlv}) {
        SCOPED_TRACE(t.name);
        const std::string out = vtest::ScratchDir("avi_fixed_block_e2e") + "/empty_chunks." + t.extension;
        ASSERT_TRUE(vtest::ConvertThroughApi(t.fileType, t.streamType, t.delivery, avi, out));
        const vtest::ProbeReport probe = vtest::ProbeOutput(out);
        ASSERT_TRUE(probe.ok) << probe.raw;
        const vtest::ProbedStream* video = probe.Find("video");
        ASSERT_NE(video, nullptr) << probe.raw;
        EXPECT_EQ(video->frames, 25) << probe.raw;
        // The last picture's empty chunk has no picture after it.
        EXPECT_NEAR(video->lastEnd, 1.0, 0.021) << probe.raw;
        int status = -1;
        EXPECT_EQ(vtest::DecodeErrors(out, &status), "");
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
