// Turns a frame's audio into ADTS-framed AAC: G.711 and PCM are decoded to
// 16-bit samples and encoded at the frame's own rate and channel count; AAC
// passes through unchanged.
#ifndef VINTREL_WRITERS_AAC_TRANSCODER_H
#define VINTREL_WRITERS_AAC_TRANSCODER_H

#include <cstdint>

#include "media/frame_info.h"
#include "writers/aac_encoder.h"
#include "writers/work_buffer.h"

class CAacTranscoder {
public:
    static constexpr uint32_t kSampleBufferSize = 0x100000;

    CAacTranscoder();
    ~CAacTranscoder();
    CAacTranscoder(const CAacTranscoder&) = delete;
    CAacTranscoder& operator=(const CAacTranscoder&) = delete;

    int32_t Init();
    int32_t Configure(const AacEncoderConfig* config);
    // Converts one frame into out (outCapacity bytes); *outLength receives the
    // AAC bytes produced, possibly 0 while the encoder gathers samples.
    int32_t Convert(const FrameInfo& frame, uint8_t* out, uint32_t outCapacity, uint32_t* outLength);
    // Encodes whatever the encoder still holds at the end of a recording.
    int32_t Flush(uint8_t* out, uint32_t outCapacity, uint32_t* outLength);
    int32_t Shutdown();
    bool ready() const { return m_ready; }
    // The encoder's priming samples, and the source samples it has taken in.
    uint32_t Delay() const { return AacEncDelay(m_encoder); }
    uint64_t SourceSamples() const { return AacEncSamplesTaken(m_encoder); }

private:
    int32_t Encode(const FrameInfo& frame, uint8_t* out, uint32_t outCapacity, uint32_t* outLength);

    bool m_ready = false;
    AacEncoderContext* m_encoder = nullptr;
    PcmBlock m_block{};
    WorkBuffer m_samples;
};

#endif
