// Shared by the whole-conversion harnesses: the input is converted through
// the exported functions into one output form of a container, pushed in
// block sizes taken from the input itself, then ended and closed.
#ifndef VINTREL_FUZZ_CONVERSION_FEED_H
#define VINTREL_FUZZ_CONVERSION_FEED_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "vintrel/vintrel.h"

namespace vtfuzz {

// How a conversion delivers its output.
struct ConversionForm {
    int32_t type;   // VT_CONTAINER_*
    bool callback;  // VT_Open to a callback instead of VT_OpenFile
};

inline void VT_CALL CollectOutput(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<std::vector<uint8_t>*>(user);
    // Every byte handed out is read, so that a bad pointer or length shows.
    out->insert(out->end(), data, data + length);
}

// One output file per process: libFuzzer's jobs run as separate processes.
inline const std::string& OutputPath()
{
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/vintrel-fuzz-" + std::to_string(getpid()) + ".out";
    }();
    return path;
}

// Byte 0 picks the form, bytes 1 and 2 the block sizes; the rest is the
// recording.
inline void RunConversion(const ConversionForm* forms, size_t formCount, const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    const ConversionForm& form = forms[data[0] % formCount];
    size_t block = 1u + data[1] * 97u;
    const uint32_t step = data[2];
    data += 3;
    size -= 3;
    std::vector<uint8_t> streamed;
    VT_HANDLE handle = nullptr;
    const int32_t opened = form.callback ? VT_Open(form.type, CollectOutput, &streamed, &handle)
                                         : VT_OpenFile(form.type, OutputPath().c_str(), 1, &handle);
    if (opened != VT_OK)
        return;
    for (size_t pos = 0; pos < size;) {
        const size_t n = block < size - pos ? block : size - pos;
        VT_InputData(handle, data + pos, static_cast<uint32_t>(n));
        pos += n;
        block = 1u + (block * 13u + step) % 30000u;
    }
    VT_EndInput(handle);
    VT_Stats stats{};
    VT_GetStats(handle, &stats);
    VT_Close(handle);
    // The counter of output bytes is what the host received, or the length
    // of the finished file (a file that got nothing is removed).
    if (form.callback) {
        if (stats.outputBytes != streamed.size())
            __builtin_trap();
    } else {
        struct stat st;
        if (stat(OutputPath().c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) != stats.outputBytes)
            __builtin_trap();
        std::remove(OutputPath().c_str());
    }
}

}  // namespace vtfuzz

#endif
