/*
 * Makes test media with ffmpeg, at most once per cache file while that file stays readable and not
 * empty, and cuts H.264 and MPEG-4 streams into pictures. Each maker writes its parameters twice,
 * into a key that names the cache file and into the ffmpeg arguments, and passes both to
 * FfmpegCached. A parameter that changes the arguments but not the key would bring back a medium
 * made with other settings.
 */
#include "support/media.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/file_lock.h"
#include "support/stable_hash.h"

namespace vtest {

// Only names the file; nothing here makes it or checks that it exists.
std::string FfmpegCachedPath(const std::string& key, const std::string& extension)
{
#if defined(_WIN32)
    // Windows test programs start no ffmpeg: the Linux side of the build makes
    // every medium first, into its own cache.
    return std::string(VT_TEST_MEDIA_DIR) + "/" + key + "." + extension;
#else
    // make test points the sanitizer and normal passes at one cache, so the
    // media are made once.
    static const std::string dir = [] {
        // Runs once per process, so a later change of the variable has no effect. An empty value
        // counts as unset.
        const char* shared = std::getenv("VT_MEDIA_CACHE");
        if (!shared || !*shared)
            return ScratchDir("media");
        MakeDirs(shared);
        return std::string(shared);
    }();
    return dir + "/" + key + "." + extension;
#endif
}

#if defined(_WIN32)
// The arguments are ignored: a medium that is not in the cache yet is not made here.
Bytes FfmpegCached(const std::string& key, const std::string&, const std::string& extension)
{
    Bytes bytes;
    ReadFile(FfmpegCachedPath(key, extension), &bytes);
    return bytes;
}
#else
Bytes FfmpegCached(const std::string& key, const std::string& args, const std::string& extension)
{
    std::string path = FfmpegCachedPath(key, extension);
    Bytes bytes;
    // An empty file counts as absent and is made again. This first look takes no lock, so finished
    // media cost no waiting.
    if (ReadFile(path, &bytes) && !bytes.empty())
        return bytes;
    // The test programs that start together all ask for the same media: one
    // makes each, the others wait for it.
    const FileLock lock(path + ".lock");
    // Looks again under the lock, because another process may have finished the file while this
    // one waited for it.
    if (ReadFile(path, &bytes) && !bytes.empty())
        return bytes;
    // ffmpeg writes to a name of this process's own, and the rename then puts the whole file in
    // place at once. Without that, the look before the lock could read a half-written medium.
    std::string tmp = path + ".part" + std::to_string(getpid()) + "." + extension;
    std::string log;
    // The output path is appended last, so the arguments of a caller must end with the output
    // options.
    int rc = Run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " + Quote(tmp), &log);
    if (rc != 0 || std::rename(tmp.c_str(), path.c_str()) != 0)
        return {};
    ReadFile(path, &bytes);
    return bytes;
}
#endif

// The free-form extra options enter the key as a hash, since their text may hold characters that
// do not suit a file name.
Bytes MakeH264(const H264Options& o)
{
    std::ostringstream key;
    key << "h264_" << o.profile << "_" << o.width << "x" << o.height << "_r" << o.rate << "_n" << o.frames << "_g"
        << o.gop << (o.interlaced ? "_i" : "_p") << "_s" << o.slices << "_" << StableHash(o.extra);
    std::string name = key.str();
    // A slash would make the rest of the key a path into another directory.
    for (char& c : name) {
        if (c == '/')
            c = '-';
    }
    std::ostringstream x264;
    // Equal keyint and min-keyint with scene cuts off put the key frames exactly gop pictures
    // apart, and without B-frames the pictures are stored in display order.
    x264 << "aud=1:keyint=" << o.gop << ":min-keyint=" << o.gop << ":scenecut=0:bframes=0:slices=" << o.slices;
    if (o.interlaced)
        x264 << ":interlaced=1";
    if (!o.extra.empty())
        x264 << ":" << o.extra;
    std::ostringstream args;
    args << "-f lavfi -i testsrc=size=" << o.width << "x" << o.height << ":rate=" << o.rate << " -frames:v "
         << o.frames << " -c:v libx264 -profile:v " << o.profile << " -pix_fmt yuv420p -x264-params "
         << x264.str() << " -f h264";
    return FfmpegCached(name, args.str(), "h264");
}

namespace {

// Offset of the next 00 00 01 at or after from, or size.
size_t NextStartCode(const Bytes& b, size_t from)
{
    // Adding 3 to i, rather than taking 3 from the size, keeps the unsigned arithmetic from
    // wrapping on buffers shorter than a start code.
    for (size_t i = from; i + 3 <= b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)
            return i;
    }
    return b.size();
}

}  // namespace

