/*
 * Builds ffmpeg and libx265 argument strings, has the resulting H.265 stream made or fetched
 * through FfmpegCached, and cuts such streams into access units. The cutting depends on the
 * encoding: units are found by their delimiters, which aud=1 in the encoder arguments puts there.
 */
#include "support/h265_media.h"

#include <sstream>

#include "support/media.h"

namespace vtest {

namespace {

constexpr int kAudType = 35;

// The type is the six bits below the top bit: 0x46 >> 1 gives 35, the delimiter.
int NalTypeAt(const Bytes& b, size_t headerAt)
{
    return (b[headerAt] >> 1) & 0x3F;
}

// Header byte positions of the units after each start code.
std::vector<size_t> UnitHeaders(const Bytes& b)
{
    std::vector<size_t> headers;
    // The bound leaves out a start code that ends the buffer, so every returned position can be
    // read.
    for (size_t i = 0; i + 3 < b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            headers.push_back(i + 3);
            i += 2;
        }
    }
    return headers;
}

}  // namespace

std::string H265Key(const H265Options& o)
{
    std::ostringstream key;
    key << "h265_" << o.width << "x" << o.height << "_r" << o.rate << "_n" << o.frames << "_g" << o.gop << "_b"
        << o.bframes << (o.main10 ? "_main10" : "_main");
    return key.str();
}

std::string H265SourceArgs(const H265Options& o, bool withAudio)
{
    std::ostringstream args;
    args << "-f lavfi -i testsrc2=size=" << o.width << "x" << o.height << ":rate=" << o.rate;
    // The cast keeps the fraction: 30 frames at 25 give 1.2 seconds, not 1.
    if (withAudio)
        args << " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" << double(o.frames) / o.rate;
    args << " -frames:v " << o.frames;
    return args.str();
}

std::string H265EncoderArgs(const H265Options& o)
{
    std::ostringstream args;
    args << "-pix_fmt " << (o.main10 ? "yuv420p10le" : "yuv420p") << " -c:v libx265 -x265-params log-level=error:aud=1"
         << ":repeat-headers=1:keyint=" << o.gop << ":min-keyint=" << o.gop << ":scenecut=0:bframes=" << o.bframes;
    return args.str();
}

Bytes MakeH265(const H265Options& o)
{
    return FfmpegCached(H265Key(o), H265SourceArgs(o, false) + " " + H265EncoderArgs(o) + " -f hevc", "hevc");
}

std::vector<H265AccessUnit> SplitH265AccessUnits(const Bytes& b)
{
    std::vector<size_t> begins;
    for (size_t header : UnitHeaders(b)) {
        // A zero before the three-byte start code belongs to it: with 00 00 00 01 46 at offset 0
        // the header is at 4 and the unit begins at 0.
        if (NalTypeAt(b, header) == kAudType)
            begins.push_back(header >= 4 && b[header - 4] == 0 ? header - 4 : header - 3);
    }
    std::vector<H265AccessUnit> units;
    for (size_t i = 0; i < begins.size(); ++i) {
        const size_t end = i + 1 < begins.size() ? begins[i + 1] : b.size();
        units.push_back({begins[i], Bytes(b.begin() + static_cast<long>(begins[i]), b.begin() + static_cast<long>(end))});
    }
    return units;
}

int FirstH265SliceType(const Bytes& unit)
{
    for (size_t header : UnitHeaders(unit)) {
        const int type = NalTypeAt(unit, header);
        // Types below 32 are slices; parameter sets, delimiters and SEI lie above.
        if (type < 32)
            return type;
    }
    return -1;
}

}  // namespace vtest
