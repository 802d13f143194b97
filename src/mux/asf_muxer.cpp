#include "muxer_factory.h"

// Placeholder until the ASF muxer lands.
CMuxerBase* CreateAsfMuxer(uint32_t, const MuxParams*)
{
    return nullptr;
}
