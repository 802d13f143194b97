/*
 * Turns the library's statistics into the text a user reads at the end of a conversion: one
 * summary line and one JSON object. Both walk the same streams, up to the same limit, and take
 * drop reasons from one table, so the two reports agree on what was counted. Nothing is kept
 * between calls; each result depends only on its arguments. The check for unwritten video serves
 * the choice of exit code, not the reports.
 */
#include "conversion_report.h"

#include <cstdio>

#include "parse/core/input_formats.h"
#include "platform/platform.h"

namespace {

using Json = nlohmann::ordered_json;

// Ties one drop counter to its two spellings; index is a position in the dropped array of a stream
// as well as in that of the whole conversion.
struct DropName {
    int index;
    const char* key;   // in --json
    const char* words; // in the summary
};

// The order of the rows is the order in the summary and in the JSON. A counter without a row here
// shows up in neither.
const DropName kDropNames[] = {
    {VT_DROP_FAILED_CHECKS, "failedChecks", "for failed checks"},
    {VT_DROP_BEFORE_KEY_FRAME, "beforeKeyFrame", "before the first key frame"},
    {VT_DROP_NOT_CARRIED, "notCarried", "not carried"},
    {VT_DROP_RECORDER_LOST, "recorderLost", "lost by the recorder"},
};

// Any kind other than 1 reads as audio.
const char* KindName(uint32_t kind)
{
    return kind == 1 ? "video" : "audio";
}

// A video stream "H.264" with 250 frames, 248 of them written, gives "H.264 video 250 frames, 248
// written". When a reason is set, it takes the place of the written count.
std::string StreamWords(const VT_StreamStats& s)
{
    // "MPEG-2 video" and "MPEG audio" name their kind already.
    const std::string codec = s.codec;
    const std::string kind = KindName(s.kind);
    // The size test comes first so that the subtraction cannot wrap below zero. For "MPEG audio",
    // 10 characters less the 5 of "audio" compares from position 5, which matches, so the kind is
    // not added again.
    const bool named = codec.size() > kind.size() && codec.compare(codec.size() - kind.size(), kind.size(), kind) == 0;
    std::string words = codec + (named ? "" : " " + kind) + " " + std::to_string(s.frames) + " frames, ";
    if (s.reason)
        return words + "not written (" + s.reason + ")";
    return words + std::to_string(s.written) + " written";
}

// Counters at zero are left out: 3 failed checks and 2 frames not carried give "dropped: 3 for
// failed checks, 2 not carried".
std::string DroppedWords(const uint32_t* dropped)
{
    std::string words;
    for (const DropName& d : kDropNames) {
        if (dropped[d.index] == 0)
            continue;
        words += (words.empty() ? "dropped: " : ", ") + std::to_string(dropped[d.index]) + " " + d.words;
    }
    return words.empty() ? "nothing dropped" : words;
}

// "2024-03-01T07:00:00Z", with milliseconds where the date has them; empty for 0.
std::string IsoTime(int64_t utcMs)
{
    vt::CalendarTime t;
    const int64_t seconds = utcMs / 1000;
    const int millisecond = static_cast<int>(utcMs % 1000);
    // Zero and negative dates stop here, so the remainder used below is from 0 to 999.
    // 1709276400500 splits into 1709276400 s and 500 ms and prints as "2024-03-01T07:00:00.500Z".
    if (utcMs <= 0 || !vt::ToUtcTime(seconds, &t))
        return "";
    char text[40];
    if (millisecond != 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, millisecond);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    return text;
}

// JSON readers get null for a missing date, not an empty string.
Json IsoTimeOrNull(int64_t utcMs)
{
    const std::string text = IsoTime(utcMs);
    return text.empty() ? Json(nullptr) : Json(text);
}

// Every loop over the streams is bounded by this, so a streamCount above VT_MAX_STREAMS cannot
// lead past that many entries.
uint32_t StreamCount(const VT_StatsEx& stats)
{
    const uint32_t capacity = VT_MAX_STREAMS;
    return stats.streamCount < capacity ? stats.streamCount : capacity;
}

}  // namespace

