// Bytes → a whole conversion into ASF: the file, the stream form into a file,
// the stream form to the callback, or the file type opened for a callback
// (parsed, nothing delivered).
#include "conversion_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vtfuzz::ConversionForm kForms[] = {{VT_CONTAINER_ASF_FILE, false},
                                                    {VT_CONTAINER_ASF_STREAM, false},
                                                    {VT_CONTAINER_ASF_STREAM, true},
                                                    {VT_CONTAINER_ASF_FILE, true}};
    vtfuzz::RunConversion(kForms, 4, data, size);
    return 0;
}
