// For each signature key the probe knows, the smallest bytes that show it the
// way a stream does: the frame, box or packet the key opens and what follows
// it, so that the key counts wherever these bytes stand.
#ifndef VINTREL_TESTS_SUPPORT_PROBE_SIGHTINGS_H
#define VINTREL_TESTS_SUPPORT_PROBE_SIGHTINGS_H

#include <cstdint>

#include "support/test_env.h"

namespace vtest {

// The bytes for key, which they select; empty for a key this table lacks.
Bytes ProbeSighting(uint32_t key);

// What a bare H.264 or H.265 stream opens with, up to the start code after
// its picture parameter set: a unit of the given first header byte (an
// access unit delimiter, SEI, or the stream's first parameter set), then the
// parameter sets.
Bytes H264Opening(uint8_t firstHeader);
Bytes H265Opening(uint8_t firstHeader);

// The key's four bytes alone.
Bytes KeyBytes(uint32_t key);

}  // namespace vtest

#endif
