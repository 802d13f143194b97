// Creation functions of the concrete muxers, one per container family.
#ifndef VINTREL_MUX_MUXER_FACTORY_H
#define VINTREL_MUX_MUXER_FACTORY_H

#include <cstdint>

#include "mux/common/muxer_base.h"

// Each returns a new muxer or null when it cannot be allocated.
CMuxerBase* CreateMp4Muxer(const MuxParams* params);
CMuxerBase* CreateFlvMuxer(uint32_t type, const MuxParams* params);  // types 4 and 8
CMuxerBase* CreateFmp4Muxer(uint32_t type, const MuxParams* params);  // types 10 and 11
CMuxerBase* CreateAsfMuxer(uint32_t type, const MuxParams* params);  // types 1 and 5
CMuxerBase* CreateHlsMuxer(const MuxParams* params);  // type 14

#endif
