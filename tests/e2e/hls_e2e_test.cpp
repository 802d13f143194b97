// HLS outputs read back as players read them: the playlist's syntax and
// durations, a key frame at the start of every segment, ffprobe, ffmpeg and
// GStreamer (from the file and over HTTP) on the playlist, hls.js in
// headless Chromium, and a conversion fed slowly from a pipe that hls.js
// plays while it grows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/fmp4_fragments.h"
#include "support/media.h"
#include "support/output_forms.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/recordings.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;

const std::string kCli = VT_CLI_PATH;
const std::string kBrowserScript = std::string(VT_TEST_SOURCE_DIR) + "/tests/e2e/browser/hls_check.py";

struct HlsInput {
    std::string path;
    int videoFrames = 0;
    double seconds = 0;
};

struct HlsCase {
    const char* name;
    const char* cliArgs;  // besides the input and -o
    HlsInput (*make)();
    // The recording's dates in UTC (the tests run with TZ=UTC), each
    // followed by a new line, as the playlist gives them; "" for an input
    // without dates.
    const char* dates;
};

void PrintTo(const HlsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Tests that run at the same time make the same input: each writes its own
// copy and moves it into place.
HlsInput Keep(const std::string& name, const Bytes& bytes, int frames, double seconds)
{
    const std::string path = vtest::ScratchDir("hls_e2e") + "/" + name;
    const std::string own = path + "." + std::to_string(getpid());
    EXPECT_TRUE(!bytes.empty() && vtest::WriteFile(own, bytes) && std::rename(own.c_str(), path.c_str()) == 0)
        << "making " << name;
    return {path, frames, seconds};
}

HlsInput Sample()
{
    return {std::string(VT_TEST_SOURCE_DIR) + "/examples/sample.qrav", 100, 4.0};
}

HlsInput TransportStream(double seconds, bool bframes)
{
    vtest::TsOptions o = vtest::TsInput("h264", "main", bframes, 25, "aac", 48000, 2);
    o.seconds = seconds;
    std::string path;
    vtest::MakeTransportStream(o, &path);
    return {path, static_cast<int>(std::lround(seconds * 25)), seconds};
}

HlsInput Ts30s()
{
    return TransportStream(30, false);
}

HlsInput TsBframes()
{
    return TransportStream(10, true);
}

// H.264 with A-law audio, 25 pictures a second, of which the recorder lost
// every frame (video and audio) from lostFrom to lostTo seconds, or only the
// video frames: its sequence numbers jump there.
HlsInput RecordingWithHole(const std::string& name, double seconds, double lostFrom, double lostTo, bool audioLost,
                           double mediaSeconds)
{
    vtest::H264Options h;
    h.width = 320;
    h.height = 240;
    h.frames = static_cast<int>(seconds * 25);
    h.gop = 25;
    const std::vector<Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(h));
    const Bytes audio = vtest::MakeAudio("alaw", 8000, 1, seconds);
    vtest::AudioCut cut;
    cut.bytesPerFrame = 320;
    std::vector<vtest::MediaFrame> kept;
    int video = 0;
    for (vtest::MediaFrame& f : vtest::InterleaveMedia(units, false, 25, audio, cut)) {
        if ((f.video || audioLost) && f.ms >= lostFrom * 1000 && f.ms < lostTo * 1000)
            continue;
        video += f.video ? 1 : 0;
        kept.push_back(std::move(f));
    }
    const vtest::QravMediaFormat format{320, 240, 25, vtest::kQravVideoH264, vtest::kQravAudioAlaw, 8000, 1};
    return Keep(name + ".qrav", vtest::QravFromMedia(kept, format), video, mediaSeconds);
}

// 10 s whose video from 4 s to 6 s was lost: the hole is part of the media time.
HlsInput VideoHole()
{
    return RecordingWithHole("video_hole", 10, 4, 6, false, 10);
}

