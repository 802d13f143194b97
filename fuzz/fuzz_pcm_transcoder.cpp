// Audio frames of arbitrary encoding, rate, channel count and payload → the
// PCM transcoder, converted in pieces that must fit the output buffer.
#include <cstdlib>
#include <vector>

#include "mux_frame_feed.h"
#include "writers/pcm_transcoder.h"

// Each round of the loop reads one audio frame and one output format from the input, configures
// the transcoder, then converts the payload first in pieces and then in one call. One transcoder
// serves all rounds, so whatever state a round leaves behind meets the next format. A reported
// length above the given capacity aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const uint32_t kEncodings[] = {14, 22, 7, 16, 26, 0};
    static const uint32_t kRates[] = {0, 1, 5000, 8000, 11025, 16000, 22050, 44100, 48000, 96000};
    static const uint32_t kOutRates[] = {5512, 11025, 16000, 22050, 44100, 0};
    static std::vector<uint8_t> out(0x100000);
    vfuzz::InputReader in(data, size);
    CPcmTranscoder transcoder;
    transcoder.Init();
    while (!in.AtEnd()) {
        FrameInfo frame{};
        frame.type = FRAME_TYPE_AUDIO;
        frame.encoding = kEncodings[in.U8() % 6];
        const uint8_t rate = in.U8();
        frame.sampleRate = rate == 0xFF ? in.U32() : kRates[rate % 10];
        frame.channels = in.U8() % 4;
        const uint32_t outRate = kOutRates[in.U8() % 6];
        const uint32_t outChannels = in.U8() & 0x10 ? 2 : 1;
        // Odd, from 1 to 16383, so it never holds a whole number of 16-bit samples and stays well
        // inside out.
        const uint32_t capacity = 1 + (in.U16() % 8192u) * 2u;
        size_t taken = 0;
        frame.payload = in.Take(in.U16(), &taken);
        frame.payloadLength = static_cast<uint32_t>(taken);
        if (transcoder.Configure(frame.sampleRate, outRate, 16, outChannels) != 0)
            continue;
        const uint32_t piece = transcoder.MaxPieceLength(&frame, capacity);
        // A piece of 0 skips the loop, which could not advance; 1000 bytes in pieces of 400 go as
        // 400, 400 and 200.
        for (uint32_t offset = 0; piece > 0 && offset < frame.payloadLength; offset += piece) {
            FrameInfo part = frame;
            part.payload = frame.payload + offset;
            part.payloadLength = frame.payloadLength - offset < piece ? frame.payloadLength - offset : piece;
            uint32_t length = capacity;
            transcoder.Convert(&part, out.data(), &length);
            if (length > capacity)
                std::abort();
        }
        // The whole payload gets the same capacity, even where it is longer than one piece.
        uint32_t whole = capacity;
        transcoder.Convert(&frame, out.data(), &whole);
        if (whole > capacity)
            std::abort();
    }
    transcoder.Shutdown();
    return 0;
}
