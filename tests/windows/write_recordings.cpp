// Built and run on Linux: writes the end-to-end tests' recordings, which the
// Windows build converts under Wine, with a manifest line per recording
// ("name video width height frames audio sampleRate channels"), so that the
// Windows side needs no ffmpeg.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/input_formats.h"
#include "support/recordings.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_recordings OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    vtest::Run("mkdir -p " + vtest::Quote(dir));
    std::ofstream manifest(dir + "/manifest.txt", std::ios::trunc);
    const vtest::InputFormat& qrav = vtest::ConvertedInputFormats().front();
    size_t written = 0;
    for (const vtest::Recording& r : vtest::E2eRecordings()) {
        // The MP4 recordings cover both H.264 profiles, MPEG-4 Part 2 and every audio encoding.
        if (!(r.checks & vtest::kInMp4)) {
            continue;
        }
        vtest::Bytes stream = vtest::MakeInput(qrav, r).bytes;
        if (stream.empty() || !vtest::WriteFile(dir + "/" + r.name + ".qrav", stream)) {
            std::fprintf(stderr, "write_recordings: cannot make %s (is ffmpeg installed?)\n", r.name);
            return 1;
        }
        manifest << r.name << ' ' << r.video << ' ' << r.width << ' ' << r.height << ' ' << r.frames << ' '
                 << r.audio << ' ' << r.sampleRate << ' ' << r.channels << '\n';
        ++written;
    }
    manifest.close();
    if (!manifest) {
        std::fprintf(stderr, "write_recordings: cannot write %s/manifest.txt\n", dir.c_str());
        return 1;
    }
    std::printf("%zu recordings in %s\n", written, dir.c_str());
    return 0;
}
