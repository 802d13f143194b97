/*
 * Turns a row of the recordings table into a timed list of video and audio frames. RecordingFrames
 * looks the row up by name in a cache guarded by a mutex. On a miss, MakeRecordingFrames generates
 * both streams, splits the video into units and passes them to InterleaveMedia, which cuts the
 * audio and merges the two by start time. Key flags are set during the merge and set again
 * afterwards for H.265.
 */
#include "support/recordings.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "support/h265_media.h"
#include "support/media.h"
#include "support/qrav_builder.h"

namespace vtest {

namespace {

// Finds the first VOP start code, 00 00 01 B6, and reads the coding type from the top two bits of
// the next byte: 0x10 gives 0, intra, while 0x50 gives 1, predicted. The loop bound keeps that
// byte inside the unit; a unit without a VOP is not intra.
bool IsIntraVop(const Bytes& unit)
{
    for (size_t i = 0; i + 4 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1 && unit[i + 3] == 0xB6)
            return (unit[i + 4] >> 6) == 0;
    }
    return false;
}

std::vector<Bytes> CutAudio(const Bytes& audio, const AudioCut& cut)
{
    std::vector<Bytes> frames;
    size_t pos = 0;
    while (pos < audio.size()) {
        size_t n = cut.bytesPerFrame ? cut.bytesPerFrame : audio.size();
        if (cut.aac) {
            // An ADTS header takes at least 7 bytes; a shorter tail is dropped.
            if (pos + 7 > audio.size())
                break;
            // The 13-bit frame length, header included, is spread over three bytes: 2 low bits, 8
            // bits, 3 high bits. Bytes 0x80, 0x2E, 0x60 give 0 + 368 + 3 = 371.
            n = (static_cast<size_t>(audio[pos + 3] & 3) << 11) | (static_cast<size_t>(audio[pos + 4]) << 3) |
                (audio[pos + 5] >> 5);
            // A length shorter than the header is invalid, and zero would keep pos from advancing,
            // so cutting ends here.
            if (n < 7)
                break;
        }
        // The last frame may be shorter than the rest.
        n = std::min(n, audio.size() - pos);
        frames.emplace_back(audio.begin() + static_cast<long>(pos), audio.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    return frames;
}

std::vector<MediaFrame> MakeRecordingFrames(const Recording& r)
{
    std::vector<Bytes> units;
    if (r.Mpeg4()) {
        units = SplitMpeg4Frames(MakeMpeg4(r.width, r.height, r.frameRate, r.frames, r.frameRate));
    } else if (r.H265()) {
        H265Options o;
        o.width = r.width;
        o.height = r.height;
        o.rate = r.frameRate;
        o.frames = r.frames;
        o.gop = r.frameRate;
        for (const H265AccessUnit& unit : SplitH265AccessUnits(MakeH265(o)))
            units.push_back(unit.bytes);
    } else {
        H264Options o;
        o.profile = r.video;
        o.width = r.width;
        o.height = r.height;
        o.rate = std::to_string(r.frameRate);
        o.frames = r.frames;
        o.gop = r.frameRate;
        units = SplitAccessUnits(MakeH264(o));
    }
    const std::string codec = r.audio;
    AudioCut cut;
    cut.aac = r.Aac();
    cut.sampleRate = static_cast<uint32_t>(r.sampleRate);
    cut.channels = static_cast<uint32_t>(r.channels);
    // Only raw audio depends on this value; InterleaveMedia times AAC by samples instead.
    cut.bitsPerSample = cut.aac || codec == "s16le" ? 16 : 8;
    // 8000 Hz mono at 8 bits gives 320 bytes; 8000 Hz stereo at 16 bits gives 1280. Dividing first
    // keeps whole samples in each frame.
    cut.bytesPerFrame = cut.aac ? 0 : cut.sampleRate / 25 * cut.channels * cut.bitsPerSample / 8;  // 40 ms
    const Bytes audio = cut.aac ? MakeAdtsAac(r.sampleRate, r.channels, r.Seconds())
                                : MakeAudio(codec, r.sampleRate, r.channels, r.Seconds());
    // Start times are derived from a unit's index, so a missing or extra unit would shift the
    // pictures after it. A wrong count therefore fails the whole recording.
    if (units.size() != static_cast<size_t>(r.frames) || audio.empty())
        return {};
    std::vector<MediaFrame> frames = InterleaveMedia(units, r.Mpeg4(), static_cast<uint32_t>(r.frameRate), audio, cut);
    for (MediaFrame& f : frames) {
        // InterleaveMedia tests for MPEG-4 or H.264 key pictures only, so H.265 flags are decided
        // here. NAL types 16 to 23 are the random access range; a negative type leaves the flag as
        // it was.
        const int type = f.video && r.H265() ? FirstH265SliceType(f.payload) : -1;
        if (type >= 0)
            f.key = type >= 16 && type <= 23;
    }
    return frames;
}

}  // namespace

bool Recording::Mpeg4() const
{
    // The fields are C strings, so the conversion makes this compare text rather than pointers.
    return std::string(video) == "mpeg4";
}

bool Recording::H265() const
{
    return std::string(video) == "h265";
}

bool Recording::Aac() const
{
    return std::string(audio) == "aac";
}

double Recording::Seconds() const
{
    // The cast prevents integer division from dropping part of a second.
    return static_cast<double>(frames) / frameRate;
}

const std::vector<Recording>& E2eRecordings()
{
    static const std::vector<Recording> recordings = {
        // Every audio encoding, H.264 profiles, rates with and without whole-millisecond frames.
        {"h264_main_alaw_8000", "main", 352, 288, 25, 75, "alaw", 8000, 1, kInMp4 | kInFmp4 | kInBrowser},
        {"h264_high_mulaw_8000_30fps", "high", 320, 240, 30, 90, "mulaw", 8000, 1, kInMp4 | kInFmp4 | kInBrowser},
        {"h264_main_pcm16_16000", "main", 320, 240, 25, 50, "s16le", 16000, 1, kInMp4 | kInFmp4},
        {"h264_high_pcm16_8000_stereo", "high", 640, 360, 15, 45, "s16le", 8000, 2, kInMp4 | kInFmp4},
        {"h264_main_pcm8_8000", "main", 176, 144, 10, 30, "u8", 8000, 1, kInMp4 | kInFmp4},
        {"mpeg4_alaw_16000", "mpeg4", 352, 288, 25, 50, "alaw", 16000, 1, kInMp4 | kInFmp4 | kInAsf},
        {"h264_main_aac_44100_stereo", "main", 320, 240, 25, 75, "aac", 44100, 2, kInMp4 | kInFmp4 | kInBrowser},
        // The FLV and ASF audio paths: each G.711 and PCM encoding at both resampled rates.
        {"h264_alaw_8000", "main", 320, 240, 25, 50, "alaw", 8000, 1, kInFlv | kInAsf},
        {"h264_alaw_16000", "main", 320, 240, 30, 60, "alaw", 16000, 1, kInFlv | kInAsf},
        {"h264_mulaw_8000", "main", 320, 240, 25, 50, "mulaw", 8000, 1, kInFlv | kInAsf},
        {"h264_mulaw_16000", "main", 320, 240, 30, 60, "mulaw", 16000, 1, kInFlv | kInAsf},
        {"h264_pcm16_8000", "main", 320, 240, 25, 50, "s16le", 8000, 1, kInFlv | kInAsf},
        {"h264_pcm16_16000", "main", 320, 240, 30, 60, "s16le", 16000, 1, kInFlv | kInAsf},
        // Small pictures for the block-schedule suite: until a format is recognised, every
        // block makes the probe scan all that is buffered, so one-byte blocks cost the
        // square of the bytes before the third frame.
        {"h264_small_alaw_8000", "main", 176, 144, 25, 25, "alaw", 8000, 1, kUnderSchedules},
        {"mpeg4_small_alaw_16000", "mpeg4", 176, 144, 25, 25, "alaw", 16000, 1, kUnderSchedules},
        // Also the FLV and ASF files of AAC input, which they cannot carry: video only.
        {"h264_small_aac_16000", "main", 176, 144, 25, 25, "aac", 16000, 1, kUnderSchedules | kInFlv | kInAsf},
        // MPEG-4 Part 2 with audio that program and transport streams carry.
        {"mpeg4_small_aac_16000", "mpeg4", 176, 144, 25, 25, "aac", 16000, 1, kUnderSchedules | kInMp4 | kInAsf},
        // PCM for the formats that carry nothing else (WAVE).
        {"h264_small_pcm16_8000", "main", 176, 144, 25, 25, "s16le", 8000, 1, kUnderSchedules},
        // H.265 in the formats that carry it (program streams and AVI here).
        {"h265_small_alaw_8000", "h265", 176, 144, 25, 25, "alaw", 8000, 1, kUnderSchedules},
    };
    return recordings;
}

std::vector<MediaFrame> InterleaveMedia(const std::vector<Bytes>& units, bool mpeg4, uint32_t frameRate,
                                        const Bytes& audio, const AudioCut& cut)
{
    const std::vector<Bytes> audioFrames = CutAudio(audio, cut);
    const uint64_t rate = frameRate ? frameRate : 25;
    // The inner minimums stand in for zero channels or bits, and the outer one keeps the divisor
    // below from being zero at sample rate 0.
    const uint64_t bytesPerSecond = std::max<uint64_t>(
        1, uint64_t{cut.sampleRate} * std::max(1u, cut.channels) * std::max(8u, cut.bitsPerSample) / 8);
    std::vector<MediaFrame> out;
    size_t v = 0, a = 0;
    uint64_t audioBytes = 0;
    while (v < units.size() || a < audioFrames.size()) {
        // Compare the start times v / rate and the audio frame's exactly.
        const uint64_t audioNum = cut.aac ? uint64_t{a} * 1024 : audioBytes;
        // audioNum / audioDen is the audio frame's start in seconds. An AAC frame carries 1024
        // samples, so frames are counted; raw audio counts the bytes already emitted.
        const uint64_t audioDen = cut.aac ? std::max(1u, cut.sampleRate) : bytesPerSecond;
        MediaFrame f;
        // Cross-multiplied to avoid rounding. At 25 pictures and 8000 bytes per second, picture 1
        // meets the second 320-byte frame as 8000 <= 8000, so the picture goes first. Once one
        // list runs out, the other is drained.
        f.video = v < units.size() && (a >= audioFrames.size() || v * audioDen <= audioNum * rate);
        if (f.video) {
            f.index = static_cast<uint32_t>(v);
            // Computed from the index each time, so rounding does not build up: 30 pictures per
            // second give 0, 33, 66, 100.
            f.ms = v * 1000 / rate;
            f.payload = units[v];
            f.key = mpeg4 ? IsIntraVop(f.payload) : HasNalType(f.payload, 5);
            ++v;
        } else {
            f.index = static_cast<uint32_t>(a);
            f.ms = audioNum * 1000 / audioDen;
            f.payload = audioFrames[a];
            audioBytes += f.payload.size();
            ++a;
        }
        out.push_back(std::move(f));
    }
    return out;
}

const std::vector<MediaFrame>& RecordingFrames(const Recording& recording)
{
    static std::mutex lock;
    static std::map<std::string, std::vector<MediaFrame>> made;
    // Held while the frames are made, so a second caller waits for them instead of running the
    // encoders again.
    std::lock_guard<std::mutex> hold(lock);
    auto it = made.find(recording.name);
    // The name alone is the key, so it must be unique among recordings. An empty result is kept
    // too and is not retried. Map entries do not move on later insertions, so returned references
    // stay valid.
    if (it == made.end())
        it = made.emplace(recording.name, MakeRecordingFrames(recording)).first;
    return it->second;
}

uint32_t AudioEncoding(const Recording& recording)
{
    const std::string codec = recording.audio;
    // Any codec not listed falls through to 26, the AAC value.
    return codec == "alaw" ? 14 : codec == "mulaw" ? 22 : codec == "s16le" ? 16 : codec == "u8" ? 7 : 26;
}

}  // namespace vtest
