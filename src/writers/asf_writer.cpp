/*
 * Sets up the PCM writer for ASF output, telling it whether the form is a stream.
 */
#include "writers/asf_writer.h"

#include <new>

#include "writers/writer_factory.h"

CAsfWriter::CAsfWriter(const OutputFormat& format)
    : CPcmWriter(static_cast<uint32_t>(format.containerType), format.muxType, format.form == FORM_STREAM)
{
}

CWriterBase* CreateAsfWriter(const OutputFormat& format)
{
    return new (std::nothrow) CAsfWriter(format);
}
