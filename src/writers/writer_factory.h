// Creation functions of the concrete writers.
#ifndef VINTREL_WRITERS_WRITER_FACTORY_H
#define VINTREL_WRITERS_WRITER_FACTORY_H

#include <cstdint>

#include "media/output_formats.h"
#include "writer_base.h"

CWriterBase* CreateMp4Writer();
// The format is the entry CreateWriter looked up and checked for null; the MP4 and HLS writers are
// created without one.
CWriterBase* CreateFlvWriter(const OutputFormat& format);
CWriterBase* CreateFmp4Writer(const OutputFormat& format);
CWriterBase* CreateAsfWriter(const OutputFormat& format);
CWriterBase* CreateHlsWriter();

#endif
