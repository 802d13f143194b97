// N conversions at once through the API, one per thread, each reading the
// input file in 64 KiB blocks and writing its own output file: the throughput
// of a host that converts many recordings side by side.
//
// Usage: parallel_convert THREADS INPUT OUTPUT_PREFIX [flv|asf|mp4]
//   writes OUTPUT_PREFIX0.EXT ... OUTPUT_PREFIX<THREADS-1>.EXT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vintrel/vintrel.h"

namespace {

// Runs the same conversion on several threads, where each call of Convert has its own input file,
// library handle and output file. Main calls VT_Init before the first thread starts and VT_Cleanup
// after the last has been joined. Convert returns 0 or 1, and main adds these up to count the
// failures.
int Convert(const std::string& input, const std::string& output, int32_t type)
{
    std::FILE* in = std::fopen(input.c_str(), "rb");
    if (!in)
        return 1;
    VT_HANDLE handle = nullptr;
    if (VT_OpenFile(type, output.c_str(), 1, &handle) != VT_OK) {
        std::fclose(in);
        return 1;
    }
    std::vector<unsigned char> block(65536);
    int rc = 0;
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), in);
        if (got == 0)
            break;
        const int32_t status = VT_InputData(handle, block.data(), static_cast<uint32_t>(got));
        // Only a failed write or lack of memory ends the loop early; after any other status the
        // next block is still fed.
        if (status == VT_ERR_OUTPUT_WRITE || status == VT_ERR_NO_MEMORY) {
            rc = 1;
            break;
        }
    }
    // Runs after an early stop too, and can only set rc to 1, so an earlier failure isn't lost.
    if (VT_EndInput(handle) != VT_OK)
        rc = 1;
    VT_Close(handle);
    std::fclose(in);
    return rc;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s THREADS INPUT OUTPUT_PREFIX [flv|asf|mp4]\n", argv[0]);
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const std::string kind = argc > 4 ? argv[4] : "flv";
    // An unknown kind falls through to FLV here, but the check below rejects it before type is
    // used.
    const int32_t type = kind == "asf" ? VT_CONTAINER_ASF_FILE
                         : kind == "mp4" ? VT_CONTAINER_MP4_FILE
                                         : VT_CONTAINER_FLV_FILE;
    if (threads < 1 || (kind != "flv" && kind != "asf" && kind != "mp4")) {
        std::fprintf(stderr, "%s: THREADS must be at least 1, the kind flv, asf or mp4\n", argv[0]);
        return 2;
    }
    VT_Init();
    // Sized before the threads start, so the vector never moves while they write, and each thread
    // writes only its own element.
    std::vector<int> results(static_cast<size_t>(threads), 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // i is captured by value because the loop goes on changing it; the other locals can be
        // references, as main joins all threads before they go away.
        workers.emplace_back([&, i] {
            results[static_cast<size_t>(i)] = Convert(argv[2], std::string(argv[3]) + std::to_string(i) + "." + kind, type);
        });
    }
    int failed = 0;
    for (int i = 0; i < threads; ++i) {
        workers[static_cast<size_t>(i)].join();
        failed += results[static_cast<size_t>(i)];
    }
    VT_Cleanup();
    if (failed) {
        std::fprintf(stderr, "%s: %d of %d conversions failed\n", argv[0], failed, threads);
        return 1;
    }
    return 0;
}