// 40 s of which the 30 s from 5 s on were lost whole: longer than the media
// time keeps, so the first segment that begins after it carries its own date
// (the one at 38 s: the hole falls within the second segment).
HlsInput LongHole()
{
    return RecordingWithHole("long_hole", 40, 5, 35, true, 10);
}

const HlsCase kCases[] = {
    {"sample", "", Sample, "2024-03-01T08:00:00.000Z\n"},
    {"ts_30s_aac", "--to hls", Ts30s, ""},
    {"ts_bframes", "", TsBframes, ""},
    {"video_hole", "", VideoHole, "2024-03-01T08:00:00.000Z\n"},
    {"long_hole", "", LongHole, "2024-03-01T08:00:00.000Z\n2024-03-01T08:00:38.000Z\n"},
};

struct Playlist {
    std::vector<std::string> lines;
    std::string dates;  // of each #EXT-X-PROGRAM-DATE-TIME, each followed by a new line
    int target = -1;
    int sequence = -1;
    std::vector<double> durations;
    std::vector<std::string> uris;
    std::string error;  // the first rule the text breaks
};

Playlist ParsePlaylist(const std::string& text, const std::string& name)
{
    Playlist p;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        p.lines.push_back(line);
    auto fail = [&p](const std::string& why) {
        if (p.error.empty())
            p.error = why;
    };
    if (p.lines.empty() || p.lines[0] != "#EXTM3U")
        fail("no #EXTM3U first");
    for (const char* tag : {"#EXT-X-VERSION:7", "#EXT-X-PLAYLIST-TYPE:VOD", "#EXT-X-ENDLIST"}) {
        if (text.find(std::string(tag) + "\n") == std::string::npos)
            fail(std::string("no ") + tag);
    }
    if (text.find("#EXT-X-MAP:URI=\"" + name + "-init.mp4\"\n") == std::string::npos)
        fail("no #EXT-X-MAP of the init segment");
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const std::string& line = p.lines[i];
        if (std::sscanf(line.c_str(), "#EXT-X-TARGETDURATION:%d", &p.target) == 1 ||
            std::sscanf(line.c_str(), "#EXT-X-MEDIA-SEQUENCE:%d", &p.sequence) == 1)
            continue;
        const std::string dateTag = "#EXT-X-PROGRAM-DATE-TIME:";
        if (line.compare(0, dateTag.size(), dateTag) == 0) {
            if (p.dates.empty() && !p.uris.empty())
                fail("no date before the first segment, and one later");
            p.dates += line.substr(dateTag.size()) + "\n";
        }
        double seconds = 0;
        if (std::sscanf(line.c_str(), "#EXTINF:%lf,", &seconds) == 1) {
            if (i + 1 >= p.lines.size() || p.lines[i + 1].empty() || p.lines[i + 1][0] == '#')
                fail("#EXTINF without its segment");
            else
                p.uris.push_back(p.lines[i + 1]);
            p.durations.push_back(seconds);
        }
    }
    if (p.lines.empty() || p.lines.back() != "#EXT-X-ENDLIST")
        fail("#EXT-X-ENDLIST is not last");
    if (p.target < 1 || p.sequence != 1)
        fail("no target duration, or a media sequence other than 1");
    for (size_t i = 0; i < p.uris.size(); ++i) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%s-%05zu.m4s", name.c_str(), i + 1);
        if (p.uris[i] != expected)
            fail("segment " + std::to_string(i + 1) + " is " + p.uris[i]);
    }
    return p;
}