std::string InputFormatName(const VT_StatsEx& stats)
{
    if (!stats.stats.recognised)
        return "";
    // A recognised input whose stream type has no entry still gets a name, so an empty result
    // means only that the format was not recognised.
    const InputFormat* format = FormatOfStreamType(stats.stats.streamType);
    return format ? format->name : "MP4 or ASF file";
}

const VT_StreamStats* UnwrittenVideo(const VT_StatsEx& stats)
{
    const VT_StreamStats* unwritten = nullptr;
    for (uint32_t i = 0; i < StreamCount(stats); ++i) {
        const VT_StreamStats& s = stats.streams[i];
        if (s.kind != 1)
            continue;
        // One video stream with a written frame is enough, even after an unwritten one was noted,
        // so the loop cannot stop at the first unwritten stream.
        if (s.written > 0)
            return nullptr;
        if (!unwritten)
            unwritten = &s;
    }
    return unwritten;
}

std::string SummaryLine(const VT_StatsEx& stats, double elapsedSeconds)
{
    const std::string name = InputFormatName(stats);
    std::string line = name.empty() ? "format not recognised" : name;
    // The first item follows the format name after a colon, later ones after a semicolon; without
    // streams the data frames take the colon.
    const char* separator = ": ";
    for (uint32_t i = 0; i < StreamCount(stats); ++i) {
        line += separator + StreamWords(stats.streams[i]);
        separator = "; ";
    }
    if (stats.stats.dataFrames > 0)
        line += separator + std::to_string(stats.stats.dataFrames) + " data frames";
    // The tail is formatted here but joined last, behind the drops and the recording dates.
    char tail[160];
    // A split output names how many files it made.
    char files[32] = "";
    if (stats.outputFiles > 0)
        std::snprintf(files, sizeof files, " in %u file%s", static_cast<unsigned>(stats.outputFiles),
                      stats.outputFiles == 1 ? "" : "s");
    std::snprintf(tail, sizeof tail, "%llu bytes out%s, %.1f s of media; %.2f s",
                  static_cast<unsigned long long>(stats.stats.outputBytes), files,
                  stats.stats.outputMilliseconds / 1000.0, elapsedSeconds);
    line += "; " + DroppedWords(stats.dropped);
    // The recorder's own dates, where its frames carry them.
    const std::string start = IsoTime(stats.recordingStartMs);
    if (!start.empty())
        line += "; recorded " + start + " to " + IsoTime(stats.recordingEndMs);
    return line + "; " + tail;
}

// The keys appear in the order they are set, since Json is the ordered variant; the caller adds
// "input" after them.
Json ReportJson(const VT_StatsEx& stats, const std::vector<std::string>& outputs, int exitCode)
{
    Json report;
    const std::string name = InputFormatName(stats);
    report["format"] = name.empty() ? Json(nullptr) : Json(name);
    report["streamType"] = stats.stats.streamType;
    Json streams = Json::array();
    for (uint32_t i = 0; i < StreamCount(stats); ++i) {
        const VT_StreamStats& s = stats.streams[i];
        Json dropped;
        // Unlike in the summary, counters at zero are kept, so each stream object has the same
        // keys.
        for (const DropName& d : kDropNames)
            dropped[d.key] = s.dropped[d.index];
        streams.push_back({{"kind", KindName(s.kind)},
                           {"codec", s.codec},
                           {"frames", s.frames},
                           {"written", s.written},
                           {"dropped", dropped},
                           {"reason", s.reason ? Json(s.reason) : Json(nullptr)}});
    }
    report["streams"] = streams;
    Json dropped;
    for (const DropName& d : kDropNames)
        dropped[d.key] = stats.dropped[d.index];
    report["dropped"] = dropped;
    report["outputs"] = outputs;
    report["bytesOut"] = stats.stats.outputBytes;
    report["mediaSeconds"] = stats.stats.outputMilliseconds / 1000.0;
    report["recordingStart"] = IsoTimeOrNull(stats.recordingStartMs);
    report["recordingEnd"] = IsoTimeOrNull(stats.recordingEndMs);
    report["exitCode"] = exitCode;
    return report;
}
