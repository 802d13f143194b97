// Audio decoders that turn a frame's G.711 or PCM payload into 16-bit linear
// samples.
#ifndef VINTREL_WRITERS_AUDIO_DECODER_H
#define VINTREL_WRITERS_AUDIO_DECODER_H

#include <cstdint>

#include "media/frame_info.h"

// Expand count code bytes into count samples; *outLength = 2 × count; return 1.
int32_t AlawToLinear(const uint8_t* codes, int16_t* out, uint32_t count, uint32_t* outLength);
int32_t UlawToLinear(const uint8_t* codes, int16_t* out, uint32_t count, uint32_t* outLength);

class CAudioDecoder {
public:
    virtual ~CAudioDecoder() = default;
    // Decodes frame's payload into out; *outLength receives the byte count.
    virtual int32_t Decode(const FrameInfo* frame, uint8_t* out, uint32_t* outLength) = 0;
};

// ENC_G711_ALAW and ENC_G711_ULAW: one sample per byte; returns 1, or -1 for any
// other encoding.
class CG711Decoder : public CAudioDecoder {
public:
    int32_t Decode(const FrameInfo* frame, uint8_t* out, uint32_t* outLength) override;
};

// ENC_PCM8 and ENC_PCM16.
class CPcmDecoder : public CAudioDecoder {
public:
    int32_t Decode(const FrameInfo* frame, uint8_t* out, uint32_t* outLength) override;
};

// The decoder for an encoding (G.711 or PCM), or null.
CAudioDecoder* CreateAudioDecoder(uint32_t encoding);

// Bytes one sample of an encoding takes in a payload: 1 for G.711 and 8-bit
// PCM; for PCM16 3 when the frame states 24 bits, else 2; 0 for an encoding
// without a decoder.
uint32_t PcmSampleBytes(uint32_t encoding, uint32_t bitsPerSample);

// Decodes one frame's payload into signed 16-bit samples in out (room for
// 2 × payloadLength bytes): G.711 expanded, 16-bit PCM copied, 24-bit PCM cut
// to its top 16 bits, 8-bit PCM (unsigned) recentred as (x - 128) * 256.
// Returns the byte count, 0 for an encoding without a decoder.
uint32_t DecodeToPcm16(const FrameInfo* frame, uint8_t* out);

#endif
