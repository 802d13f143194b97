#include "muxer_factory.h"

// Placeholder until the MP4 muxer lands.
CMuxerBase* CreateMp4Muxer(const MuxParams*)
{
    return nullptr;
}
