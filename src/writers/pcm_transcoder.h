// Turns a writer's audio frames into 16-bit PCM at the writer's rate:
// decoding, channel conversion and resampling, state carried across frames.
#ifndef VINTREL_WRITERS_PCM_TRANSCODER_H
#define VINTREL_WRITERS_PCM_TRANSCODER_H

#include <cstdint>

#include "media/frame_info.h"
#include "resampler.h"
#include "work_buffer.h"

class CPcmTranscoder {
public:
    static constexpr uint32_t kSampleBufferSize = 0x100000;
    // Lower input rates are refused: no real audio has them, and up-sampling
    // from them would multiply a frame's samples without bound.
    static constexpr uint32_t kMinInputRate = 1000;

    CPcmTranscoder();
    ~CPcmTranscoder();
    CPcmTranscoder(const CPcmTranscoder&) = delete;
    CPcmTranscoder& operator=(const CPcmTranscoder&) = delete;

    int32_t Init();
    // Passes on ResamplerConfigure's code; -1 before Init.
    int32_t Configure(uint32_t inRate, uint32_t outRate, uint32_t bitsPerSample, uint32_t outChannels);
    // Converts frame into out; *outLength holds the room on entry and the
    // bytes produced on return. -1 (and *outLength 0) when nothing could be
    // produced: no decoder for the encoding, a sample rate below kMinInputRate, or a payload too
    // large for one call (see MaxPieceLength).
    int32_t Convert(const FrameInfo* frame, uint8_t* out, uint32_t* outLength);
    int32_t Shutdown();

    // The largest payload piece of frame whose conversion fits both the sample
    // buffer and outCapacity bytes of output, in whole sample frames; 0 when
    // not even one fits or the frame cannot be converted.
    uint32_t MaxPieceLength(const FrameInfo* frame, uint32_t outCapacity) const;

private:
    bool m_ready = false;
    ResamplerState* m_resampler = nullptr;
    WorkBuffer m_samples;
    uint32_t m_inRate = 0;
    uint32_t m_outRate = 0;
    uint32_t m_bitsPerSample = 0;
    uint32_t m_outChannels = 0;
};

#endif
