#include "support/recordings.h"

#include <string>
#include <vector>

#include "support/media.h"
#include "support/qrav_builder.h"

namespace vtest {

const std::vector<Recording>& TestRecordings()
{
    static const std::vector<Recording> recordings = {
        {"h264_main_alaw_8000", "main", 352, 288, 25, 75, "alaw", 8000, 1},
        {"h264_high_mulaw_8000_30fps", "high", 320, 240, 30, 90, "mulaw", 8000, 1},
        {"h264_main_pcm16_16000", "main", 320, 240, 25, 50, "s16le", 16000, 1},
        {"h264_high_pcm16_8000_stereo", "high", 640, 360, 15, 45, "s16le", 8000, 2},
        {"h264_main_pcm8_8000", "main", 176, 144, 10, 30, "u8", 8000, 1},
        {"mpeg4_alaw_16000", "mpeg4", 352, 288, 25, 50, "alaw", 16000, 1},
        {"h264_main_aac_44100_stereo", "main", 320, 240, 25, 75, "aac", 44100, 2},
    };
    return recordings;
}

void PrintTo(const Recording& recording, std::ostream* os)
{
    *os << recording.name;
}

Bytes MakeQravRecording(const Recording& c)
{
    double seconds = static_cast<double>(c.frames) / c.frameRate;
    std::vector<Bytes> units;
    uint32_t videoByte = kQravVideoH264;
    if (std::string(c.video) == "mpeg4") {
        units = SplitMpeg4Frames(MakeMpeg4(c.width, c.height, c.frameRate, c.frames, c.frameRate));
        videoByte = kQravVideoMpeg4;
    } else {
        H264Options o;
        o.profile = c.video;
        o.width = c.width;
        o.height = c.height;
        o.rate = std::to_string(c.frameRate);
        o.frames = c.frames;
        o.gop = c.frameRate;
        units = SplitAccessUnits(MakeH264(o));
    }
    std::string audio = c.audio;
    Bytes samples;
    uint32_t audioByte = 0, bits = 8;
    uint32_t frameBytes = static_cast<uint32_t>(c.sampleRate / 25 * c.channels);  // 40 ms
    if (audio == "aac") {
        samples = MakeAdtsAac(c.sampleRate, c.channels, seconds);
        audioByte = kQravAudioAac;
        bits = 16;
    } else {
        samples = MakeAudio(audio, c.sampleRate, c.channels, seconds);
        audioByte = audio == "alaw"    ? kQravAudioAlaw
                    : audio == "mulaw" ? kQravAudioUlaw
                    : audio == "u8"    ? kQravAudioPcm8
                                       : kQravAudioPcm16;
        if (audio == "s16le") {
            bits = 16;
            frameBytes *= 2;
        }
    }
    if (units.empty() || samples.empty())
        return {};
    return MakeQravStream(units, c.width, c.height, c.frameRate, videoByte, samples, audioByte, c.sampleRate,
                          c.channels, bits, frameBytes);
}

}  // namespace vtest
