/*
 * Fills the cache through the script only when no non-empty file is there yet.
 */
#include "support/damaged_sps.h"

#include "support/media.h"

namespace vtest {

std::string DamagedSpsStreamPath()
{
    static const std::string path = [] {
        const std::string made = FfmpegCachedPath("damaged_sps_main_176x144", "ts");
        Bytes existing;
        if (ReadFile(made, &existing) && !existing.empty())
            return made;
        const std::string script = std::string(VT_TEST_SOURCE_DIR) + "/tests/support/make-damaged-sps.sh";
        // A failure becomes an empty path, which the static keeps for the whole process.
        return Run("bash " + Quote(script) + " " + Quote(made)) == 0 ? made : std::string();
    }();
    return path;
}

}  // namespace vtest
