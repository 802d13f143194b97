// Built and run on Linux: writes the recordings the Windows build converts
// under Wine, with a manifest line per recording ("name video width height
// frames audio sampleRate channels"), so that the Windows side needs no ffmpeg.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/recordings.h"

namespace {

const vtest::Recording kRecordings[] = {
    {"h264_main_alaw_8000", "main", 352, 288, 25, 50, "alaw", 8000, 1},
    {"h264_high_mulaw_8000_30fps", "high", 320, 240, 30, 60, "mulaw", 8000, 1},
    {"h264_main_pcm16_16000", "main", 320, 240, 25, 50, "s16le", 16000, 1},
    {"h264_high_pcm16_8000_stereo", "high", 640, 360, 15, 30, "s16le", 8000, 2},
    {"h264_main_pcm8_8000", "main", 176, 144, 10, 20, "u8", 8000, 1},
    {"mpeg4_alaw_16000", "mpeg4", 352, 288, 25, 50, "alaw", 16000, 1},
    {"h264_main_aac_44100_stereo", "main", 320, 240, 25, 50, "aac", 44100, 2},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_recordings OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    vtest::Run("mkdir -p " + vtest::Quote(dir));
    std::ofstream manifest(dir + "/manifest.txt", std::ios::trunc);
    for (const vtest::Recording& r : kRecordings) {
        vtest::Bytes stream = vtest::MakeQravRecording(r);
        if (stream.empty() || !vtest::WriteFile(dir + "/" + r.name + ".qrav", stream)) {
            std::fprintf(stderr, "write_recordings: cannot make %s (is ffmpeg installed?)\n", r.name);
            return 1;
        }
        manifest << r.name << ' ' << r.video << ' ' << r.width << ' ' << r.height << ' ' << r.frames << ' '
                 << r.audio << ' ' << r.sampleRate << ' ' << r.channels << '\n';
    }
    manifest.close();
    if (!manifest) {
        std::fprintf(stderr, "write_recordings: cannot write %s/manifest.txt\n", dir.c_str());
        return 1;
    }
    std::printf("%zu recordings in %s\n", sizeof kRecordings / sizeof kRecordings[0], dir.c_str());
    return 0;
}
