#include "writers/flv_writer.h"

#include <new>

#include "writers/writer_factory.h"

CFlvWriter::CFlvWriter(const OutputFormat& format)
    : CPcmWriter(static_cast<uint32_t>(format.containerType), format.muxType, format.form == FORM_STREAM)
{
}

uint32_t CFlvWriter::AudioRateFor(uint32_t inputRate)
{
    if (inputRate <= 5512)
        return 5512;
    if (inputRate <= 11025)
        return 11025;
    if (inputRate <= 22050)
        return 22050;
    return 44100;
}

CWriterBase* CreateFlvWriter(const OutputFormat& format)
{
    return new (std::nothrow) CFlvWriter(format);
}
