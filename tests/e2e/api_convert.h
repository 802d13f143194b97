// Conversions through the exported functions, in every delivery form, for
// the end-to-end tests.
#ifndef VINTREL_TESTS_E2E_API_CONVERT_H
#define VINTREL_TESTS_E2E_API_CONVERT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace vtest {

// How the conversion hands over its output: a file it writes itself, the
// stream form written into a file, or the stream form given to the callback.
enum class Delivery { File, StreamFile, Callback };

inline void VT_CALL CollectOutput(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), data, data + length);
}

// Feeds the input in 64 KiB blocks, ends and closes the conversion.
inline void FeedAndClose(VT_HANDLE handle, const Bytes& input)
{
    for (size_t pos = 0; pos < input.size(); pos += 65536) {
        const size_t n = std::min<size_t>(65536, input.size() - pos);
        VT_InputData(handle, input.data() + pos, static_cast<uint32_t>(n));
    }
    EXPECT_EQ(VT_EndInput(handle), VT_OK);
    EXPECT_EQ(VT_Close(handle), VT_OK);
}

// Converts into path: with fileType for Delivery::File, with streamType for
// the two stream forms (what the callback receives is written to path).
inline bool ConvertThroughApi(int32_t fileType, int32_t streamType, Delivery delivery, const Bytes& input,
                              const std::string& path)
{
    VT_HANDLE handle = nullptr;
    if (delivery == Delivery::Callback) {
        Bytes out;
        if (VT_Open(streamType, CollectOutput, &out, &handle) != VT_OK)
            return false;
        FeedAndClose(handle, input);
        return WriteFile(path, out);
    }
    if (VT_OpenFile(delivery == Delivery::File ? fileType : streamType, path.c_str(), 1, &handle) != VT_OK)
        return false;
    FeedAndClose(handle, input);
    return true;
}

}  // namespace vtest

#endif
