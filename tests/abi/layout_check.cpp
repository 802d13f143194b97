// Compiled for 32-bit x86 by the abi_layout_check test: the structures a
// 32-bit Windows host would share keep their sizes.
#include <cstddef>

#include "mux/common/mux.h"
#include "media/frame_info.h"
#include "vintrel/vintrel.h"
#include "writers/writer_base.h"

static_assert(sizeof(void*) == 4, "compiled for a 32-bit target");
static_assert(sizeof(FrameInfo) == 252, "FrameInfo: 63 fields of 32 bits");
// The 32-bit fields end at 21 * 4 = 84, and 8-byte alignment, as on 32-bit Windows, moves
// decodeTime to 88. A target that aligns 64-bit fields to 4 would put it at 84.
static_assert(sizeof(MuxFrame) == 96 && offsetof(MuxFrame, decodeTime) == 88,
              "MuxFrame: 21 fields of 32 bits and a 64-bit time");
static_assert(sizeof(WriterFrameParams) == 32, "WriterFrameParams: 8 fields of 32 bits");
static_assert(sizeof(MuxParams) == 20, "MuxParams: 5 fields of 32 bits");
static_assert(sizeof(VT_Stats) == 48, "VT_Stats: the host's structure of VT_GetStats");
static_assert(sizeof(VT_StreamStats) == 40, "VT_StreamStats: 10 fields of 32 bits");
// From streams at 80 to the dates at 400 there are 320 bytes, the room of eight 40-byte
// VT_StreamStats, so growing that structure would move the later fields.
static_assert(offsetof(VT_StatsEx, stats) == 8 && offsetof(VT_StatsEx, streams) == 80 &&
                  offsetof(VT_StatsEx, recordingStartMs) == 400 && offsetof(VT_StatsEx, outputFiles) == 416 &&
                  sizeof(VT_StatsEx) == 424,
              "VT_StatsEx: its fields stay where older hosts expect them");
