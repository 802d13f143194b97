// Program streams, as ffmpeg and cameras write them, converted to every
// container and read back by the independent readers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/media.h"
#include "support/ps_builder.h"
#include "support/readers.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

enum class Input { kVob, kVobBFrames, kCameraH264, kCameraMpeg4 };

struct PsInput {
    Bytes bytes;
    std::string sourcePath;
    int videoFrames = 0;
    bool h264 = true;
    std::string mp4Audio;  // codec of the MP4's audio track; empty: none
    bool pcmAudio = true;  // G.711, which FLV and ASF carry as PCM
};

std::vector<Bytes> CameraPictures(bool h264)
{
    if (!h264) {
        // MPEG-4 pictures cut at each VOP, the repeated headers with the key frame after them.
        return vtest::SplitMpeg4Pictures(vtest::MakeMpeg4(352, 288, 25, 50, 25));
    }
    vtest::H264Options o;
    o.width = 704;
    o.height = 576;
    o.frames = 50;
    o.gop = 25;
    std::vector<Bytes> out;
    for (const Bytes& u : vtest::SplitAccessUnits(vtest::MakeH264(o)))
        out.emplace_back(u.begin() + 6, u.end());  // cameras write no delimiters
    return out;
}

PsInput MakeInput(Input kind)
{
    PsInput in;
    if (kind == Input::kVob || kind == Input::kVobBFrames) {
        vtest::FfmpegPsOptions o;
        o.bframes = kind == Input::kVobBFrames ? 3 : 0;
        o.profile = kind == Input::kVobBFrames ? "high" : "main";
        in.bytes = vtest::MakeFfmpegProgramStream(o);
        in.mp4Audio = "mp2";
        in.pcmAudio = false;
    } else {
        vtest::CameraStream camera;
        in.h264 = kind == Input::kCameraH264;
        camera.videoType = in.h264 ? 0x1B : 0x10;
        camera.pictures = CameraPictures(in.h264);
        for (size_t i = 0; i < camera.pictures.size(); ++i)
            camera.keys.push_back(i % 25 == 0);
        camera.audio = vtest::MakeAudio("alaw", 8000, 1, 2.0);
        camera.maxPesPayload = 3000;
        if (camera.pictures.size() == 50 && !camera.audio.empty())
            in.bytes = vtest::MakeCameraProgramStream(camera);
        in.mp4Audio = "aac";
    }
    const char* names[] = {"vob", "vob_bframes", "camera_h264", "camera_mpeg4"};
    in.sourcePath = vtest::ScratchDir("ps_e2e") + "/" + names[static_cast<int>(kind)] + ".mpg";
    // Cases run side by side in processes of their own: each writes the
    // source under a name of its own and moves it into place whole, so no
    // reader sees a half-written file.
    const std::string part = in.sourcePath + ".part" + std::to_string(getpid());
    if (!in.bytes.empty() && vtest::WriteFile(part, in.bytes) && std::rename(part.c_str(), in.sourcePath.c_str()) == 0)
        in.videoFrames = static_cast<int>(vtest::ProbePackets(in.sourcePath, "video").size());
    return in;
}

void VT_CALL Collect(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), data, data + length);
}

// In 64 KiB blocks through the exported functions: a file, or the stream
// form delivered to the callback and written out afterwards.
bool Convert(const Bytes& input, int32_t container, bool callback, const std::string& path)
{
    VT_HANDLE handle = nullptr;
    Bytes delivered;
    const int32_t opened = callback ? VT_Open(container, Collect, &delivered, &handle)
                                    : VT_OpenFile(container, path.c_str(), 1, &handle);
    if (opened != VT_OK)
        return false;
    for (size_t pos = 0; pos < input.size(); pos += 65536) {
        const size_t n = std::min<size_t>(65536, input.size() - pos);
        VT_InputData(handle, input.data() + pos, static_cast<uint32_t>(n));
    }
    const bool ended = VT_EndInput(handle) == VT_OK;
    const bool closed = VT_Close(handle) == VT_OK;
    return ended && closed && (!callback || vtest::WriteFile(path, delivered));
}

