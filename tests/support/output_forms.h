// The container outputs a conversion can produce, as one table, and the
// masking that makes two outputs comparable byte by byte.
#ifndef VINTREL_TESTS_SUPPORT_OUTPUT_FORMS_H
#define VINTREL_TESTS_SUPPORT_OUTPUT_FORMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/recordings.h"
#include "support/test_env.h"

namespace vtest {

struct OutputForm {
    const char* name;       // a C identifier: it names tests and files
    uint32_t container;     // kInMp4, kInFmp4, kInFlv or kInAsf
    int32_t type;           // VT_CONTAINER_*
    bool stream;            // the stream form (FLV, ASF and fragmented MP4)
    bool callback;          // through VT_Open and the callback instead of into a file
    const char* extension;  // "mp4", "flv", "asf"
    const char* cliArgs;    // the same output from `vintrel convert`; callback forms write to stdout
};

// MP4 file; fragmented MP4, FLV (with PCM and with AAC audio) and ASF as
// file, stream form into a file, stream form to the callback.
const std::vector<OutputForm>& OutputForms();
const OutputForm* FindOutputForm(const std::string& name);

// Whether the container holds the recording's encodings: FLV takes only
// H.264 video; every audio reaches FLV and ASF, as it is or converted.
bool Carries(const OutputForm& form, const Recording& recording);

// The output with the creation times the muxers take from the clock (MP4
// mvhd, tkhd and mdhd; the ASF file's File Properties) set to zero.
Bytes MaskCreationTimes(const Bytes& output, const OutputForm& form);

}  // namespace vtest

#endif
