#include "writer_factory.h"

// Placeholder until the FLV writer lands.
CWriterBase* CreateFlvWriter(uint32_t)
{
    return nullptr;
}
