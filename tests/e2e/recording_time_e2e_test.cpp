// The recording's own date in the outputs: the first written frame's date,
// read in the recorder's zone, becomes the creation time of every container
// and the recordingStart of the summary; inputs without dates keep the time
// of the conversion.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

#include "support/media.h"
#include "support/mp4_boxes.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/recordings.h"
#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

std::string Dir()
{
    static const std::string dir = vtest::ScratchDir("recording_time/" + std::to_string(getpid()));
    return dir;
}

struct LocalDate {
    int year, month, day, hour, minute, second;
};

// Two seconds of H.264 at 25 fps with A-law audio, the recorder's dates
// counting from start (which must leave the minute's seconds room for them).
std::string DatedRecording(const LocalDate& start)
{
    const std::string path = Dir() + "/" + std::to_string(start.year) + "-" + std::to_string(start.month) + "-" +
                             std::to_string(start.day) + "-" + std::to_string(start.hour) + std::to_string(start.minute) +
                             ".qrav";
    vtest::H264Options o;
    o.width = 320;
    o.height = 240;
    o.frames = 50;
    o.gop = 25;
    vtest::AudioCut cut;
    cut.bitsPerSample = 8;
    cut.bytesPerFrame = 320;
    const std::vector<vtest::MediaFrame> media = vtest::InterleaveMedia(
        vtest::SplitAccessUnits(vtest::MakeH264(o)), false, 25, vtest::MakeAudio("alaw", 8000, 1, 2.0), cut);
    Bytes stream;
    for (const vtest::MediaFrame& m : media) {
        vtest::QravFrame f;
        f.sequence = m.index;
        f.payload = m.payload;
        if (!m.video) {
            f.kind = vtest::kQravAudio;
            vtest::Append(&f.records, vtest::QravAudioFormat(1, vtest::kQravAudioAlaw, vtest::QravSampleRateIndex(8000)));
        } else if (m.key) {
            vtest::Append(&f.records, vtest::QravSize82(0, 320, 240));
            vtest::Append(&f.records, vtest::QravVideoFormat(vtest::kQravVideoH264, 25));
        } else {
            f.kind = vtest::kQravPredicted;
        }
        vtest::Append(&f.records, vtest::QravPayloadCheck(vtest::kQravCheckCrc, f.payload));
        f.timeStamp = static_cast<uint16_t>(m.ms);
        f.packedTime = vtest::QravPackedTime(start.year, start.month, start.day, start.hour, start.minute,
                                             start.second + static_cast<int>(m.ms / 1000));
        vtest::Append(&stream, vtest::BuildQravFrame(f));
    }
    return media.empty() || !vtest::WriteFile(path, stream) ? "" : path;
}

// One second of H.264 in a transport stream from ffmpeg: no dates.
const std::string& UndatedTs()
{
    static const std::string path = [] {
        const std::string p = Dir() + "/undated.ts";
        const int rc = vtest::Run("ffmpeg -v error -y -f lavfi -i testsrc=d=1:s=320x240:r=25 -c:v libx264 "
                                  "-pix_fmt yuv420p -g 25 -f mpegts " +
                                  Quote(p));
        return rc == 0 ? p : std::string();
    }();
    return path;
}

struct Converted {
    int code = -1;
    std::string messages;
    nlohmann::json json;
};

Converted Convert(const std::string& args)
{
    Converted c;
    const std::string errPath = Dir() + "/stderr.txt";
    std::string out;
    c.code = vtest::Run("{ " + Quote(VT_CLI_PATH) + " convert -y --json " + args + " 2>" + Quote(errPath) + "; }",
                        &out);
    Bytes err;
    vtest::ReadFile(errPath, &err);
    c.messages.assign(err.begin(), err.end());
    c.json = nlohmann::json::parse(out, nullptr, false);
    return c;
}

// ffprobe's tags of the format and of every stream, as JSON.
nlohmann::json ProbeTags(const std::string& path)
{
    std::string out;
    vtest::Run("ffprobe -v error -show_entries format_tags:stream_tags -of json " + Quote(path) + " 2>/dev/null",
               &out);
    return nlohmann::json::parse(out, nullptr, false);
}

int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t ReadBe(const Bytes& b, uint64_t at, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes && at + i < b.size(); ++i)
        v = v << 8 | b[at + i];
    return v;
}

