// A transport stream whose first sequence parameter sets are damaged, for
// the tests of the library's diagnostics (made by make-damaged-sps.sh).
#ifndef VINTREL_TESTS_SUPPORT_DAMAGED_SPS_H
#define VINTREL_TESTS_SUPPORT_DAMAGED_SPS_H

#include <string>

#include "support/test_env.h"

namespace vtest {

// H.264 Main profile, 176x144, 100 pictures at 25 fps with a key frame every
// 5; the first 6 SPS claim profile 35 ("Invalid profile: 35"). Made once
// into the media cache; the path is empty when ffmpeg or python3 failed.
std::string DamagedSpsStreamPath();

}  // namespace vtest

#endif
