// Open, analyse and close one H.264 frame the way the frame processor does,
// on frames of a noisy 1080p stream at 8 Mbit/s made with ffmpeg at start.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "h264/h264_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Split fills all three from one stream. They all stay empty when it finds fewer than two access
// units, and the benchmarks take an empty idr or p as the sign that there is no stream.
struct Frames {
    Bytes idr;           // access unit with SPS, PPS and an IDR slice
    Bytes p;             // the predicted access unit after it
    Bytes parameterSets; // the SPS and PPS units alone
};

// Gives the index of the next 00 00 01 at or after from, or b.size() if there is none. A four-byte
// start code is reported at its second zero: 00 00 00 01 09 gives 1. Writing the bound as i + 3 <=
// size keeps short input from wrapping the unsigned sum.
size_t NextStartCode(const Bytes& b, size_t from)
{
    for (size_t i = from; i + 3 <= b.size(); ++i) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1)
            return i;
    }
    return b.size();
}

// Cuts at access unit delimiters (NAL type 9), so the stream must have been encoded with them.
Frames Split(const Bytes& stream)
{
    std::vector<size_t> units;
    for (size_t i = NextStartCode(stream, 0); i < stream.size(); i = NextStartCode(stream, i + 3)) {
        if (i + 3 < stream.size() && (stream[i + 3] & 0x1F) == 9)
            units.push_back(i);
    }
    // The end of the stream closes the last access unit, so two delimiters give the three bounds
    // needed below.
    units.push_back(stream.size());
    Frames f;
    if (units.size() < 3)
        return f;
    f.idr.assign(stream.begin() + static_cast<long>(units[0]), stream.begin() + static_cast<long>(units[1]));
    f.p.assign(stream.begin() + static_cast<long>(units[1]), stream.begin() + static_cast<long>(units[2]));
    // Searching from 3 steps over the delimiter's own start code and lands on the unit after it,
    // where the parameter sets begin.
    size_t sps = NextStartCode(f.idr, 3);
    size_t slice = sps;
    // The parameter sets end at the first IDR slice (5) or SEI unit (6), whichever comes first.
    while (slice < f.idr.size() && (f.idr[slice + 3] & 0x1F) != 5 && (f.idr[slice + 3] & 0x1F) != 6)
        slice = NextStartCode(f.idr, slice + 3);
    f.parameterSets.assign(f.idr.begin() + static_cast<long>(sps), f.idr.begin() + static_cast<long>(slice));
    return f;
}

// The stream is made on the first call and shared by all later ones. A failure is kept as well:
// the frames stay empty and ffmpeg isn't run again.
const Frames& Stream1080p()
{
    static const Frames frames = [] {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char dir[] = "/tmp/vt_bench_h264_XXXXXX";
        Frames f;
        if (!mkdtemp(dir))
            return f;
        std::string path = std::string(dir) + "/stream.h264";
        // aud=1 writes the delimiters Split looks for. With bframes=0 and keyint=25, the second of
        // the two frames is predicted from the first, neither a B frame nor a new IDR. 8 Mbit/s at
        // 25 frames a second is a mean budget of 40000 bytes a frame.
        std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25"
                              " -vf noise=alls=6:allf=t -frames:v 2 -c:v libx264 -preset veryfast -profile:v high"
                              " -b:v 8M -pix_fmt yuv420p -x264-params aud=1:keyint=25:bframes=0 -f h264 " + path;
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(path, std::ios::binary);
            Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            f = Split(bytes);
        }
        // The file goes first, since rmdir removes only an empty directory.
        std::remove(path.c_str());
        rmdir(dir);
        return f;
    }();
    return frames;
}

bool Analyse(H264Stream* stream, const Bytes& frame, H264PictureInfo* info)
{
    H264Frame input{frame.data(), static_cast<uint32_t>(frame.size())};
    return H264_Stream_GetPictureInfo(stream, &input, info) == 0;
}

// The cost of a stream's life alone, a baseline for the benchmarks below, which also open and
// close one in each round.
void BM_OpenClose(benchmark::State& state)
{
    for (auto _ : state) {
        H264Stream* stream = H264_Stream_Open();
        benchmark::DoNotOptimize(stream);
        H264_Stream_Close(stream);
    }
}
BENCHMARK(BM_OpenClose);

void BM_IdrFrameWithParameterSets(benchmark::State& state)
{
    const Frames& f = Stream1080p();
    if (f.idr.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    for (auto _ : state) {
        H264Stream* stream = H264_Stream_Open();
        H264PictureInfo info{};
        // H.264 codes 1080 lines as 68 macroblock rows, 1088 lines, so this height is right only
        // once the SPS cropping has been applied.
        if (!Analyse(stream, f.idr, &info) || info.height != 1080)
            state.SkipWithError("IDR frame not described");
        benchmark::DoNotOptimize(info);
        H264_Stream_Close(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.idr.size()));
    state.counters["frameBytes"] = static_cast<double>(f.idr.size());
}
BENCHMARK(BM_IdrFrameWithParameterSets);

// What the frame processor meets for every predicted frame: a fresh stream
// that has never seen an SPS.
void BM_PFrameFreshStream(benchmark::State& state)
{
    const Frames& f = Stream1080p();
    if (f.p.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    for (auto _ : state) {
        H264Stream* stream = H264_Stream_Open();
        H264PictureInfo info{};
        // Here success is the error: a slice names its parameter sets by id, and this new stream
        // has been given none.
        if (Analyse(stream, f.p, &info))
            state.SkipWithError("P frame without parameter sets accepted");
        H264_Stream_Close(stream);
    }
    state.counters["frameBytes"] = static_cast<double>(f.p.size());
}
BENCHMARK(BM_PFrameFreshStream);

// A P frame analysed in full: the stream first takes the SPS and PPS.
void BM_PFrameAfterParameterSets(benchmark::State& state)
{
    const Frames& f = Stream1080p();
    if (f.p.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    for (auto _ : state) {
        H264Stream* stream = H264_Stream_Open();
        H264PictureInfo info{};
        // The order matters: the parameter sets must be in the stream before the P frame is
        // analysed, and the width is read after both calls.
        if (!Analyse(stream, f.parameterSets, &info) || !Analyse(stream, f.p, &info) || info.width != 1920)
            state.SkipWithError("P frame not described");
        benchmark::DoNotOptimize(info);
        H264_Stream_Close(stream);
    }
    // The rate counts the P frame's bytes only, though the time also covers the parameter sets.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.p.size()));
    state.counters["frameBytes"] = static_cast<double>(f.p.size());
}
BENCHMARK(BM_PFrameAfterParameterSets);

}  // namespace
