// Bytes → a whole conversion into an MP4 file.
#include "conversion_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vtfuzz::ConversionForm kForms[] = {{VT_CONTAINER_MP4_FILE, false}};
    vtfuzz::RunConversion(kForms, 1, data, size);
    return 0;
}