// Creation and modification time of every mvhd, tkhd and mdhd, in seconds
// since 1970; both must agree in each box.
std::vector<int64_t> Mp4Dates(const Bytes& mp4)
{
    std::vector<int64_t> dates;
    for (const vtest::Mp4Box& box : vtest::ParseMp4Boxes(mp4)) {
        if (box.type != "mvhd" && box.type != "tkhd" && box.type != "mdhd")
            continue;
        const int width = mp4[box.offset + 8] == 1 ? 8 : 4;
        const uint64_t created = ReadBe(mp4, box.offset + 12, width);
        const uint64_t modified = ReadBe(mp4, box.offset + 12 + width, width);
        EXPECT_EQ(created, modified) << box.path;
        dates.push_back(static_cast<int64_t>(created) - 2082844800);
    }
    return dates;
}

// The ASF File Properties Object's creation date: 100 ns since 1601, at byte
// 48 of the object (after its head, file identifier and file size).
uint64_t AsfCreationDate(const Bytes& asf)
{
    const uint8_t guid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    for (size_t at = 0; at + 56 <= asf.size() && at < 1024; ++at) {
        if (std::equal(guid, guid + 16, asf.begin() + static_cast<long>(at))) {
            uint64_t v = 0;
            for (int i = 7; i >= 0; --i)
                v = v << 8 | asf[at + 48 + i];
            return v;
        }
    }
    return 0;
}

int64_t FromFiletime(uint64_t filetime)
{
    return static_cast<int64_t>(filetime / 10000000) - 11644473600LL;
}

struct FormCase {
    const char* name;
    const char* args;
    const char* extension;
    const char* container;  // mp4, flv or asf
    bool stream;
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

// The container's creation time: expected (seconds since 1970) for a dated
// recording, about now for one without dates (1 in the ASF broadcast form).
void ExpectCreationTime(const FormCase& form, const std::string& path, int64_t expected, bool dated)
{
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(path, &bytes));
    const std::string container = form.container;
    if (container == "mp4") {
        const std::vector<int64_t> dates = Mp4Dates(bytes);
        // mvhd, and tkhd and mdhd of both tracks.
        ASSERT_EQ(dates.size(), 5u);
        for (int64_t d : dates) {
            if (dated)
                EXPECT_EQ(d, expected);
            else
                EXPECT_NEAR(static_cast<double>(d), static_cast<double>(Now()), 120.0);
        }
        return;
    }
    if (container == "flv") {
        const nlohmann::json tags = ProbeTags(path);
        std::string report;
        EXPECT_EQ(vtest::FlvmetaCheck(path, &report), 0) << report;
        std::string dump;
        vtest::Run("flvmeta " + Quote(path), &dump);
        if (!dated) {
            EXPECT_FALSE(tags["format"].contains("tags") && tags["format"]["tags"].contains("creationdate")) << tags;
            EXPECT_EQ(dump.find("creationdate"), std::string::npos);
            return;
        }
        char iso[32];
        std::tm t{};
        const std::time_t seconds = static_cast<std::time_t>(expected);
        gmtime_r(&seconds, &t);
        std::strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%SZ", &t);
        EXPECT_EQ(tags["format"]["tags"]["creationdate"], iso) << tags;
        EXPECT_NE(dump.find(std::string("<string>") + iso + "</string>"), std::string::npos) << dump;
        return;
    }
    const uint64_t filetime = AsfCreationDate(bytes);
    if (dated)
        EXPECT_EQ(FromFiletime(filetime), expected);
    else if (form.stream)
        EXPECT_EQ(filetime, 1u) << "a broadcast without dates has no creation time";
    else
        EXPECT_NEAR(static_cast<double>(FromFiletime(filetime)), static_cast<double>(Now()), 120.0);
}

class RecordingTimeForms : public ::testing::TestWithParam<FormCase> {};

