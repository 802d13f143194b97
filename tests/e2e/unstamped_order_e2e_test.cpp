// Inputs that carry no presentation times hand B-frames on in decoding
// order: H.264, H.265 and MPEG-4 Part 2 in AVI, and the MPEG-4 Part 2
// elementary stream. Converted by the tool, every picture must be shown at
// the place ffprobe's decoder gives it in the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/media.h"
#include "support/output_forms.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace {

const std::string kCli = VT_CLI_PATH;

struct UnstampedInput {
    const char* name;
    const char* audioInput;  // ffmpeg's input of the audio beside the picture, or ""
    const char* ffmpegArgs;  // the output's
    const char* extension;
    bool flv;                // FLV carries the video (H.264)
    bool namedDecoder;       // ffmpeg reads it from ASF only with the decoder named
};

const UnstampedInput kInputs[] = {
    // With PCM audio between the pictures, which keeps its place.
    {"avi_h264_pyramid", "-f lavfi -i sine=sample_rate=8000:duration=2",
     "-pix_fmt yuv420p -c:v libx264 -bf 3 -g 25 -c:a pcm_s16le -ac 1", "avi", true, false},
    {"avi_h265", "", "-pix_fmt yuv420p -c:v libx265 -x265-params log-level=error -vtag HEVC", "avi", false, true},
    {"avi_mpeg4_bvops", "", "-c:v mpeg4 -bf 2 -g 12", "avi", false, false},
    {"m4v_bvops", "", "-c:v mpeg4 -bf 2 -g 12 -f m4v", "m4v", false, false},
};

constexpr int kFrames = 50;
constexpr double kFrameTime = 1.0 / 25;

struct UnstampedCase {
    const UnstampedInput* input;
    const vtest::OutputForm* form;
    std::string name;
};

void PrintTo(const UnstampedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<UnstampedCase> Cases()
{
    std::vector<UnstampedCase> cases;
    for (const UnstampedInput& in : kInputs) {
        for (const char* formName : {"mp4_file", "fmp4_file", "flv_file", "asf_file"}) {
            const vtest::OutputForm* form = vtest::FindOutputForm(formName);
            if (form->container != vtest::kInFlv || in.flv)
                cases.push_back({&in, form, std::string(in.name) + "_" + form->name});
        }
    }
    return cases;
}

class UnstampedOrder : public ::testing::TestWithParam<UnstampedCase> {};

TEST_P(UnstampedOrder, EveryPictureIsShownWhereTheDecoderShowsIt)
{
    for (const char* tool : {"ffmpeg", "ffprobe"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const UnstampedInput& in = *GetParam().input;
    const vtest::OutputForm& form = *GetParam().form;
    const std::string key = std::string("unstamped_") + in.name;
    ASSERT_FALSE(vtest::FfmpegCached(key,
                                     "-f lavfi -i testsrc=size=320x240:rate=25 " + std::string(in.audioInput) +
                                         " -frames:v " + std::to_string(kFrames) + " " + in.ffmpegArgs,
                                     in.extension)
                     .empty());
    const std::string source = vtest::FfmpegCachedPath(key, in.extension);
    const std::vector<int> places = vtest::ShownPlaces(source);
    ASSERT_EQ(places.size(), static_cast<size_t>(kFrames));
    // The input reorders: otherwise the test shows nothing.
    ASSERT_FALSE(std::is_sorted(places.begin(), places.end()));

    const std::string out = vtest::ScratchDir("unstamped_order_e2e") + "/" + GetParam().name + "." + form.extension;
    std::string messages;
    ASSERT_EQ(vtest::Run(vtest::Quote(kCli) + " convert -q -y " + form.cliArgs + " " + vtest::Quote(source) + " -o " +
                         vtest::Quote(out),
                         &messages),
              0)
        << messages;
    // ASF states presentation times only, which ffprobe gives as dts.
    const std::vector<vtest::ProbedPacket> packets = vtest::ProbePackets(out, "video");
    ASSERT_EQ(packets.size(), places.size());
    auto shownAt = [](const vtest::ProbedPacket& p) { return p.pts >= 0 ? p.pts : p.dts; };
    double first = shownAt(packets[0]);
    for (const vtest::ProbedPacket& p : packets)
        first = std::min(first, shownAt(p));
    for (size_t i = 0; i < packets.size(); ++i) {
        // FLV counts whole milliseconds.
        EXPECT_NEAR(shownAt(packets[i]) - first, places[i] * kFrameTime, 1.5e-3) << "picture " << i;
    }

    std::string errors;
    int status = 0;
    if (in.namedDecoder && form.container == vtest::kInAsf)
        status = vtest::Run("ffmpeg -nostdin -v error -xerror -c:v hevc -i " + vtest::Quote(out) + " -f null -", &errors);
    else
        errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(form.container == vtest::kInAsf ? vtest::WithoutAsfReorderNotes(errors) : errors, "");
    EXPECT_EQ(status, 0) << errors;
}

INSTANTIATE_TEST_SUITE_P(Inputs, UnstampedOrder, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<UnstampedCase>& info) { return info.param.name; });

}  // namespace
