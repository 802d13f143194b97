/*
 * Sets up the shared PCM writer for FLV, as file or stream, and picks its audio rate.
 */
#include "writers/flv_writer.h"

#include <new>

#include "writers/writer_factory.h"

CFlvWriter::CFlvWriter(uint32_t type)
    : CPcmWriter(type, type == VT_CONTAINER_FLV_STREAM ? MUX_TYPE_FLV_STREAM : MUX_TYPE_FLV,
                 type == VT_CONTAINER_FLV_STREAM)
{
}

uint32_t CFlvWriter::AudioRateFor(uint32_t inputRate)
{
    // Rates go up to the next step: 8000 becomes 11025. Above 22050 everything gets 44100, even
    // 48000.
    if (inputRate <= 5512)
        return 5512;
    if (inputRate <= 11025)
        return 11025;
    if (inputRate <= 22050)
        return 22050;
    return 44100;
}

CWriterBase* CreateFlvWriter(uint32_t type)
{
    return new (std::nothrow) CFlvWriter(type);
}
