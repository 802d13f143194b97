// The HLS playlist: its text as it grows and ends, the target duration, and
// which segments a live window lets go of and when.
#include "mux/mp4/hls_playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kHead[] = "#EXTM3U\n#EXT-X-VERSION:7\n";

TEST(HlsPlaylist, ArchiveTextAsItGrowsAndEnds)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> durationsUs;  // segments 1, 2, ...
        bool ended;
        std::string body;  // after the version line
    } cases[] = {
        {"nothing yet: a player that comes early waits", {}, false,
         "#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
         "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"cam-init.mp4\"\n"},
        {"growing: an event playlist without end", {4000000, 4040000}, false,
         "#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
         "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"cam-init.mp4\"\n"
         "#EXTINF:4.000,\ncam-00001.m4s\n#EXTINF:4.040,\ncam-00002.m4s\n"},
        {"ended: video on demand with its end", {4000000, 1999500}, true,
         "#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
         "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"cam-init.mp4\"\n"
         "#EXTINF:4.000,\ncam-00001.m4s\n#EXTINF:2.000,\ncam-00002.m4s\n#EXT-X-ENDLIST\n"},
        // A group of pictures longer than the target makes a longer segment;
        // the target follows the rounded duration and does not come back down.
        {"a long segment raises the target", {7600000, 4000000}, true,
         "#EXT-X-TARGETDURATION:8\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:VOD\n"
         "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"cam-init.mp4\"\n"
         "#EXTINF:7.600,\ncam-00001.m4s\n#EXTINF:4.000,\ncam-00002.m4s\n#EXT-X-ENDLIST\n"},
        // 4.4 s rounds to 4: still within a target of 4.
        {"a duration that rounds down keeps the target", {4400000}, false,
         "#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-PLAYLIST-TYPE:EVENT\n"
         "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"cam-init.mp4\"\n#EXTINF:4.400,\ncam-00001.m4s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHlsPlaylist playlist("cam", 4000000, 0);
        uint32_t number = 0;
        for (uint64_t us : c.durationsUs)
            EXPECT_TRUE(playlist.Add(++number, us).empty()) << "an archive deletes nothing";
        if (c.ended)
            playlist.End();
        EXPECT_EQ(playlist.Text(), kHead + c.body);
    }
}

TEST(HlsPlaylist, TargetIsTheSegmentLengthRoundedUp)
{
    struct Case {
        uint64_t targetUs;
        uint32_t seconds;
    } cases[] = {{4000000, 4}, {2500000, 3}, {100000, 1}, {6000001, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(CHlsPlaylist("a", c.targetUs, 0).TargetSeconds(), c.seconds) << c.targetUs;
}

// A window of two segments of 4 s, target 4 s: a segment leaves the list
// when the third after it is added, and may be deleted once 4 s of media
// have been added since.
TEST(HlsPlaylist, LiveWindowDeletesOnlySegmentsOutOfTheListForATargetDuration)
{
    struct Step {
        uint32_t number;
        std::vector<uint32_t> deletable;
        uint32_t sequence;
        std::vector<uint32_t> listed;
    } steps[] = {
        {1, {}, 1, {1}},
        {2, {}, 1, {1, 2}},
        {3, {}, 2, {2, 3}},   // 1 leaves the list at 12 s
        {4, {1}, 3, {3, 4}},  // 16 s: 1 has been out for 4 s; 2 leaves now
        {5, {2}, 4, {4, 5}},
    };
    CHlsPlaylist playlist("w", 4000000, 2);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.number);
        EXPECT_EQ(playlist.Add(step.number, 4000000), step.deletable);
        const std::string text = playlist.Text();
        EXPECT_NE(text.find("#EXT-X-MEDIA-SEQUENCE:" + std::to_string(step.sequence) + "\n"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("#EXT-X-PLAYLIST-TYPE"), std::string::npos) << "a live window has no type";
        std::string listed;
        for (uint32_t n : step.listed)
            listed += "#EXTINF:4.000,\n" + CHlsPlaylist::SegmentName("w", n) + "\n";
        EXPECT_NE(text.find("#EXT-X-MAP:URI=\"w-init.mp4\"\n" + listed), std::string::npos) << text;
        EXPECT_EQ(text.size(), text.find(listed) + listed.size()) << "nothing else listed";
    }
    playlist.End();
    const std::string text = playlist.Text();
    EXPECT_EQ(text.substr(text.size() - 15), "#EXT-X-ENDLIST\n");
    EXPECT_EQ(text.find("#EXT-X-PLAYLIST-TYPE"), std::string::npos);
}

// Short segments: a segment out of the list waits for the target duration of
// media, however many segments that takes.
TEST(HlsPlaylist, ShortSegmentsWaitForTheWholeTargetDuration)
{
    CHlsPlaylist playlist("w", 4000000, 1);
    std::vector<uint32_t> deletedAt;  // the number added when 1 became deletable
    for (uint32_t n = 1; n <= 8 && deletedAt.empty(); ++n) {
        for (uint32_t gone : playlist.Add(n, 1000000)) {
            EXPECT_EQ(gone, 1u);
            deletedAt.push_back(n);
        }
    }
    // 1 leaves when 2 is added (at 2 s) and may go at 6 s, when 6 is added.
    EXPECT_EQ(deletedAt, std::vector<uint32_t>{6});
}

TEST(HlsPlaylist, FileNames)
{
    EXPECT_EQ(CHlsPlaylist::InitName("cam 1"), "cam 1-init.mp4");
    EXPECT_EQ(CHlsPlaylist::SegmentName("cam", 1), "cam-00001.m4s");
    EXPECT_EQ(CHlsPlaylist::SegmentName("cam", 99999), "cam-99999.m4s");
    EXPECT_EQ(CHlsPlaylist::SegmentName("cam", 123456), "cam-123456.m4s");
}

}  // namespace

