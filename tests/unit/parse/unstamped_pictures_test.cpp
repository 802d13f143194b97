// Pictures of containers without presentation times, from ffmpeg: for every
// block schedule the same frames, and each picture's frame periods put it
// where ffprobe's decoder shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/media.h"
#include "support/parse_harness.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace vtest {
namespace {

struct UnstampedStream {
    const char* name;
    const char* args;  // ffmpeg's output arguments
    const char* extension;
};

const UnstampedStream kStreams[] = {
    {"H.264 in AVI, B-pyramid", "-pix_fmt yuv420p -c:v libx264 -bf 3 -g 12", "avi"},
    {"H.265 in AVI, libx265's B-frames", "-pix_fmt yuv420p -c:v libx265 -x265-params log-level=error -vtag HEVC",
     "avi"},
    {"MPEG-4 Part 2 in AVI, two B-VOPs", "-c:v mpeg4 -bf 2 -g 12", "avi"},
    {"MPEG-4 Part 2 elementary stream, two B-VOPs", "-c:v mpeg4 -bf 2 -g 12 -f m4v", "m4v"},
};

TEST(UnstampedPictures, EveryScheduleShowsThePicturesWhereTheDecoderDoes)
{
    for (const UnstampedStream& s : kStreams) {
        SCOPED_TRACE(s.name);
        const std::string key = "unstamped_unit_" + std::to_string(&s - kStreams);
        const Bytes input =
            FfmpegCached(key, std::string("-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 30 ") + s.args,
                         s.extension);
        ASSERT_FALSE(input.empty()) << "ffmpeg did not make the input";
        const std::vector<int> places = ShownPlaces(FfmpegCachedPath(key, s.extension));
        ASSERT_EQ(places.size(), 30u);
        std::vector<std::pair<int64_t, size_t>> shown;
        for (const CapturedFrame& f : ExpectSameFramesForEverySchedule(input)) {
            if (f.info.type != FRAME_TYPE_VIDEO)
                continue;
            // The next picture decoded after a key frame is no measure of
            // the rate when it is a reference shown later.
            EXPECT_EQ(f.info.frameRate, 25u);
            shown.push_back({static_cast<int64_t>(shown.size()) + f.info.reorderFrames, shown.size()});
        }
        ASSERT_EQ(shown.size(), places.size());
        // Decoded n-th and shown n + reorderFrames: sorted by that, the
        // pictures come in ffprobe's order.
        std::stable_sort(shown.begin(), shown.end());
        std::vector<int> ours(shown.size());
        for (size_t k = 0; k < shown.size(); ++k) {
            if (k > 0) {
                EXPECT_NE(shown[k].first, shown[k - 1].first) << "two pictures shown at once";
            }
            ours[shown[k].second] = static_cast<int>(k);
        }
        EXPECT_EQ(ours, places);
    }
}

}  // namespace
}  // namespace vtest