class HlsE2eTest : public ::testing::TestWithParam<HlsCase> {
protected:
    void SetUp() override
    {
        m_input = GetParam().make();
        ASSERT_FALSE(m_input.path.empty());
        // A folder per test: the tests of one input may run at the same time.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_folder = vtest::ScratchDir("hls_e2e") + "/" + test.substr(0, test.find('/')) + "/" + GetParam().name;
        vtest::Run("rm -rf " + vtest::Quote(m_folder));
        m_playlistPath = m_folder + "/" + GetParam().name + ".m3u8";
        std::string out;
        ASSERT_EQ(vtest::Run(kCli + " convert -q " + GetParam().cliArgs + " " + vtest::Quote(m_input.path) + " -o " +
                                 vtest::Quote(m_playlistPath) + " 2>&1",
                             &out),
                  0)
            << out;
        Bytes text;
        ASSERT_TRUE(vtest::ReadFile(m_playlistPath, &text));
        m_playlist = ParsePlaylist(std::string(text.begin(), text.end()), GetParam().name);
        ASSERT_EQ(m_playlist.error, "") << std::string(text.begin(), text.end());
        ASSERT_FALSE(m_playlist.uris.empty());
        EXPECT_EQ(m_playlist.dates, GetParam().dates);
        ASSERT_TRUE(vtest::ReadFile(m_folder + "/" + GetParam().name + "-init.mp4", &m_init));
    }

    Bytes Segment(size_t i)
    {
        Bytes bytes;
        EXPECT_TRUE(vtest::ReadFile(m_folder + "/" + m_playlist.uris[i], &bytes)) << m_playlist.uris[i];
        return bytes;
    }

    HlsInput m_input;
    std::string m_folder;
    std::string m_playlistPath;
    Playlist m_playlist;
    Bytes m_init;
};

TEST_P(HlsE2eTest, DurationsAddUpAndEverySegmentStartsWithAKeyFrame)
{
    double listed = 0;
    for (double d : m_playlist.durations) {
        listed += d;
        EXPECT_LE(std::lround(d), m_playlist.target) << d;
    }
    EXPECT_NEAR(listed, m_input.seconds, 0.1);
    // The video samples as the boxes give them, all segments after the init segment.
    Bytes whole = m_init;
    for (size_t i = 0; i < m_playlist.uris.size(); ++i) {
        SCOPED_TRACE(m_playlist.uris[i]);
        const Bytes segment = Segment(i);
        vtest::Append(&whole, segment);
        // ffprobe reads the init segment and this segment alone.
        const std::string alone = m_folder + "/alone.mp4";
        ASSERT_TRUE(vtest::WriteFile(alone, vtest::Concat({m_init, segment})));
        const std::vector<vtest::ProbedPacket> packets = vtest::ProbePackets(alone, "video");
        ASSERT_FALSE(packets.empty());
        EXPECT_TRUE(packets[0].key);
    }
    const vtest::Fmp4File file = vtest::ReadFmp4(whole);
    ASSERT_EQ(file.error, "");
    const vtest::Fmp4Track* video = file.Track("vide");
    ASSERT_NE(video, nullptr);
    uint64_t ticks = 0;
    const std::vector<vtest::Fmp4Sample> samples = file.Samples(video->id);
    for (const vtest::Fmp4Sample& s : samples)
        ticks += s.duration;
    EXPECT_NEAR(listed, static_cast<double>(ticks) / video->timeScale, 0.1);
    EXPECT_EQ(samples.size(), static_cast<size_t>(m_input.videoFrames));
}

TEST_P(HlsE2eTest, FfmpegAndGStreamerReadThePlaylistWithEveryFrame)
{
    const vtest::ProbeReport probe = vtest::ProbeOutput(m_playlistPath);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    const vtest::ProbedStream* audio = probe.Find("audio");
    ASSERT_NE(video, nullptr) << probe.raw;
    ASSERT_NE(audio, nullptr) << probe.raw;
    EXPECT_EQ(video->frames, m_input.videoFrames);
    EXPECT_GT(audio->frames, 0);
    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(m_playlistPath, &status), "");
    EXPECT_EQ(status, 0);
    const vtest::Discovery discovery = vtest::GstDiscover(m_playlistPath);
    EXPECT_TRUE(discovery.ok && discovery.video && discovery.audio) << discovery.report;
    std::string report;
    EXPECT_EQ(vtest::Run("python3 " + vtest::Quote(kBrowserScript) + " gst " + vtest::Quote(m_folder) + " " +
                             GetParam().name + ".m3u8",
                         &report),
              0)
        << report;
}

