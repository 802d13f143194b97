// The checks of the adapter's arguments that come before anything a back end
// does, so that every back end answers a bad call with the same code.
#ifndef VINTREL_WRITERS_AAC_ENCODER_CHECKS_H
#define VINTREL_WRITERS_AAC_ENCODER_CHECKS_H

#include "writers/aac_encoder.h"

inline int32_t AacCheckOpenArguments(const AacEncoderConfig* config, const AacEncoderContext* context)
{
    if (!config || !context)
        return AACENC_NULL_ARGUMENT;
    return config->channels < 1 ? AACENC_BAD_CHANNELS : AACENC_OK;
}

inline int32_t AacCheckEncodeArguments(const AacEncoderContext* context, const PcmBlock* block, const uint8_t* out,
                                       const uint32_t* outLength)
{
    if (!context || !block || !out || !block->data || !outLength)
        return AACENC_NULL_ARGUMENT;
    return block->length == 0 || (block->length & 1) != 0 ? AACENC_BAD_LENGTH : AACENC_OK;
}

#endif
