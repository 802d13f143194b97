// Throughput of the PCM audio path and of the FLV and ASF muxers.
#include <benchmark/benchmark.h>

#include <vector>

#include "mux/common/mux.h"
#include "writers/pcm_transcoder.h"

namespace {

// Measures how fast A-law audio is converted to several output rates and how fast video frames are
// muxed into the FLV and ASF stream forms. Each benchmark prepares one fixed input outside the
// timed loop and passes it in again on every iteration, counting throughput in input bytes. The
// muxer's output goes to a callback that drops it, so no disk time is measured.
void BM_PcmTranscoderAlaw(benchmark::State& state)
{
    const uint32_t outRate = static_cast<uint32_t>(state.range(0));
    std::vector<uint8_t> payload(320);
    // Since 37 is odd, the products modulo 256 run through all 256 byte values before repeating,
    // so the 320 bytes cover every A-law code.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 37);
    std::vector<uint8_t> out(0x100000);
    CPcmTranscoder transcoder;
    transcoder.Init();
    FrameInfo frame{};
    frame.type = FRAME_TYPE_AUDIO;
    frame.encoding = ENC_G711_ALAW;
    frame.payload = payload.data();
    frame.payloadLength = static_cast<uint32_t>(payload.size());
    frame.sampleRate = 8000;
    frame.channels = 1;
    for (auto _ : state) {
        transcoder.Configure(8000, outRate, 16, 1);
        // Convert receives a pointer to this length, so it is set back to the full capacity before
        // every call.
        uint32_t length = static_cast<uint32_t>(out.size());
        transcoder.Convert(&frame, out.data(), &length);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_PcmTranscoderAlaw)->Arg(8000)->Arg(11025)->Arg(16000);

int Discard(MuxOutput*, void*)
{
    return 0;
}

void BM_MuxVideo(benchmark::State& state)
{
    std::vector<uint8_t> unit(20000, 0x5A);
    const uint8_t head[] = {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x1E, 0, 0, 0, 1, 0x68, 0xEE, 0, 0, 0, 1, 0x65};
    // The 19 head bytes replace the start of the unit; the 0x5A filler behind them can't form
    // another start code.
    std::copy(head, head + sizeof head, unit.begin());
    MuxParams params{20, nullptr, nullptr, nullptr, Discard};
    MuxHandle muxer = Mux_Create(static_cast<uint32_t>(state.range(0)), &params);
    Mux_Start(muxer, 0);
    MuxFrame frame{};
    frame.size = kMuxFrameSize;
    frame.data = unit.data();
    frame.length = static_cast<uint32_t>(unit.size());
    frame.mediaType = 1;
    frame.codec = 4;
    frame.width = 704;
    frame.height = 576;
    frame.frameRate = 25;
    for (auto _ : state)
        benchmark::DoNotOptimize(Mux_InputFrame(muxer, &frame));
    Mux_Destroy(muxer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(unit.size()));
}
BENCHMARK(BM_MuxVideo)->Arg(MUX_TYPE_FLV_STREAM)->Arg(MUX_TYPE_ASF_STREAM);

}  // namespace
