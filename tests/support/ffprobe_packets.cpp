/*
 * Runs ffprobe up to twice on a file and turns its JSON into plain structs. The first run lists
 * streams and packets, and the first video and first audio stream found there decide which packets
 * are kept. The second run decodes the video for frame sizes and key flags, and is skipped without
 * a video stream. ok depends on the first run alone, so a failed second run shows only as an empty
 * frames list.
 */
#include "support/ffprobe_packets.h"

#include <nlohmann/json.hpp>

#include "support/test_env.h"

namespace vtest {

namespace {

int64_t IntegerField(const nlohmann::json& o, const char* key)
{
    if (!o.contains(key))
        return -1;
    const nlohmann::json& v = o[key];
    if (v.is_number_integer())
        return v.get<int64_t>();
    // ffprobe writes some integers as JSON strings, sample_rate among them. Text that does not
    // start with a number makes stoll throw and counts as absent.
    if (v.is_string()) {
        try {
            return std::stoll(v.get<std::string>());
        } catch (...) {
            return -1;
        }
    }
    return -1;
}

double Ratio(const std::string& text)
{
    const size_t slash = text.find('/');
    try {
        if (slash == std::string::npos)
            return std::stod(text);
        // "30000/1001" gives about 29.97, while "0/0" gives 0 instead of a division by zero.
        const double d = std::stod(text.substr(slash + 1));
        return d != 0 ? std::stod(text.substr(0, slash)) / d : 0;
    } catch (...) {
        return 0;
    }
}

bool Json(const std::string& command, std::string* raw, nlohmann::json* out)
{
    if (Run(command, raw) != 0)
        return false;
    *out = nlohmann::json::parse(*raw, nullptr, false);
    // With exceptions turned off, malformed text parses to a discarded value, which is not an
    // object.
    return out->is_object();
}

}  // namespace

ProbedMedia ProbeMedia(const std::string& path)
{
    ProbedMedia m;
    nlohmann::json streams;
    if (!Json("{ ffprobe -v error -show_streams -show_packets -of json " + Quote(path) + " 2>/dev/null; }", &m.raw,
              &streams) ||
        !streams.contains("streams"))
        return m;
    int videoIndex = -1;
    int audioIndex = -1;
    for (const nlohmann::json& s : streams["streams"]) {
        const std::string type = s.value("codec_type", "");
        if (type == "video" && videoIndex < 0) {
            videoIndex = s.value("index", -1);
            m.frameRate = Ratio(s.value("avg_frame_rate", "0"));
        } else if (type == "audio" && audioIndex < 0) {
            audioIndex = s.value("index", -1);
            m.sampleRate = static_cast<int>(IntegerField(s, "sample_rate"));
            m.channels = s.value("channels", 0);
            m.audioCodec = s.value("codec_name", "");
        }
    }
    if (streams.contains("packets")) {
        for (const nlohmann::json& p : streams["packets"]) {
            ProbedPacket packet;
            packet.pts = IntegerField(p, "pts");
            packet.dts = IntegerField(p, "dts");
            packet.size = IntegerField(p, "size");
            packet.key = p.value("flags", "").find('K') != std::string::npos;
            const int index = p.value("stream_index", -1);
            if (index == videoIndex)
                m.video.push_back(packet);
            else if (index == audioIndex)
                m.audio.push_back(packet);
        }
    }
    nlohmann::json frames;
    // A separate buffer, so that m.raw keeps the stream and packet listing.
    std::string raw;
    if (videoIndex >= 0 &&
        Json("{ ffprobe -v error -select_streams v:0 -show_entries frame=width,height,key_frame -of json " +
                 Quote(path) + " 2>/dev/null; }",
             &raw, &frames) &&
        frames.contains("frames")) {
        for (const nlohmann::json& f : frames["frames"])
            m.frames.push_back({f.value("width", 0), f.value("height", 0), f.value("key_frame", 0) == 1});
    }
    m.ok = true;
    return m;
}

}  // namespace vtest
