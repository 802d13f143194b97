#include "writer_factory.h"

// Placeholder until the MP4 writer lands.
CWriterBase* CreateMp4Writer()
{
    return nullptr;
}