// Dated in Berlin, where 08:00 on 1 March is 07:00 UTC; the undated
// transport stream keeps the time of the conversion.
TEST_P(RecordingTimeForms, TheFirstFramesDateIsTheCreationTime)
{
    const FormCase& form = GetParam();
    const std::string dated = DatedRecording({2024, 3, 1, 8, 0, 0});
    ASSERT_FALSE(dated.empty());
    ASSERT_FALSE(UndatedTs().empty());
    const std::string out = Dir() + "/" + form.name + "." + form.extension;
    Converted c = Convert(std::string(form.args) + " --tz Europe/Berlin " + Quote(dated) + " -o " + Quote(out));
    ASSERT_EQ(c.code, 0) << c.messages;
    EXPECT_EQ(c.json["recordingStart"], "2024-03-01T07:00:00Z");
    EXPECT_EQ(c.json["recordingEnd"], "2024-03-01T07:00:01Z");
    EXPECT_NE(c.messages.find("recorded 2024-03-01T07:00:00Z to 2024-03-01T07:00:01Z"), std::string::npos)
        << c.messages;
    ExpectCreationTime(form, out, 1709276400, true);
    if (std::string(form.container) == "mp4") {
        const nlohmann::json tags = ProbeTags(out);
        EXPECT_EQ(tags["format"]["tags"]["creation_time"], "2024-03-01T07:00:00.000000Z") << tags;
        for (const nlohmann::json& stream : tags["streams"])
            EXPECT_EQ(stream["tags"]["creation_time"], "2024-03-01T07:00:00.000000Z") << tags;
    }

    c = Convert(std::string(form.args) + " " + Quote(UndatedTs()) + " -o " + Quote(out));
    ASSERT_EQ(c.code, 0) << c.messages;
    EXPECT_TRUE(c.json["recordingStart"].is_null()) << c.json;
    EXPECT_TRUE(c.json["recordingEnd"].is_null()) << c.json;
    EXPECT_EQ(c.messages.find("recorded"), std::string::npos) << c.messages;
    if (std::string(form.container) == "mp4") {
        // The transport stream has video only.
        const std::vector<int64_t> dates = Mp4Dates([&] {
            Bytes b;
            vtest::ReadFile(out, &b);
            return b;
        }());
        ASSERT_EQ(dates.size(), 3u);
        for (int64_t d : dates)
            EXPECT_NEAR(static_cast<double>(d), static_cast<double>(Now()), 120.0);
    } else {
        ExpectCreationTime(form, out, 0, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordingTimeForms,
                         ::testing::Values(FormCase{"mp4", "--to mp4", "mp4", "mp4", false},
                                           FormCase{"fmp4", "--to fmp4", "mp4", "mp4", false},
                                           FormCase{"fmp4_stream", "--to fmp4 --stream", "mp4", "mp4", true},
                                           FormCase{"flv", "--to flv", "flv", "flv", false},
                                           FormCase{"flv_stream", "--to flv --stream", "flv", "flv", true},
                                           FormCase{"asf", "--to asf", "asf", "asf", false},
                                           FormCase{"asf_stream", "--to asf --stream", "asf", "asf", true}),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

struct ZoneCase {
    const char* what;
    LocalDate local;
    const char* tz;
    const char* utc;  // recordingStart, and the MP4's creation time to the second
};

// The recorder's local dates in the zone the option names.
TEST(RecordingTimeZones, TheTzOptionReadsTheRecordersDates)
{
    const ZoneCase kCases[] = {
        {"winter in New York", {2024, 3, 1, 8, 0, 0}, "America/New_York", "2024-03-01T13:00:00Z"},
        {"summer in Berlin", {2024, 7, 1, 8, 0, 0}, "Europe/Berlin", "2024-07-01T06:00:00Z"},
        // The clocks went back from 03:00 to 02:00: the first 02:30, in summer time.
        {"doubled hour", {2024, 10, 27, 2, 30, 0}, "Europe/Berlin", "2024-10-27T00:30:00Z"},
        // The clocks went forward from 02:00 to 03:00: 02:30 is read in winter time.
        {"skipped hour", {2024, 3, 31, 2, 30, 0}, "Europe/Berlin", "2024-03-31T01:30:00Z"},
        {"UTC", {2024, 7, 1, 8, 0, 0}, "UTC", "2024-07-01T08:00:00Z"},
    };
    for (const ZoneCase& z : kCases) {
        const std::string input = DatedRecording(z.local);
        ASSERT_FALSE(input.empty());
        const std::string out = Dir() + "/zone.mp4";
        Converted c = Convert("--tz " + std::string(z.tz) + " " + Quote(input) + " -o " + Quote(out));
        ASSERT_EQ(c.code, 0) << z.what << ": " << c.messages;
        EXPECT_EQ(c.json["recordingStart"], z.utc) << z.what;
        const nlohmann::json tags = ProbeTags(out);
        EXPECT_EQ(tags["format"]["tags"]["creation_time"], std::string(z.utc).substr(0, 19) + ".000000Z") << z.what;
    }
}

TEST(RecordingTimeZones, AnUnknownZoneIsAUsageError)
{
    const std::string input = DatedRecording({2024, 3, 1, 8, 0, 0});
    ASSERT_FALSE(input.empty());
    const std::string out = Dir() + "/unknown-zone.mp4";
    std::remove(out.c_str());
    for (const char* zone : {"Mars/Olympus_Mons", "../../etc/passwd", "Europe"}) {
        Converted c = Convert("--tz " + Quote(zone) + " " + Quote(input) + " -o " + Quote(out));
        EXPECT_EQ(c.code, 2) << zone;
        EXPECT_NE(c.messages.find("--tz"), std::string::npos) << c.messages;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output for " << zone;
    }
}

// Run with the tests' TZ=UTC and once more under Europe/Berlin (see
// tests/CMakeLists.txt): without the option the machine's zone reads the
// doubled hour, as its first occurrence there.
TEST(RecordingTimeMachineZone, TheMachinesZoneReadsTheDoubledHour)
{
    struct Expected {
        const char* tz;
        const char* utc;
    };
    const Expected kByZone[] = {{"UTC", "2024-10-27T02:30:00Z"}, {"Europe/Berlin", "2024-10-27T00:30:00Z"}};
    const char* tz = std::getenv("TZ");
    ASSERT_NE(tz, nullptr);
    const Expected* expected = nullptr;
    for (const Expected& e : kByZone) {
        if (std::string(e.tz) == tz)
            expected = &e;
    }
    ASSERT_NE(expected, nullptr) << "no expectation for TZ=" << tz;
    const std::string input = DatedRecording({2024, 10, 27, 2, 30, 0});
    ASSERT_FALSE(input.empty());
    const std::string out = Dir() + "/machine-zone.flv";
    Converted c = Convert(Quote(input) + " -o " + Quote(out));
    ASSERT_EQ(c.code, 0) << c.messages;
    EXPECT_EQ(c.json["recordingStart"], expected->utc);
    EXPECT_EQ(ProbeTags(out)["format"]["tags"]["creationdate"], expected->utc);
}

// Hosts get the zone and the recording's times through the API: the option
// before the input, the times in VT_StatsEx, and a host built against the
// structure before them still gets its shorter prefix.
TEST(RecordingTimeApi, TheZoneOptionAndTheTimesInTheStatistics)
{
    const std::string input = DatedRecording({2024, 3, 1, 8, 0, 0});
    Bytes bytes;
    ASSERT_TRUE(vtest::ReadFile(input, &bytes));
    VT_HANDLE h = nullptr;
    ASSERT_EQ(VT_OpenFile(VT_CONTAINER_MP4_FILE, (Dir() + "/api.mp4").c_str(), 1, &h), VT_OK);
    EXPECT_EQ(VT_SetOption(h, "tz", "Nowhere/Atlantis"), VT_ERR_OPTION_VALUE);
    EXPECT_EQ(VT_SetOption(h, "tz", ""), VT_ERR_OPTION_VALUE);
    EXPECT_EQ(VT_SetOption(h, "tz", "Asia/Kolkata"), VT_OK);
    EXPECT_EQ(VT_InputData(h, bytes.data(), static_cast<uint32_t>(bytes.size())), VT_OK);
    EXPECT_EQ(VT_SetOption(h, "tz", "UTC"), VT_ERR_OPTION_LATE);
    EXPECT_EQ(VT_EndInput(h), VT_OK);
    VT_StatsEx full{};
    full.size = sizeof full;
    ASSERT_EQ(VT_GetStatsEx(h, &full), VT_OK);
    // 08:00 in Kolkata is 02:30 UTC.
    EXPECT_EQ(full.recordingStartMs, 1709260200000LL);
    EXPECT_EQ(full.recordingEndMs, 1709260201000LL);
    VT_StatsEx older{};
    older.size = offsetof(VT_StatsEx, recordingStartMs);
    older.recordingStartMs = -5;
    ASSERT_EQ(VT_GetStatsEx(h, &older), VT_OK);
    EXPECT_EQ(older.recordingStartMs, -5) << "written past the host's structure";
    EXPECT_EQ(older.streamCount, full.streamCount);
    EXPECT_EQ(VT_Close(h), VT_OK);
}

}  // namespace
