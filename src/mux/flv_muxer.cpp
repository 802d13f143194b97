#include "muxer_factory.h"

// Placeholder until the FLV muxer lands.
CMuxerBase* CreateFlvMuxer(uint32_t, const MuxParams*)
{
    return nullptr;
}
