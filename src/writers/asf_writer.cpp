/*
 * Sets up the shared PCM writer for ASF; the stream type selects the streaming muxer, any other
 * type the file form.
 */
#include "writers/asf_writer.h"

#include <new>

#include "writers/writer_factory.h"

CAsfWriter::CAsfWriter(uint32_t type)
    : CPcmWriter(type, type == VT_CONTAINER_ASF_STREAM ? MUX_TYPE_ASF_STREAM : MUX_TYPE_ASF,
                 type == VT_CONTAINER_ASF_STREAM)
{
}

CWriterBase* CreateAsfWriter(uint32_t type)
{
    return new (std::nothrow) CAsfWriter(type);
}
