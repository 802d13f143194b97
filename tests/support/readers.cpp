/*
 * Asks outside media tools about a file and turns their text into values that tests can compare.
 * Most questions go through AskReader, which can answer a repeated one from its cache; ShownPlaces
 * runs ffprobe directly. ProbeOutput and ProbePackets both read the single report fetched by
 * ProbeWhole, while ProbeVideoFrames asks for decoded frames separately. The times gathered from
 * ffprobe or GStreamer can then go to CompareTimelines, which returns an empty string when they
 * agree.
 */
#include "support/readers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "support/reader_cache.h"
#include "support/test_env.h"

namespace vtest {

namespace {

// Takes a JSON number or a number written as a string, since ffprobe writes many of its values in
// quotes. An absent or unreadable field gives -1, so callers take a negative result for a missing
// value.
double NumberField(const nlohmann::json& object, const char* key)
{
    if (!object.contains(key))
        return -1;
    const nlohmann::json& value = object[key];
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        // stod throws on text that does not start with a number, such as "N/A", and on one out of
        // range.
        try {
            return std::stod(value.get<std::string>());
        } catch (...) {
            return -1;
        }
    }
    return -1;
}

// A "num/den" field as a number; 0 when absent or 0/0.
double RationalField(const nlohmann::json& object, const char* key)
{
    const std::string text = object.value(key, std::string());
    const size_t slash = text.find('/');
    if (slash == std::string::npos)
        return 0;
    // The denominator is checked before the division; "30000/1001" gives about 29.97.
    const double den = std::atof(text.c_str() + slash + 1);
    return den != 0 ? std::atof(text.substr(0, slash).c_str()) / den : 0;
}

// ffprobe's JSON output of a command about path ({} in arguments), or a
// null value.
nlohmann::json ProbeJson(const std::string& arguments, const std::string& path)
{
    // Run adds 2>&1 to the whole command; ffprobe's own messages must stay
    // out of the JSON.
    const ReaderAnswer answer = AskReader("ffprobe", "{ ffprobe -v error " + arguments + " -of json 2>/dev/null; }", path);
    if (answer.status != 0)
        return {};
    // With exceptions turned off, bad JSON comes back as a discarded value. It is turned into null
    // so that the caller's is_object() test covers a failed run and a bad parse alike.
    nlohmann::json parsed = nlohmann::json::parse(answer.output, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// What ffprobe says of a file's streams, its format and every packet, in one
// run: the streams' and the packets' checks all read this.
struct WholeProbe {
    int status = -1;
    std::string output;
    std::string errors;     // ffprobe's messages
    nlohmann::json parsed;  // null unless it parsed
};

// The command must stay the same for all callers, because its text is part of the cache key: that
// is how one run serves both the stream and the packet checks. The messages go to {errors}, which
// keeps the JSON on standard output parseable.
WholeProbe ProbeWhole(const std::string& path)
{
    const ReaderAnswer answer = AskReader("ffprobe",
                                          "{ ffprobe -v error -count_frames -count_packets -show_streams -show_format "
                                          "-show_entries packet=stream_index,size,flags,pts_time,dts_time,duration_time "
                                          "-of json {} 2>{errors}; }",
                                          path);
    WholeProbe probe;
    probe.status = answer.status;
    probe.output = answer.output;
    probe.errors = answer.errors;
    if (answer.status == 0) {
        probe.parsed = nlohmann::json::parse(answer.output, nullptr, false);
        if (probe.parsed.is_discarded())
            probe.parsed = nlohmann::json();
    }
    return probe;
}

// End time of each stream's last packet, by stream index.
std::map<int, double> LastPacketEnds(const nlohmann::json& packets)
{
    std::map<int, double> ends;
    for (const nlohmann::json& packet : packets) {
        const int index = packet.value("stream_index", -1);
        // Some demuxers give only a decoding time stamp.
        double pts = NumberField(packet, "pts_time");
        if (pts < 0)
            pts = NumberField(packet, "dts_time");
        const double duration = NumberField(packet, "duration_time");
        if (pts < 0)
            continue;
        const double end = pts + (duration > 0 ? duration : 0);
        // Keeps the latest end rather than that of the packet listed last, because reordered
        // pictures can finish earlier. A packet at 0.08 s lasting 0.04 s ends at 0.12 s, and a
        // following one at 0.04 s does not lower that.
        if (ends.count(index) == 0 || ends[index] < end)
            ends[index] = end;
    }
    return ends;
}

// The report's streams and format, for failure messages (the packets would
// drown them).
std::string StreamsAndFormat(const nlohmann::json& parsed)
{
    // Works on a copy, as ProbeOutput still reads the packets afterwards.
    nlohmann::json shown = parsed;
    shown.erase("packets");
    return shown.dump(4);
}

}  // namespace

// The first stream of the type, or null when there is none. The pointer refers into streams, so it
// must not outlive the report or a change to that list.
const ProbedStream* ProbeReport::Find(const std::string& type) const
{
    for (const ProbedStream& s : streams) {
        if (s.type == type)
            return &s;
    }
    return nullptr;
}

ProbeReport ProbeOutput(const std::string& path)
{
    ProbeReport report;
    const WholeProbe probe = ProbeWhole(path);
    // Set before the checks, so that a report that fails them still carries the messages and the
    // full output for the test to show.
    report.raw = probe.errors + probe.output;
    const nlohmann::json& parsed = probe.parsed;
    // A message of ffprobe's about the file fails the report, as it did when
    // its messages came with the JSON.
    if (!probe.errors.empty() || !parsed.is_object() || !parsed.contains("streams"))
        return report;
    report.raw = StreamsAndFormat(parsed);
    const std::map<int, double> ends =
        parsed.contains("packets") ? LastPacketEnds(parsed["packets"]) : std::map<int, double>();
    for (const nlohmann::json& s : parsed["streams"]) {
        ProbedStream stream;
        stream.type = s.value("codec_type", "");
        stream.codec = s.value("codec_name", "");
        stream.profile = s.value("profile", "");
        stream.width = s.value("width", 0);
        stream.height = s.value("height", 0);
        // Fields read through NumberField are -1 when absent, as the sample rate is for video,
        // while width, height and channels fall back to 0.
        stream.sampleRate = static_cast<int>(NumberField(s, "sample_rate"));
        stream.channels = s.value("channels", 0);
        stream.frameRate = RationalField(s, "r_frame_rate");
        stream.frames = static_cast<int64_t>(NumberField(s, "nb_read_frames"));
        stream.packets = static_cast<int64_t>(NumberField(s, "nb_read_packets"));
        stream.duration = NumberField(s, "duration");
        const int index = s.value("index", -1);
        // A stream without a timed packet has no entry and keeps the default lastEnd.
        if (ends.count(index) != 0)
            stream.lastEnd = ends.at(index);
        report.streams.push_back(stream);
    }
    if (parsed.contains("format")) {
        report.formatName = parsed["format"].value("format_name", "");
        report.duration = NumberField(parsed["format"], "duration");
    }
    // Set last, so every early return leaves the report not ok.
    report.ok = true;
    return report;
}

// Packets of one stream in the order ffprobe lists them, with -1 for a missing size or time. The
// result is empty when the probe failed or no stream has the type; unlike ProbeOutput, this does
// not look at ffprobe's messages.
std::vector<ProbedPacket> ProbePackets(const std::string& path, const std::string& type)
{
    const nlohmann::json parsed = ProbeWhole(path).parsed;
    std::vector<ProbedPacket> packets;
    if (!parsed.is_object() || !parsed.contains("packets") || !parsed.contains("streams"))
        return packets;
    // The first stream of the type, as -select_streams picks it.
    int index = -1;
    for (const nlohmann::json& s : parsed["streams"]) {
        if (s.value("codec_type", "") == type) {
            index = s.value("index", -1);
            break;
        }
    }
    if (index < 0)
        return packets;
    for (const nlohmann::json& p : parsed["packets"]) {
        if (p.value("stream_index", -1) != index)
            continue;
        ProbedPacket packet;
        packet.size = static_cast<int64_t>(NumberField(p, "size"));
        // ffprobe marks a key packet with a K among its flag letters.
        packet.key = p.value("flags", std::string()).find('K') != std::string::npos;
        packet.pts = NumberField(p, "pts_time");
        packet.dts = NumberField(p, "dts_time");
        packets.push_back(packet);
    }
    return packets;
}

std::vector<ProbedFrame> ProbeVideoFrames(const std::string& path)
{
    // Selects the first video stream only. This makes ffprobe decode the pictures, so they arrive
    // in the order they are shown, not in packet order.
    const nlohmann::json parsed =
        ProbeJson("-select_streams v:0 -show_entries frame=key_frame,width,height,pict_type,best_effort_timestamp_time {}",
                  path);
    std::vector<ProbedFrame> frames;
    if (!parsed.is_object() || !parsed.contains("frames"))
        return frames;
    for (const nlohmann::json& f : parsed["frames"]) {
        ProbedFrame frame;
        frame.key = f.value("key_frame", 0) == 1;
        frame.width = f.value("width", 0);
        frame.height = f.value("height", 0);
        frame.pictType = f.value("pict_type", std::string());
        const std::string time = f.value("best_effort_timestamp_time", std::string());
        // stod would throw on an empty string; a frame without a time keeps the default of
        // ProbedFrame.
        if (!time.empty())
            frame.time = std::stod(time);
        frames.push_back(frame);
    }
    return frames;
}

std::string DecodeErrors(const std::string& path, int* status)
{
    // Decodes the whole file and throws the result away. With -xerror ffmpeg stops at an error and
    // exits with a failure status, and -v error limits the text to errors, which is what is
    // returned. status may be null.
    const ReaderAnswer answer = AskReader("ffmpeg", "ffmpeg -nostdin -v error -xerror -i {} -f null - 2>&1", path);
    if (status)
        *status = answer.status;
    return answer.output;
}

int FlvmetaCheck(const std::string& path, std::string* report)
{
    const ReaderAnswer answer = AskReader("flvmeta", "flvmeta --check {} 2>&1", path);
    // Adds to the caller's text instead of replacing it, so several checks can share one report.
    if (report)
        *report += answer.output;
    return answer.status;
}

Discovery GstDiscover(const std::string& path)
{
    Discovery d;
    const ReaderAnswer answer = AskReader("gst-discoverer-1.0", "gst-discoverer-1.0 {} 2>&1", path);
    d.report = answer.output;
    // The exit status alone does not decide: the closing line must be there and no error may be
    // reported. "rror" matches both "Error" and "error".
    d.ok = answer.status == 0 && d.report.find("Done discovering") != std::string::npos &&
           d.report.find("rror") == std::string::npos;
    d.video = d.report.find("video #") != std::string::npos;
    d.audio = d.report.find("audio #") != std::string::npos;
    return d;
}

std::vector<double> GstVideoTimes(const std::string& path, std::string* log)
{
    std::vector<double> times;
    // fakesink composes a message for each buffer only with silent=false, and -v makes gst-launch
    // print it; the times are read from those lines.
    const ReaderAnswer answer = AskReader(
        "gst-launch-1.0", "gst-launch-1.0 -v filesrc location={} ! decodebin ! video/x-raw ! fakesink silent=false 2>&1",
        path);
    const std::string& out = answer.output;
    // log must not be null: it receives the tool's output when the run fails or when no time could
    // be read.
    if (answer.status != 0) {
        *log += out;
        return times;
    }
    // fakesink tells of every buffer: "... chain ... pts: 0:00:01.240000000, ..."
    size_t at = 0;
    while ((at = out.find("last-message = chain", at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // Moves on to the line's end, or to the end of the text for a last line without a newline,
        // so each message is read once and the loop ends.
        at = end == std::string::npos ? out.size() : end;
        const size_t pts = line.find(" pts: ");
        int hours = 0;
        int minutes = 0;
        double seconds = 0;
        // All three parts must be read, so a buffer without a time stamp adds nothing.
        // "0:01:05.500000000" gives 65.5.
        if (pts != std::string::npos && std::sscanf(line.c_str() + pts + 6, "%d:%d:%lf", &hours, &minutes, &seconds) == 3)
            times.push_back(hours * 3600.0 + minutes * 60.0 + seconds);
    }
    if (times.empty())
        *log += out;
    return times;
}

std::vector<double> FrameTimes(const std::vector<ProbedFrame>& frames)
{
    std::vector<double> times;
    for (const ProbedFrame& f : frames)
        times.push_back(f.time);
    return times;
}

// ffmpeg's ASF reader takes the presentation times of the payloads for
// decoding times; with reordered pictures its own timing of the decoded
// frames then complains of them, one line a picture shown out of order.
std::string WithoutAsfReorderNotes(const std::string& errors)
{
    std::string kept;
    size_t from = 0;
    while (from < errors.size()) {
        size_t end = errors.find('\n', from);
        // The newline belongs to its line, so the kept lines are joined again exactly as they
        // were.
        end = end == std::string::npos ? errors.size() : end + 1;
        const std::string line = errors.substr(from, end - from);
        // ffmpeg folds repeats of a message into a "Last message repeated" line, which has to go
        // along with the note it counts. If it counted some other message, that message itself is
        // still kept.
        if (line.find("non monotonically increasing dts to muxer") == std::string::npos &&
            line.find("Last message repeated") == std::string::npos)
            kept += line;
        from = end;
    }
    return kept;
}

std::string CompareTimelines(const std::vector<double>& source, const std::vector<double>& output, double tolerance)
{
    // Equal sizes are settled first, because the loop uses one index for both lists. Two empty
    // lists agree.
    if (source.size() != output.size())
        return std::to_string(source.size()) + " pictures in the source, " + std::to_string(output.size()) +
               " in the output";
    for (size_t i = 0; i < source.size(); ++i) {
        // Times are compared relative to each list's first picture, so a constant shift is
        // accepted: 0.08 and 0.12 match 0 and 0.04. A negative time fails even when the offsets
        // agree.
        const double want = source[i] - source[0];
        const double got = output[i] - output[0];
        if (source[i] < 0 || output[i] < 0 || std::fabs(got - want) > tolerance)
            return "picture " + std::to_string(i) + " at " + std::to_string(got) + " s instead of " +
                   std::to_string(want) + " s";
    }
    return "";
}

// For each picture in decoding order, its place in the order shown. ffprobe lists frames as shown,
// and sorting their byte positions recovers the decoding order, provided that pictures are stored
// in that order and each has a position of its own.
std::vector<int> ShownPlaces(const std::string& path)
{
    std::string out;
    Run("ffprobe -v quiet -select_streams v -show_entries frame=pkt_pos -of csv=p=0 " + Quote(path), &out);
    std::vector<int64_t> positions;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Skips lines without a position, such as "N/A", on which stoll would throw.
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            positions.push_back(std::stoll(line));
    }
    std::vector<int64_t> decoding = positions;
    std::sort(decoding.begin(), decoding.end());
    std::vector<int> places(positions.size());
    for (size_t shown = 0; shown < positions.size(); ++shown) {
        const size_t decoded = static_cast<size_t>(
            std::lower_bound(decoding.begin(), decoding.end(), positions[shown]) - decoding.begin());
        // Pictures shown from positions 100, 900 and 500 sort to 100, 500, 900, which gives places
        // 0, 2, 1: the second one decoded is shown last.
        places[decoded] = static_cast<int>(shown);
    }
    return places;
}

}  // namespace vtest
