#include "writer_factory.h"

// Placeholder until the ASF writer lands.
CWriterBase* CreateAsfWriter(uint32_t)
{
    return nullptr;
}
