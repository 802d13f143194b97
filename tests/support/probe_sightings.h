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

// The key's four bytes alone.
Bytes KeyBytes(uint32_t key);

}  // namespace vtest

#endif