// A unit runs from one delimiter (type 9) to the next, the last one to the end of the stream.
// Bytes before the first delimiter are dropped, and a stream without delimiters gives no units.
std::vector<Bytes> SplitAccessUnits(const Bytes& annexB)
{
    std::vector<size_t> starts;
    for (size_t i = NextStartCode(annexB, 0); i < annexB.size(); i = NextStartCode(annexB, i + 3)) {
        // Takes in the leading zero of a four-byte start code: for 00 00 00 01 09 at offset 0 the
        // search returns 1, and the unit begins at 0. Otherwise that zero would end up at the tail
        // of the unit before.
        if (i + 3 < annexB.size() && (annexB[i + 3] & 0x1F) == 9)
            starts.push_back(i > 0 && annexB[i - 1] == 0 ? i - 1 : i);
    }
    std::vector<Bytes> units;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : annexB.size();
        units.emplace_back(annexB.begin() + static_cast<long>(starts[k]), annexB.begin() + static_cast<long>(end));
    }
    return units;
}

// The low five bits hold the type, so 0x67 gives 7. Without a start code, i is the size and the
// result is -1.
int FirstNalType(const Bytes& unit)
{
    size_t i = NextStartCode(unit, 0);
    return i + 3 < unit.size() ? (unit[i + 3] & 0x1F) : -1;
}

bool HasNalType(const Bytes& unit, int nalType)
{
    for (size_t i = NextStartCode(unit, 0); i < unit.size(); i = NextStartCode(unit, i + 3)) {
        if (i + 3 < unit.size() && (unit[i + 3] & 0x1F) == nalType)
            return true;
    }
    return false;
}

namespace {

// MakeMpeg4 and Mpeg4Path both take the key from here, so the path returned is that of the file
// made.
std::string Mpeg4Key(int width, int height, int rate, int frames, int gop, bool bitexact)
{
    std::ostringstream key;
    key << "mpeg4_" << width << "x" << height << "_r" << rate << "_n" << frames << "_g" << gop
        << (bitexact ? "_bitexact" : "");
    return key.str();
}

}  // namespace

Bytes MakeMpeg4(int width, int height, int rate, int frames, int gop, bool bitexact)
{
    std::ostringstream args;
    args << "-f lavfi -i testsrc=size=" << width << "x" << height << ":rate=" << rate << " -frames:v " << frames
         << " -c:v mpeg4 -g " << gop << " -bf 0 " << (bitexact ? "-flags +bitexact -fflags +bitexact " : "")
         << "-f m4v";
    return FfmpegCached(Mpeg4Key(width, height, rate, frames, gop, bitexact), args.str(), "m4v");
}

// Called for the file it leaves in the cache. The path comes back even when ffmpeg failed, so the
// file may not exist.
std::string Mpeg4Path(int width, int height, int rate, int frames, int gop, bool bitexact)
{
    MakeMpeg4(width, height, rate, frames, gop, bitexact);
    return FfmpegCachedPath(Mpeg4Key(width, height, rate, frames, gop, bitexact), "m4v");
}

// Cuts before each picture (B6) after the first, or before the sequence header (B0) that precedes
// it. With B0 at 0, B6 at 20, B6 at 500, B0 at 900, B6 at 930 and 1000 bytes, the pieces are 0 to
// 500, 500 to 900 and 900 to 1000.
std::vector<Bytes> SplitMpeg4Pictures(const Bytes& es)
{
    std::vector<size_t> cuts = {0};
    bool vop = false;
    // Zero means no header is pending. It cannot be mistaken for a real offset, as headers are
    // noted only after a first picture.
    size_t header = 0;
    for (size_t i = 0; i + 4 <= es.size(); ++i) {
        if (es[i] || es[i + 1] || es[i + 2] != 1)
            continue;
        if (es[i + 3] == 0xB6) {
            if (vop)
                cuts.push_back(header ? header : i);
            vop = true;
            header = 0;
        } else if (vop && es[i + 3] == 0xB0 && !header) {
            header = i;
        }
    }
    cuts.push_back(es.size());
    std::vector<Bytes> out;
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        // Drops empty pieces, so an empty stream gives no pictures.
        if (cuts[k + 1] > cuts[k])
            out.emplace_back(es.begin() + static_cast<long>(cuts[k]), es.begin() + static_cast<long>(cuts[k + 1]));
    }
    return out;
}

