#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "block_source.h"
#include "commands.h"
#include "parse/input_formats.h"
#include "progress.h"
#include "vintrel/vintrel.h"

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The container named by --to or by the output's extension; empty when none.
std::string ChooseContainer(const ConvertOptions& options)
{
    if (!options.to.empty())
        return options.to;
    std::string out = Lower(options.output);
    auto endsWith = [&](const char* ext) {
        std::string e(ext);
        return out.size() >= e.size() && out.compare(out.size() - e.size(), e.size(), e) == 0;
    };
    if (endsWith(".mp4"))
        return "mp4";
    if (endsWith(".flv"))
        return "flv";
    if (endsWith(".asf") || endsWith(".wmv"))
        return "asf";
    return "";
}

void VT_CALL WriteToStdout(const unsigned char* data, uint32_t length, void* user)
{
    auto* failed = static_cast<bool*>(user);
    if (length > 0 && std::fwrite(data, 1, length, stdout) != length)
        *failed = true;
}

int Usage(const char* message)
{
    std::fprintf(stderr, "vintrel: %s\n", message);
    return EXIT_USAGE;
}

// Opens the conversion; returns an exit code, EXIT_DONE on success.
int OpenConversion(const ConvertOptions& options, const std::string& container, bool* stdoutFailed,
                   VT_HANDLE* handle)
{
    int32_t rc;
    if (options.output == "-") {
        int32_t type = container == "flv" ? VT_CONTAINER_FLV_STREAM : VT_CONTAINER_ASF_STREAM;
        rc = VT_Open(type, WriteToStdout, stdoutFailed, handle);
    } else {
        int32_t type = container == "mp4"   ? VT_CONTAINER_MP4_FILE
                       : container == "flv" ? (options.stream ? VT_CONTAINER_FLV_STREAM : VT_CONTAINER_FLV_FILE)
                                            : (options.stream ? VT_CONTAINER_ASF_STREAM : VT_CONTAINER_ASF_FILE);
        rc = VT_OpenFile(type, options.output.c_str(), 1, handle);
    }
    if (rc == VT_OK)
        return EXIT_DONE;
    if (rc == VT_ERR_CREATE_FILE)
        std::fprintf(stderr, "vintrel: cannot create %s\n", options.output.c_str());
    else
        std::fprintf(stderr, "vintrel: cannot open a %s conversion (code %d)\n", container.c_str(), rc);
    return EXIT_IO;
}

}  // namespace

int RunConvert(const ConvertOptions& options)
{
    std::string container = ChooseContainer(options);
    if (container.empty())
        return Usage("cannot tell the container from the output name; use --to mp4|flv|asf");
    if (container == "mp4" && options.output == "-")
        return Usage("MP4 cannot be written as a stream; give an output file");
    if (container == "mp4" && options.stream)
        return Usage("--stream is for FLV and ASF only");

    BlockSource source;
    if (!source.Open(options.in.input, options.in.blockSize, options.in.blockSeed)) {
        std::fprintf(stderr, "vintrel: cannot read %s\n", options.in.input.c_str());
        return EXIT_IO;
    }
    bool stdoutFailed = false;
    VT_HANDLE handle = nullptr;
    if (int rc = OpenConversion(options, container, &stdoutFailed, &handle))
        return rc;

    Progress progress(!options.quiet && isatty(STDERR_FILENO));
    VT_Stats stats{};
    std::vector<uint8_t> block;
    while (source.Next(&block)) {
        // -1 while the format is not recognised yet: the bytes stay buffered.
        VT_InputData(handle, block.data(), static_cast<uint32_t>(block.size()));
        VT_GetStats(handle, &stats);
        progress.Update(source.BytesRead(), source.TotalSize(), stats);
    }
    VT_EndInput(handle);
    VT_GetStats(handle, &stats);
    VT_Close(handle);
    std::fflush(stdout);

    bool recognised = stats.streamType != STREAM_NONE;
    if (!options.quiet)
        progress.Finish(stats, recognised);
    if (source.Failed()) {
        std::fprintf(stderr, "vintrel: read error on %s\n", options.in.input.c_str());
        return EXIT_IO;
    }
    if (stdoutFailed) {
        std::fprintf(stderr, "vintrel: cannot write to standard output\n");
        return EXIT_IO;
    }
    if (!recognised) {
        std::fprintf(stderr, "vintrel: the input format was not recognised\n");
        return EXIT_UNRECOGNISED;
    }
    const InputFormat* format = FormatOfStreamType(stats.streamType);
    if (!format || !format->converted) {
        std::fprintf(stderr, "vintrel: %s input is recognised but not converted yet\n",
                     format ? format->name : "this");
        return EXIT_UNRECOGNISED;
    }
    return EXIT_DONE;
}