struct ConversionCase {
    const char* name;
    Input input;
    int32_t container;
    bool callback;
    const char* extension;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramStreamConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(ProgramStreamConversion, ReadersSeeEveryVideoFrame)
{
    const ConversionCase& c = GetParam();
    const PsInput in = MakeInput(c.input);
    ASSERT_FALSE(in.bytes.empty()) << "ffmpeg did not make the input";
    ASSERT_EQ(in.videoFrames, 50) << "ffprobe does not read the source";
    const std::string out = vtest::ScratchDir("ps_e2e") + "/" + c.name + "." + c.extension;
    ASSERT_TRUE(Convert(in.bytes, c.container, c.callback, out));

    const vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_EQ(video->codec, in.h264 ? "h264" : "mpeg4");
    EXPECT_EQ(video->frames, in.videoFrames);
    EXPECT_EQ(video->width, in.h264 && c.input != Input::kVob && c.input != Input::kVobBFrames ? 704 : 352);
    const bool mp4 = c.container == VT_CONTAINER_MP4_FILE;
    const bool asf = c.container == VT_CONTAINER_ASF_FILE || c.container == VT_CONTAINER_ASF_STREAM;
    // FLV and ASF count decoding times from 0: reordered pictures are shown
    // from the first one's composition offset on. MP4's edit list shows it at 0.
    const std::vector<vtest::ProbedPacket> sourcePictures = vtest::ProbePackets(in.sourcePath, "video");
    ASSERT_FALSE(sourcePictures.empty());
    const double shownLater =
        !mp4 && sourcePictures[0].dts >= 0 ? sourcePictures[0].pts - sourcePictures[0].dts : 0;
    EXPECT_NEAR(video->lastEnd, in.videoFrames / 25.0 + shownLater, 0.041) << probe.raw;

    const vtest::ProbedStream* audio = probe.Find("audio");
    if (!in.mp4Audio.empty() || (!mp4 && in.pcmAudio)) {
        ASSERT_NE(audio, nullptr) << probe.raw;
        // ffmpeg names the MPEG-1 audio object type mp3, whatever the layer.
        // FLV and ASF decode MP2 to PCM, as they turn G.711 into PCM.
        EXPECT_EQ(audio->codec, !mp4 ? "pcm_s16le" : in.mp4Audio == "mp2" ? "mp3" : in.mp4Audio);
        if (mp4 && in.mp4Audio == "mp2") {
            EXPECT_EQ(audio->sampleRate, 48000);
            EXPECT_EQ(audio->channels, 2);
        }
        if (asf) {
            EXPECT_EQ(audio->sampleRate, 16000);
        }
        EXPECT_NEAR(audio->lastEnd, video->lastEnd, 0.2) << probe.raw;
    } else if (asf) {
        // ASF always declares its audio stream; without audio it has no packets.
        ASSERT_NE(audio, nullptr) << probe.raw;
        EXPECT_LE(audio->packets, 0) << probe.raw;
    } else {
        EXPECT_EQ(audio, nullptr) << probe.raw;
    }

    // ffmpeg's program stream muxer stamps a PES packet only with the first
    // picture that begins in it: most B-frames carry no time stamps, and
    // their picture order counts put them in their places, so that every
    // picture is shown once, a frame period after the one before it.
    const bool bframes = c.input == Input::kVobBFrames;
    int status = -1;
    const std::string errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(asf ? vtest::WithoutAsfReorderNotes(errors) : errors, "");
    EXPECT_EQ(status, 0) << errors;
    if (bframes) {
        std::string log;
        std::vector<double> shown = vtest::GstVideoTimes(out, &log);
        ASSERT_EQ(shown.size(), static_cast<size_t>(in.videoFrames)) << log;
        std::sort(shown.begin(), shown.end());
        std::vector<double> grid;
        for (size_t k = 0; k < shown.size(); ++k)
            grid.push_back(shown[0] + static_cast<double>(k) / 25.0);
        EXPECT_EQ(vtest::CompareTimelines(grid, shown, 1e-3), "");
        // The stamped ones at their own times.
        int stamped = 0;
        for (const vtest::ProbedPacket& p : sourcePictures) {
            if (p.pts < 0)
                continue;
            ++stamped;
            const double want = shown[0] + p.pts - sourcePictures[0].pts;
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                                    [want](double t) { return std::fabs(t - want) < 1e-3; }))
                << "no picture shown at " << want << " s";
        }
        EXPECT_LT(stamped, in.videoFrames / 2) << "most pictures are stamped: the case shows nothing";
    }
    if (c.container == VT_CONTAINER_FLV_FILE || c.container == VT_CONTAINER_FLV_STREAM) {
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(out, &report), 0) << report;
    }
    const vtest::Discovery d = vtest::GstDiscover(out);
    EXPECT_TRUE(d.ok) << d.report;
    EXPECT_TRUE(d.video) << d.report;
}

const ConversionCase kConversions[] = {
    {"vob_to_mp4", Input::kVob, VT_CONTAINER_MP4_FILE, false, "mp4"},
    {"vob_to_asf", Input::kVob, VT_CONTAINER_ASF_FILE, false, "asf"},
    {"vob_to_flv", Input::kVob, VT_CONTAINER_FLV_FILE, false, "flv"},
    {"vob_to_asf_stream", Input::kVob, VT_CONTAINER_ASF_STREAM, true, "asf"},
    {"vob_to_flv_stream", Input::kVob, VT_CONTAINER_FLV_STREAM, true, "flv"},
    {"vob_bframes_to_mp4", Input::kVobBFrames, VT_CONTAINER_MP4_FILE, false, "mp4"},
    {"vob_bframes_to_asf", Input::kVobBFrames, VT_CONTAINER_ASF_FILE, false, "asf"},
    {"vob_bframes_to_flv", Input::kVobBFrames, VT_CONTAINER_FLV_FILE, false, "flv"},
    {"camera_h264_to_mp4", Input::kCameraH264, VT_CONTAINER_MP4_FILE, false, "mp4"},
    {"camera_h264_to_asf", Input::kCameraH264, VT_CONTAINER_ASF_FILE, false, "asf"},
    {"camera_h264_to_flv", Input::kCameraH264, VT_CONTAINER_FLV_FILE, false, "flv"},
    {"camera_h264_to_asf_stream", Input::kCameraH264, VT_CONTAINER_ASF_STREAM, true, "asf"},
    {"camera_h264_to_flv_stream", Input::kCameraH264, VT_CONTAINER_FLV_STREAM, true, "flv"},
    {"camera_mpeg4_to_mp4", Input::kCameraMpeg4, VT_CONTAINER_MP4_FILE, false, "mp4"},
    {"camera_mpeg4_to_asf", Input::kCameraMpeg4, VT_CONTAINER_ASF_FILE, false, "asf"},
    {"camera_mpeg4_to_asf_stream", Input::kCameraMpeg4, VT_CONTAINER_ASF_STREAM, true, "asf"},
};

INSTANTIATE_TEST_SUITE_P(Inputs, ProgramStreamConversion, testing::ValuesIn(kConversions),
                         [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

}  // namespace