// The codec name serves as ffmpeg output format, file extension and part of the key, so it must be
// a name that ffmpeg accepts after -f.
Bytes MakeAudio(const std::string& codec, int sampleRate, int channels, double seconds)
{
    std::ostringstream key, args;
    key << "audio_" << codec << "_" << sampleRate << "_" << channels << "_" << seconds;
    args << "-f lavfi -i sine=frequency=440:sample_rate=" << sampleRate << ":duration=" << seconds << " -ac "
         << channels << " -f " << codec;
    return FfmpegCached(key.str(), args.str(), codec);
}

Bytes MakeAdtsAac(int sampleRate, int channels, double seconds)
{
    std::ostringstream key, args;
    key << "aac_" << sampleRate << "_" << channels << "_" << seconds;
    args << "-f lavfi -i sine=frequency=440:sample_rate=" << sampleRate << ":duration=" << seconds << " -ac "
         << channels << " -c:a aac -b:a 64k -f adts";
    return FfmpegCached(key.str(), args.str(), "aac");
}

TsOptions TsInput(const std::string& video, const std::string& profile, bool bframes, int rate,
                  const std::string& audio, int sampleRate, int channels)
{
    TsOptions o;
    o.video = video;
    o.profile = profile;
    o.bframes = bframes;
    o.rate = rate;
    // One key frame per second, whatever the rate.
    o.gop = rate;
    o.audio = audio;
    o.sampleRate = sampleRate;
    o.channels = channels;
    return o;
}

// The profile is part of the key even for mpeg4, whose arguments do not use it. An empty audio
// name gives a stream with video only.
Bytes MakeTransportStream(const TsOptions& o, std::string* path)
{
    std::ostringstream key, args;
    key << "ts_" << o.video << "_" << o.profile << (o.bframes ? "_bf" : "") << "_" << o.width << "x" << o.height
        << "_r" << o.rate << "_g" << o.gop << "_" << o.seconds << "s_" << (o.audio.empty() ? "none" : o.audio) << "_"
        << o.sampleRate << "_" << o.channels;
    args << "-f lavfi -i testsrc=size=" << o.width << "x" << o.height << ":rate=" << o.rate
         << ":duration=" << o.seconds;
    if (!o.audio.empty())
        args << " -f lavfi -i sine=frequency=440:sample_rate=" << o.sampleRate << ":duration=" << o.seconds;
    if (o.video == "mpeg4") {
        args << " -c:v mpeg4 -bf 0 -g " << o.gop;
    } else {
        // With B-frames wanted, their number is left to the encoder's default; otherwise they are
        // turned off.
        args << " -c:v libx264 -profile:v " << o.profile << " -pix_fmt yuv420p -g " << o.gop
             << " -x264-params scenecut=0:min-keyint=" << o.gop << (o.bframes ? "" : ":bframes=0");
    }
    // Another non-empty name sets no encoder: ffmpeg then picks its default for the container,
    // though the name still enters the key.
    if (o.audio == "aac")
        args << " -c:a aac -b:a 64k";
    else if (o.audio == "mp2")
        args << " -c:a mp2 -b:a " << (o.sampleRate >= 32000 ? "128k" : "64k");
    if (!o.audio.empty())
        args << " -ar " << o.sampleRate << " -ac " << o.channels;
    args << " -f mpegts";
    // Set before ffmpeg runs, so a caller has to look at the returned bytes to learn whether the
    // file was made.
    if (path)
        *path = FfmpegCachedPath(key.str(), "ts");
    return FfmpegCached(key.str(), args.str(), "ts");
}

}  // namespace vtest