TEST_P(HlsE2eTest, HlsJsPlaysItInHeadlessChromium)
{
    for (const char* tool : {"chromium", "chromedriver", "python3"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is needed";
    // Past 5 s, or to the end of a shorter input.
    const double past = std::min(5.0, m_input.seconds - 0.6);
    std::ostringstream command;
    command << "python3 " << vtest::Quote(kBrowserScript) << " play " << vtest::Quote(m_folder) << " "
            << GetParam().name << ".m3u8 " << past;
    std::string report;
    EXPECT_EQ(vtest::Run(command.str(), &report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(Inputs, HlsE2eTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HlsCase>& info) { return std::string(info.param.name); });

// 16 s fed over 14 s from a pipe: hls.js starts once the first segment is
// listed and must play on past what the playlist held then.
TEST(HlsLiveTest, HlsJsKeepsPlayingWhileTheConversionGrowsThePlaylist)
{
    for (const char* tool : {"chromium", "chromedriver", "python3"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is needed";
    const HlsInput input = TransportStream(16, false);
    std::string report;
    EXPECT_EQ(vtest::Run("python3 " + vtest::Quote(kBrowserScript) + " live " + vtest::Quote(kCli) + " " +
                             vtest::Quote(input.path) + " 10 14",
                         &report),
              0)
        << report;
}

void VT_CALL Discard(const unsigned char*, uint32_t, void*) {}

// Several files cannot go to one callback or to standard output.
TEST(HlsApiTest, HlsIsAFileOnlyContainer)
{
    VT_HANDLE handle = nullptr;
    EXPECT_EQ(VT_Open(VT_CONTAINER_HLS_FILE, Discard, nullptr, &handle), VT_ERR_MP4_STREAM);
    std::string out;
    EXPECT_EQ(vtest::Run("(" + kCli + " convert --to hls " + vtest::Quote(Sample().path) + " -o - 2>&1 >/dev/null)", &out),
              2);
    EXPECT_NE(out.find("HLS writes a playlist and segment files and cannot go to standard output"), std::string::npos)
        << out;
}

// A conversion that writes no frame leaves no playlist and no init segment.
TEST(HlsApiTest, AnUnrecognisedInputLeavesNothingBehind)
{
    const std::string folder = vtest::ScratchDir("hls_e2e") + "/unrecognised";
    vtest::Run("rm -rf " + vtest::Quote(folder));
    Bytes text;
    for (int i = 0; i < 400; ++i)
        vtest::Append(&text, Bytes{'n', 'o', ' ', 'v', 'i', 'd', 'e', 'o', ' ', 'h', 'e', 'r', 'e', '\n'});
    const HlsInput input = Keep("unrecognised.txt", text, 0, 0);
    std::string out;
    EXPECT_EQ(vtest::Run(kCli + " convert -q " + vtest::Quote(input.path) + " -o " + vtest::Quote(folder + "/u.m3u8"),
                         &out),
              3)
        << out;
    std::string listing;
    vtest::Run("ls -A " + vtest::Quote(folder), &listing);
    EXPECT_EQ(listing, "");
}

// A file-size limit just below the largest segment: that segment is cut
// short (EFBIG), the conversion fails, and no playlist ever lists it or
// anything after it; the segments before it stay listed.
TEST(HlsApiTest, ASegmentCutShortByAFailedWriteIsNeverListed)
{
    ASSERT_TRUE(vtest::HaveTool("prlimit"));
    const HlsInput input = Ts30s();
    const std::string folder = vtest::ScratchDir("hls_e2e") + "/limited";
    vtest::Run("rm -rf " + vtest::Quote(folder));
    const std::string playlist = folder + "/l.m3u8";
    const std::string convert = kCli + " convert -q -y " + vtest::Quote(input.path) + " -o " + vtest::Quote(playlist);
    std::string out;
    ASSERT_EQ(vtest::Run(convert, &out), 0) << out;
    std::vector<size_t> sizes;
    for (uint32_t n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/l-%05u.m4s", n);
        Bytes bytes;
        if (!vtest::ReadFile(folder + name, &bytes))
            break;
        sizes.push_back(bytes.size());
    }
    ASSERT_GE(sizes.size(), 3u);
    const size_t largest = static_cast<size_t>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
    ASSERT_GT(largest, 0u) << "the first segment is the largest: nothing would be listed before it";
    vtest::Run("rm -rf " + vtest::Quote(folder));
    EXPECT_EQ(vtest::Run("trap '' XFSZ; prlimit --fsize=" + std::to_string(sizes[largest] - 1) + " " + convert, &out), 1);
    EXPECT_NE(out.find("failed: File too large"), std::string::npos) << out;
    Bytes text;
    ASSERT_TRUE(vtest::ReadFile(playlist, &text));
    const std::string listing(text.begin(), text.end());
    for (size_t i = 0; i < sizes.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "l-%05zu.m4s", i + 1);
        EXPECT_EQ(listing.find(name) != std::string::npos, i < largest) << name << "\n" << listing;
    }
    EXPECT_EQ(listing.find("#EXT-X-ENDLIST"), std::string::npos) << listing;
}

// The same files, byte for byte (creation times aside), whatever blocks the
// input comes in.
TEST(HlsApiTest, TheFilesDoNotDependOnTheBlockSchedule)
{
    const HlsInput input = VideoHole();
    const vtest::OutputForm* fragmented = vtest::FindOutputForm("fmp4_stream");
    ASSERT_NE(fragmented, nullptr);
    std::vector<std::vector<Bytes>> outputs;
    for (const char* schedule : {"", "--block-size 1", "--block-size 4096 --block-seed 7"}) {
        SCOPED_TRACE(schedule);
        const std::string folder = vtest::ScratchDir("hls_e2e") + "/schedule";
        vtest::Run("rm -rf " + vtest::Quote(folder));
        std::string out;
        ASSERT_EQ(vtest::Run(kCli + " convert -q " + schedule + " " + vtest::Quote(input.path) + " -o " +
                                 vtest::Quote(folder + "/s.m3u8"),
                             &out),
                  0)
            << out;
        std::vector<Bytes> files(2);
        ASSERT_TRUE(vtest::ReadFile(folder + "/s.m3u8", &files[0]));
        ASSERT_TRUE(vtest::ReadFile(folder + "/s-init.mp4", &files[1]));
        files[1] = vtest::MaskCreationTimes(files[1], *fragmented);
        for (uint32_t n = 1;; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "/s-%05u.m4s", n);
            Bytes segment;
            if (!vtest::ReadFile(folder + name, &segment))
                break;
            files.push_back(segment);
        }
        ASSERT_GT(files.size(), 3u);
        outputs.push_back(files);
    }
    for (size_t i = 1; i < outputs.size(); ++i) {
        ASSERT_EQ(outputs[i].size(), outputs[0].size()) << i;
        for (size_t f = 0; f < outputs[0].size(); ++f)
            EXPECT_TRUE(outputs[i][f] == outputs[0][f]) << "schedule " << i << ", file " << f;
    }
}

// --segment 1 --hls-list-size 3 on 12 s in groups of one second: the playlist
// lists the last three segments with the media sequence moved on, and of the
// segments let go only the last one is still there (it left the list less
// than a target duration ago); ffmpeg reads the window.
TEST(HlsApiTest, TheLiveWindowKeepsTheListedSegmentsAndDeletesTheOthers)
{
    const HlsInput input = TransportStream(12, false);
    const std::string folder = vtest::ScratchDir("hls_e2e") + "/window";
    vtest::Run("rm -rf " + vtest::Quote(folder));
    std::string out;
    ASSERT_EQ(vtest::Run(kCli + " convert -q --segment 1 --hls-list-size 3 " + vtest::Quote(input.path) + " -o " +
                             vtest::Quote(folder + "/w.m3u8"),
                         &out),
              0)
        << out;
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(folder + "/w.m3u8", &bytes));
    const std::string text(bytes.begin(), bytes.end());
    const std::string expected =
        "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:10\n"
        "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"w-init.mp4\"\n"
        "#EXTINF:1.000,\nw-00010.m4s\n#EXTINF:1.000,\nw-00011.m4s\n#EXTINF:1.000,\nw-00012.m4s\n#EXT-X-ENDLIST\n";
    EXPECT_EQ(text, expected);
    std::string listing;
    vtest::Run("ls " + vtest::Quote(folder), &listing);
    EXPECT_EQ(listing, "w-00009.m4s\nw-00010.m4s\nw-00011.m4s\nw-00012.m4s\nw-init.mp4\nw.m3u8\n");
    const vtest::ProbeReport probe = vtest::ProbeOutput(folder + "/w.m3u8");
    ASSERT_NE(probe.Find("video"), nullptr) << probe.raw;
    EXPECT_EQ(probe.Find("video")->frames, 75);
    int status = -1;
    EXPECT_EQ(vtest::DecodeErrors(folder + "/w.m3u8", &status), "");
    EXPECT_EQ(status, 0);
}

// The settings through the C API: HLS takes them before its first input
// and refuses bad values; other containers do not know them.
TEST(HlsApiTest, VtSetOptionTakesTheSegmentLengthAndTheListSize)
{
    const std::string folder = vtest::ScratchDir("hls_e2e") + "/options";
    vtest::Run("rm -rf " + vtest::Quote(folder));
    VT_HANDLE mp4 = nullptr;
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, (folder + "/o.mp4").c_str(), 1, &mp4), VT_OK);
    // MP4 splits into numbered files by it; the list size is HLS's alone.
    EXPECT_EQ(VT_SetOption(mp4, "segment", "2"), VT_OK);
    EXPECT_EQ(VT_SetOption(mp4, "hls.listSize", "2"), VT_ERR_UNKNOWN_OPTION);
    VT_Close(mp4);
    VT_HANDLE handle = nullptr;
    const std::string playlist = folder + "/o.m3u8";
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_HLS_FILE, playlist.c_str(), 1, &handle), VT_OK);
    struct Case {
        const char* key;
        const char* value;
        int32_t code;
    } cases[] = {
        {"segment", "abc", VT_ERR_OPTION_VALUE},
        {"segment", "0.05", VT_ERR_OPTION_VALUE},  // shorter than 0.1 s
        {"hls.listSize", "-1", VT_ERR_OPTION_VALUE},
        {"hls.listsize", "2", VT_ERR_UNKNOWN_OPTION},
        {"hls.listSize", "0", VT_OK},  // every segment
        {"segment", "2", VT_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VT_SetOption(handle, c.key, c.value), c.code) << c.key << " " << c.value;
    Bytes input;
    ASSERT_TRUE(vtest::ReadFile(Sample().path, &input));
    ASSERT_EQ(VT_InputData(handle, input.data(), static_cast<uint32_t>(input.size())), VT_OK);
    EXPECT_EQ(VT_SetOption(handle, "segment", "3"), VT_ERR_OPTION_LATE);
    EXPECT_EQ(VT_EndInput(handle), VT_OK);
    VT_Close(handle);
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(playlist, &bytes));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("#EXT-X-TARGETDURATION:2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("#EXTINF:2.000,\no-00001.m4s\n#EXTINF:2.000,\no-00002.m4s\n#EXT-X-ENDLIST\n"),
              std::string::npos)
        << text;
}

}  // namespace
