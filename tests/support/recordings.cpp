#include "support/recordings.h"

#include <string>
#include <vector>

#include "support/media.h"
#include "support/qrav_builder.h"

namespace vtest {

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
