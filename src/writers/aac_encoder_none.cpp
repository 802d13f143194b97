// The AAC adapter of a build without an AAC encoder: contexts are made and
// closed as usual, but no encoder ever opens.
#include "writers/aac_encoder.h"
#include "writers/aac_encoder_checks.h"

#include <new>

// Empty, but still allocated, so that Create hands out a non-null pointer that the argument checks
// accept and Close can delete.
struct AacEncoderContext {};

bool AacEncoderAvailable()
{
    return false;
}

int32_t AacEncCreate(AacEncoderContext** context)
{
    if (!context)
        return AACENC_NULL_ARGUMENT;
    *context = new (std::nothrow) AacEncoderContext;
    return *context ? AACENC_OK : AACENC_NO_MEMORY;
}

int32_t AacEncOpen(const AacEncoderConfig* config, AacEncoderContext* context)
{
    if (int32_t rc = AacCheckOpenArguments(config, context))
        return rc;
    // Reached only with usable arguments: a null pointer or zero channels has already returned -2
    // or -8 from the shared check.
    return AACENC_NO_MEMORY;
}

int32_t AacEncEncode(AacEncoderContext* context, const PcmBlock* block, uint8_t* out, uint32_t, uint32_t* outLength)
{
    if (int32_t rc = AacCheckEncodeArguments(context, block, out, outLength))
        return rc;
    *outLength = 0;
    // The arguments are judged first, so a null pointer gives -2 and an odd length -3. *outLength
    // is already 0 here, so a caller that adds it to a running total counts nothing.
    return AACENC_BAD_CHANNELS;
}

int32_t AacEncFlush(AacEncoderContext* context, uint8_t* out, uint32_t, uint32_t* outLength)
{
    if (!context || !out || !outLength)
        return AACENC_NULL_ARGUMENT;
    *outLength = 0;
    return AACENC_BAD_CHANNELS;
}

uint32_t AacEncDelay(const AacEncoderContext*)
{
    return 0;
}

uint64_t AacEncSamplesTaken(const AacEncoderContext*)
{
    return 0;
}

int32_t AacEncClose(AacEncoderContext* context)
{
    if (!context)
        return AACENC_NULL_ARGUMENT;
    delete context;
    return AACENC_OK;
}
