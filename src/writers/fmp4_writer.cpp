/*
 * Sets up the MP4 writer with the format's mux type and stream flag and keeps its container type.
 */
#include "writers/fmp4_writer.h"

#include <new>

#include "writers/writer_factory.h"

CWriterBase* CreateFmp4Writer(const OutputFormat& format)
{
    return new (std::nothrow) CFmp4Writer(format);
}

CFmp4Writer::CFmp4Writer(const OutputFormat& format)
    : CMp4Writer(format.muxType, format.form == FORM_STREAM), m_type(static_cast<uint32_t>(format.containerType))
{
}
