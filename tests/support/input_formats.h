// The converted input formats as one table: each row wraps a recording in its
// format and says which frames the parser must deliver. A format joins the
// end-to-end suites, the block-schedule check of the containers and the output
// digest with one row.
#ifndef VINTREL_TESTS_SUPPORT_INPUT_FORMATS_H
#define VINTREL_TESTS_SUPPORT_INPUT_FORMATS_H

#include <cstdint>
#include <vector>

#include "support/recordings.h"
#include "support/test_env.h"

namespace vtest {

struct BuiltInput {
    Bytes bytes;          // empty when the media could not be made
    uint32_t videoFrames = 0;  // frames the parser delivers with status 0
    uint32_t audioFrames = 0;
    // Audio frames delivered before the first video frame, which the MP4
    // container does not take (it starts its audio with the video).
    uint32_t audioAhead = 0;
};

struct InputFormat {
    const char* name;     // a C identifier: it names tests and files
    uint32_t streamType;  // what the probe recognises
    // Whether the format can hold the recording (its encodings, channels).
    bool (*carries)(const Recording& recording);
    BuiltInput (*build)(const Recording& recording);
    // The format holds audio only: its rows go through the checks that need
    // no video.
    bool audioOnly = false;
    // The format holds video only (a bare elementary stream): its rows skip
    // the suites that check the recording's audio.
    bool videoOnly = false;
};

const std::vector<InputFormat>& ConvertedInputFormats();

// The recording in the format; the format must carry it.
BuiltInput MakeInput(const InputFormat& format, const Recording& recording);

}  // namespace vtest

#endif
