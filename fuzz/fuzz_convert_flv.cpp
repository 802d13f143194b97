// Bytes → a whole conversion into FLV: the file, the stream form into a file,
// the stream form to the callback, or the file type opened for a callback
// (parsed, nothing delivered); with PCM audio and with AAC audio.
#include "conversion_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const vtfuzz::ConversionForm kForms[] = {{VT_CONTAINER_FLV_FILE, false},
                                                    {VT_CONTAINER_FLV_STREAM, false},
                                                    {VT_CONTAINER_FLV_STREAM, true},
                                                    {VT_CONTAINER_FLV_FILE, true},
                                                    {VT_CONTAINER_FLV_AAC_FILE, false},
                                                    {VT_CONTAINER_FLV_AAC_STREAM, false},
                                                    {VT_CONTAINER_FLV_AAC_STREAM, true}};
    vtfuzz::RunConversion(kForms, sizeof kForms / sizeof kForms[0], data, size);
    return 0;
}
