#include "writers/fmp4_writer.h"

#include <new>

#include "writers/writer_factory.h"

CWriterBase* CreateFmp4Writer(uint32_t type)
{
    return new (std::nothrow) CFmp4Writer(type);
}

CFmp4Writer::CFmp4Writer(uint32_t type)
    : CMp4Writer(type == VT_CONTAINER_FMP4_STREAM ? MUX_TYPE_FMP4_STREAM : MUX_TYPE_FMP4,
                 type == VT_CONTAINER_FMP4_STREAM),
      m_type(type)
{
}
