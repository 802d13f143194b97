/*
 * Makes the event recording from ffmpeg's synthetic sources and finds its events again in
 * converted files. EventTimes is the one list behind both sides: it shapes the flash and beep
 * filters, and EventsShown turns it into the expected times for CompareOnsets. FlashOnsets reads
 * the brightness ffmpeg prints, while BeepOnsets goes through a raw PCM file that ReadPcm loads
 * and deletes. Both recordings are built on first use and kept for the process.
 */
#include "support/event_recording.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/recordings.h"

namespace vtest {

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kSampleRate = 8000;
constexpr double kEventLength = 0.2;

// Sums one between() term per event, so the result is 1 inside an event and 0 outside as long as
// events do not overlap. With a lead of 0.001 the first term is between(t,2.999,3.2).
std::string EventWindows(double lead)
{
    std::ostringstream s;
    const char* plus = "";
    for (double t : EventTimes()) {
        s << plus << "between(t," << t - lead << "," << t + kEventLength << ")";
        plus = "+";
    }
    return s.str();
}

// Black pictures, white during the events. The window opens a millisecond
// early so that rounding of the frame times cannot skip the frame at an event.
std::string FlashSource()
{
    std::ostringstream s;
    s << "-f lavfi -i \"color=c=black:s=" << kWidth << "x" << kHeight << ":r=" << kEventFrameRate
      << ":d=" << kEventSeconds << ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='" << EventWindows(0.001)
      << "'\"";
    return s.str();
}

std::string BeepSource(int sampleRate)
{
    std::ostringstream s;
    // At each event time the cosine has run whole cycles (17.25 s is 17250 of them), so a beep
    // starts at its peak, with a loud first sample.
    s << "-f lavfi -i \"aevalsrc='0.8*cos(2*PI*1000*t)*(" << EventWindows(0) << ")':s=" << sampleRate
      << ":d=" << kEventSeconds << "\"";
    return s.str();
}

std::string X264Options()
{
    std::ostringstream s;
    // Equal keyint and min-keyint with scene cuts off put a key frame at every 50th picture;
    // without B-frames, decoding and display order agree.
    s << "-c:v libx264 -pix_fmt yuv420p -x264-params aud=1:keyint=" << kEventGopFrames << ":min-keyint=" << kEventGopFrames
      << ":scenecut=0:bframes=0";
    return s.str();
}

Bytes MakeEventQrav()
{
    const std::vector<Bytes> units =
        SplitAccessUnits(FfmpegCached("event_flash", FlashSource() + " " + X264Options() + " -f h264", "h264"));
    const Bytes audio = FfmpegCached("event_beep", BeepSource(kSampleRate) + " -c:a pcm_alaw -f alaw", "alaw");
    if (units.empty() || audio.empty())
        return {};
    AudioCut cut;
    cut.sampleRate = kSampleRate;
    // 8000 / 25 gives 320 bytes, 40 ms of A-law at one byte per sample.
    cut.bytesPerFrame = kSampleRate / 25;
    const QravMediaFormat format{kWidth, kHeight, kEventFrameRate, kQravVideoH264, kQravAudioAlaw, kSampleRate, 1};
    return QravFromMedia(InterleaveMedia(units, false, kEventFrameRate, audio, cut), format);
}

double ProbeNumber(const std::string& path, const std::string& entries)
{
    std::string text;
    Run("ffprobe -v error -select_streams a:0 -show_entries " + entries + " -of csv=p=0 " + Quote(path), &text);
    return std::atof(text.c_str());
}

}  // namespace

const std::vector<double>& EventTimes()
{
    static const std::vector<double> times = {3.0, 9.5, 17.25, 24.0, 31.5, 38.75, 45.0, 52.5, 58.0};
    return times;
}

const Bytes& EventQrav()
{
    static const Bytes bytes = MakeEventQrav();
    return bytes;
}

