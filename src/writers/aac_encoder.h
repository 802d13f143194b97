// The AAC encoder adapter: gathers 16-bit PCM into whole encoder frames of
// 1024 samples per channel and returns MPEG-4 AAC Low Complexity in ADTS
// frames. Only this adapter knows the encoding library; which one, if any, is
// chosen when the library is built (VT_AAC_LIBAVCODEC).
#ifndef VINTREL_WRITERS_AAC_ENCODER_H
#define VINTREL_WRITERS_AAC_ENCODER_H

#include <cstdint>

#include "writers/resampler.h"  // PcmBlock

struct AacEncoderConfig {
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t bitRate;  // total over all channels, bits per second
};

enum AacEncResult : int32_t {
    AACENC_OK = 0,
    AACENC_NO_MEMORY = -1,
    AACENC_NULL_ARGUMENT = -2,
    AACENC_BAD_LENGTH = -3,
    AACENC_CLOSE_FAILED = -4,
    AACENC_OUTPUT_FULL = -5,
    AACENC_BAD_CONFIG = -6,
    AACENC_BAD_BLOCK_ALIGN = -7,
    AACENC_BAD_CHANNELS = -8,
};

struct AacEncoderContext;

// False in a build without an AAC encoder: no encoder opens (-1) and every
// block is refused (-8), so only AAC passed through reaches an MP4 file.
bool AacEncoderAvailable();

int32_t AacEncCreate(AacEncoderContext** context);
// -1 for a context already open. After a refused configuration (-6) or a
// flush the context takes no more samples (-8).
int32_t AacEncOpen(const AacEncoderConfig* config, AacEncoderContext* context);
// Encodes every complete encoder frame; the rest stays buffered. out holds
// outCapacity bytes; *outLength receives the bytes produced. A frame that does
// not fit is dropped and -5 returned.
int32_t AacEncEncode(AacEncoderContext* context, const PcmBlock* block, uint8_t* out, uint32_t outCapacity,
                     uint32_t* outLength);
// Encodes the buffered samples and everything the encoder still holds; the
// context then takes no more samples.
int32_t AacEncFlush(AacEncoderContext* context, uint8_t* out, uint32_t outCapacity, uint32_t* outLength);
int32_t AacEncClose(AacEncoderContext* context);
// Samples per channel of encoder delay at the start of its output (priming);
// 0 before the context is open.
uint32_t AacEncDelay(const AacEncoderContext* context);
// Samples per channel the encoder has taken in since it was opened.
uint64_t AacEncSamplesTaken(const AacEncoderContext* context);

// Upper bound of the bytes one encoder frame (ADTS header included) takes:
// at most 6144 bits per channel and the 7-byte header.
constexpr uint32_t AacMaxFrameBytes(uint32_t channels)
{
    return 7 + 768 * channels;
}

#endif
