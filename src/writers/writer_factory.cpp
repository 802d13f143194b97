/*
 * Maps a container type to a new writer through its output format's family; a type without a
 * format, or a family without a case, gives null.
 */
#include "writer_factory.h"

CWriterBase* CreateWriter(uint32_t type)
{
    const OutputFormat* format = OutputFormatOfContainer(static_cast<int32_t>(type));
    if (!format)
        return nullptr;
    switch (format->family) {
    case OUTPUT_MP4:
        return CreateMp4Writer();
    case OUTPUT_FLV:
        return CreateFlvWriter(*format);
    case OUTPUT_ASF:
        return CreateAsfWriter(*format);
    case OUTPUT_FMP4:
        return CreateFmp4Writer(*format);
    case OUTPUT_HLS:
        return CreateHlsWriter();
    }
    return nullptr;
}