namespace {

// 2024-03-01 08:00:00.250 UTC.
constexpr int64_t kRecordedMs = 1709280000250;

// The first listed segment carries the wall-clock time it starts at; in a
// live window that moves on by the durations of the segments let go.
TEST(HlsPlaylist, TheFirstListedSegmentCarriesItsDate)
{
    struct Case {
        const char* what;
        uint32_t listSize;
        uint32_t segments;  // of 4.5 s each
        const char* date;   // nullptr: none
    } cases[] = {
        {"before the first segment nothing is dated", 0, 0, nullptr},
        {"an archive: the start of the recording", 0, 3, "2024-03-01T08:00:00.250Z"},
        {"a window of two: the third segment's start", 2, 4, "2024-03-01T08:00:09.250Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHlsPlaylist playlist("d", 4000000, c.listSize);
        playlist.SetProgramDateTime(kRecordedMs);
        for (uint32_t n = 1; n <= c.segments; ++n)
            playlist.Add(n, 4500000);
        const std::string text = playlist.Text();
        const size_t at = text.find("#EXT-X-PROGRAM-DATE-TIME:");
        if (!c.date) {
            EXPECT_EQ(at, std::string::npos) << text;
            continue;
        }
        EXPECT_NE(text.find("\"\n#EXT-X-PROGRAM-DATE-TIME:" + std::string(c.date) + "\n#EXTINF:"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("#EXT-X-PROGRAM-DATE-TIME:", at + 1), std::string::npos) << "one date only";
    }
    EXPECT_EQ(CHlsPlaylist("u", 4000000, 0).Text().find("DATE-TIME"), std::string::npos);
}

// Dates the durations lead to (within the recorders' second) add nothing; a
// date they do not lead to (a hole longer than the media time keeps) dates
// its segment, and the segments after it follow from there.
TEST(HlsPlaylist, ASegmentWhoseDateTheDurationsDoNotLeadToCarriesItsOwn)
{
    const int64_t t0 = kRecordedMs - 250;  // 08:00:00.000
    struct Segment {
        int64_t startUtcMs;  // 0: unknown
        const char* date;    // the date it shows, nullptr: none
    } segments[] = {
        {t0, "2024-03-01T08:00:00.000Z"},
        {t0 + 4000, nullptr},
        {t0 + 9000, nullptr},   // a second off: the recorder's rounding
        {0, nullptr},           // unknown
        {t0 + 60000, "2024-03-01T08:01:00.000Z"},
        {t0 + 64000, nullptr},
        {t0 + 20000, "2024-03-01T08:00:20.000Z"},  // the recorder's clock went back
    };
    CHlsPlaylist playlist("d", 4000000, 0);
    playlist.SetProgramDateTime(t0);
    uint32_t number = 0;
    std::string expected;
    for (const Segment& s : segments) {
        playlist.Add(++number, 4000000, s.startUtcMs);
        if (s.date)
            expected += std::string("#EXT-X-PROGRAM-DATE-TIME:") + s.date + "\n";
        expected += "#EXTINF:4.000,\n" + CHlsPlaylist::SegmentName("d", number) + "\n";
    }
    const std::string text = playlist.Text();
    EXPECT_NE(text.find("\"\n" + expected), std::string::npos) << text;
}

}  // namespace
