// The parsers' scanning loops per input format (the first megabytes of the
// benchmark recordings, made by scripts/make-bench-media.sh), and the audio
// path's two halves: the resampler and the AAC encoder adapter.
//
// VT_BENCH_MEDIA names the folder of the recordings (default
// build-bench/bench-media); without it the scanning benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "parse/core/parser_api.h"
#include "writers/aac_encoder.h"
#include "writers/resampler.h"

namespace {

// Times the parsers on recordings read from disk, and the resampler and AAC encoder on a generated
// tone. File reading, tone generation and the setup of the audio objects stay outside the timed
// loops, while creating and destroying a parser is part of each scan. Scans report input bytes per
// second, the audio benchmarks input samples per second. A missing recording or encoder skips the
// benchmark concerned instead of failing the run.
constexpr size_t kScanBytes = 8u << 20;

std::vector<uint8_t> Head(const std::string& name)
{
    const char* dir = std::getenv("VT_BENCH_MEDIA");
    const std::string path = std::string(dir ? dir : "build-bench/bench-media") + "/" + name;
    std::vector<uint8_t> bytes(kScanBytes);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    // A recording shorter than 8 MiB shrinks the vector to the bytes really read; an unopened or
    // empty file thus both give an empty result, which BM_Scan takes as missing.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

void BM_Scan(benchmark::State& state, const char* name)
{
    const std::vector<uint8_t> input = Head(name);
    if (input.empty()) {
        state.SkipWithError("no benchmark recording; run make bench once");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        // A new parser for each pass keeps state left at the end of the input from reaching the
        // next pass.
        const int32_t parser = Parser_CreateStream(0x100000);
        for (size_t at = 0; at < input.size(); at += 65536) {
            // The last block takes what remains: 100000 bytes go in as 65536 and then 34464.
            const size_t n = input.size() - at < 65536 ? input.size() - at : 65536;
            Parser_InputData(parser, input.data() + at, static_cast<uint32_t>(n));
            FrameInfo frame{};
            // Frames are drained after every block, until the parser returns nonzero, so finished
            // frames don't pile up while more input arrives.
            while (Parser_GetFrame(parser, &frame) == 0)
                ++frames;
        }
        Parser_Destroy(parser);
    }
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK_CAPTURE(BM_Scan, qrav, "recording.qrav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, transport_stream, "recording.ts")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, program_stream, "recording.mpg")->Unit(benchmark::kMillisecond);

// Makes a 440 Hz sine as 16-bit little-endian mono PCM, two bytes per sample. The peak of 12000
// stays well inside the int16_t range.
std::vector<uint8_t> Tone(uint32_t samples, uint32_t rate)
{
    std::vector<uint8_t> pcm(2 * samples);
    for (uint32_t i = 0; i < samples; ++i) {
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        // Going through uint16_t keeps the bit pattern of negative samples: -12000 is 0xD120,
        // stored as 0x20, 0xD1.
        pcm[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(v) & 0xFF);
        pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    }
    return pcm;
}

// One 40 ms recorder piece of 8000 Hz audio to the FLV (11025) and ASF (16000) rates.
void BM_Resampler(benchmark::State& state)
{
    const int32_t outRate = static_cast<int32_t>(state.range(0));
    std::vector<uint8_t> in = Tone(320, 8000);
    // The output needs far less than these 65536 bytes: 320 samples at 8000 Hz become 640 at 16000
    // Hz, which is 1280 bytes.
    std::vector<uint8_t> out(0x10000);
    ResamplerState* resampler = nullptr;
    ResamplerInit(&resampler);
    // Configured once before the loop, so the timing covers processing alone and the resampler's
    // state carries on from block to block.
    ResamplerConfigure(resampler, 8000, outRate, 2);
    for (auto _ : state) {
        PcmBlock a{in.data(), 8000, static_cast<uint32_t>(in.size()), 16, 2, 1};
        // The length going in is the buffer's capacity and is read back afterwards, so the block
        // is rebuilt for every call.
        PcmBlock b{out.data(), 0, static_cast<uint32_t>(out.size()), 16, 2, 1};
        ResamplerProcess(resampler, &a, &b);
        benchmark::DoNotOptimize(b.length);
    }
    ResamplerFree(resampler);
    // Counts input samples, which keeps the figures for different output rates comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 320);
}
BENCHMARK(BM_Resampler)->Arg(11025)->Arg(16000);

// 40 ms of 48000 Hz audio down to ASF's 16000 and FLV's 11025: the
// anti-alias filter runs on every input sample.
void BM_ResamplerDown(benchmark::State& state)
{
    const int32_t outRate = static_cast<int32_t>(state.range(0));
    // 1920 samples are 40 ms at 48000 Hz; they come down to about 640 at 16000 Hz or 441 at 11025
    // Hz.
    std::vector<uint8_t> in = Tone(1920, 48000);
    std::vector<uint8_t> out(0x10000);
    ResamplerState* resampler = nullptr;
    ResamplerInit(&resampler);
    ResamplerConfigure(resampler, 48000, outRate, 2);
    for (auto _ : state) {
        PcmBlock a{in.data(), 48000, static_cast<uint32_t>(in.size()), 16, 2, 1};
        PcmBlock b{out.data(), 0, static_cast<uint32_t>(out.size()), 16, 2, 1};
        ResamplerProcess(resampler, &a, &b);
        benchmark::DoNotOptimize(b.length);
    }
    ResamplerFree(resampler);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1920);
}
BENCHMARK(BM_ResamplerDown)->Arg(16000)->Arg(11025);

// A second of 8000 Hz mono through the encoder at the MP4 writer's 16 kb/s.
void BM_AacEncoder(benchmark::State& state)
{
    // Checked before anything is created, so the early return has nothing to release.
    if (!AacEncoderAvailable()) {
        state.SkipWithError("built without an AAC encoder");
        return;
    }
    std::vector<uint8_t> in = Tone(8000, 8000);
    std::vector<uint8_t> out(0x10000);
    AacEncoderContext* encoder = nullptr;
    AacEncCreate(&encoder);
    const AacEncoderConfig config{8000, 1, 16000};
    AacEncOpen(&config, encoder);
    // One open encoder takes every iteration's second of sound as a continuing stream, without a
    // flush in between; creating, opening and closing it are not timed.
    for (auto _ : state) {
        PcmBlock block{in.data(), 8000, static_cast<uint32_t>(in.size()), 16, 2, 1};
        uint32_t length = 0;
        AacEncEncode(encoder, &block, out.data(), static_cast<uint32_t>(out.size()), &length);
        benchmark::DoNotOptimize(length);
    }
    AacEncClose(encoder);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 8000);
}
BENCHMARK(BM_AacEncoder)->Unit(benchmark::kMillisecond);

}  // namespace
