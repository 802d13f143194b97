/*
 * Maps a container type to its writer, passing the type on where one creator serves both file and
 * stream forms; unknown types give null.
 */
#include "writer_factory.h"

CWriterBase* CreateWriter(uint32_t type)
{
    switch (type) {
    case VT_CONTAINER_MP4_FILE:
        return CreateMp4Writer();
    case VT_CONTAINER_FLV_FILE:
    case VT_CONTAINER_FLV_STREAM:
        return CreateFlvWriter(type);
    case VT_CONTAINER_ASF_FILE:
    case VT_CONTAINER_ASF_STREAM:
        return CreateAsfWriter(type);
    case VT_CONTAINER_FMP4_FILE:
    case VT_CONTAINER_FMP4_STREAM:
        return CreateFmp4Writer(type);
    default:
        return nullptr;
    }
}