const Bytes& EventTransportStream(std::string* path)
{
    static const Bytes bytes = FfmpegCached(
        "event_ts", FlashSource() + " " + BeepSource(16000) + " " + X264Options() + " -c:a aac -b:a 64k -f mpegts", "ts");
    // Must repeat the name and extension used above; the path is set even when bytes is empty.
    if (path)
        *path = FfmpegCachedPath("event_ts", "ts");
    return bytes;
}

std::vector<double> FlashOnsets(const std::string& path, std::string* log)
{
    std::string out;
    Run("ffmpeg -v error -nostdin -copyts -i " + Quote(path) +
            " -map 0:v:0 -vf scale=16:12,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=- -f null - 2>&1",
        &out);
    std::vector<double> onsets;
    std::istringstream lines(out);
    std::string line;
    double time = 0;
    // Starting dark makes a file that opens inside a flash report its first picture as an onset.
    bool bright = false;
    while (std::getline(lines, line)) {
        // A picture's pts_time line comes before its YAVG line, so time already belongs to the
        // brightness read next.
        const size_t at = line.find("pts_time:");
        if (at != std::string::npos) {
            time = std::stod(line.substr(at + 9));
            continue;
        }
        const size_t value = line.find("YAVG=");
        if (value == std::string::npos)
            continue;
        const bool now = std::stod(line.substr(value + 5)) > 128;
        if (now && !bright)
            onsets.push_back(time);
        bright = now;
    }
    if (onsets.empty() && log)
        *log += out;
    return onsets;
}

std::vector<int16_t> ReadPcm(const std::string& path)
{
    Bytes bytes;
    std::vector<int16_t> samples;
    if (!ReadFile(path, &bytes))
        return samples;
    std::remove(path.c_str());
    // Low byte first: D8 DC becomes 0xDCD8, which is -9000. An odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return samples;
}

std::vector<double> BeepOnsets(const std::vector<int16_t>& samples, int rate)
{
    std::vector<double> onsets;
    if (rate <= 0)
        return onsets;
    const size_t quiet = static_cast<size_t>(rate) / 10;
    // Starting with a full gap (800 samples at 8 kHz) lets a beep at sample 0 count; the dips
    // within the 1 kHz wave are far shorter.
    size_t sinceLoud = quiet;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] > 9000 || samples[i] < -9000) {
            if (sinceLoud >= quiet)
                onsets.push_back(static_cast<double>(i) / rate);
            sinceLoud = 0;
        } else {
            ++sinceLoud;
        }
    }
    return onsets;
}

std::vector<double> BeepOnsets(const std::string& path)
{
    const int rate = static_cast<int>(ProbeNumber(path, "stream=sample_rate"));
    // Samples stamped before 0 (an edit list's skip, an encoder's priming)
    // are trimmed: index 0 is time 0.
    const std::string pcm = path + ".beeps.pcm";
    // async=1 fills gaps in the time stamps with silence, so a sample's index divided by rate
    // stays its time.
    Run("ffmpeg -v error -nostdin -y -copyts -i " + Quote(path) +
        " -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 1 -f s16le " + Quote(pcm));
    return BeepOnsets(ReadPcm(pcm), rate);
}

std::vector<double> EventsShown(double from, double to, double shownFrom)
{
    std::vector<double> shown;
    for (double t : EventTimes()) {
        // Half-open, so parts that meet at an event count it once: from 9.5 to 24 with shownFrom 8
        // gives 1.5 and 9.25.
        if (t >= from && t < to)
            shown.push_back(t - shownFrom);
    }
    return shown;
}

std::string CompareOnsets(const std::vector<double>& expected, const std::vector<double>& onsets, double tolerance)
{
    std::ostringstream s;
    if (onsets.size() != expected.size())
        s << onsets.size() << " onsets where " << expected.size() << " events were expected; ";
    for (size_t i = 0; i < expected.size() && i < onsets.size(); ++i) {
        if (std::fabs(onsets[i] - expected[i]) > tolerance)
            s << "onset " << i << " at " << onsets[i] << " s, expected " << expected[i] << " s; ";
    }
    if (!s.str().empty()) {
        s << "onsets:";
        for (double t : onsets)
            s << " " << t;
    }
    return s.str();
}

}  // namespace vtest
