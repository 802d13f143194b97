#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>
#include <vector>

#include "block_source.h"
#include "commands.h"
#include "interrupt.h"
#include "library_warnings.h"
#include "output_guard.h"
#include "media/output_formats.h"
#include "parse/core/input_formats.h"
#include "platform/platform.h"
#include "progress.h"
#include "vintrel/vintrel.h"

namespace {

// The container named by --to or by the output's extension; empty when none.
std::string ChooseContainer(const ConvertOptions& options)
{
    if (!options.to.empty())
        return options.to;
    // Standard output takes the FLV stream form, the one a player reads from a pipe.
    if (options.output == "-")
        return "flv";
    const OutputFormat* format = OutputFormatOfPath(options.output.c_str());
    return format ? format->name : "";
}

// Standard output as the stream form's destination; the first failed write
// stops it, and its reason is kept.
struct StdoutSink {
    int error = 0;
};

void VT_CALL WriteToStdout(const unsigned char* data, uint32_t length, void* user)
{
    auto* sink = static_cast<StdoutSink*>(user);
    if (sink->error != 0 || length == 0)
        return;
    errno = 0;
    // A reader at the other end of a pipe gets each piece as it is made.
    if (std::fwrite(data, 1, length, stdout) != length || std::fflush(stdout) != 0)
        sink->error = errno != 0 ? errno : EIO;
}

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "vintrel: %s\n", message.c_str());
    return code;
}

std::string Reason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// Opens the conversion; returns an exit code, EXIT_DONE on success.
int OpenConversion(const ConvertOptions& options, const std::string& container, StdoutSink* sink,
                   VT_HANDLE* handle)
{
    int32_t rc;
    errno = 0;
    const bool toStdout = options.output == "-";
    const OutputFormat* format = OutputFormatNamed(container.c_str(), toStdout || options.stream ? FORM_STREAM : FORM_FILE,
                                                   options.audio == "aac");
    if (!format)
        return Fail(EXIT_USAGE, "no " + container + " form for this output");
    if (toStdout)
        rc = VT_Open(format->containerType, WriteToStdout, sink, handle);
    else
        rc = VT_OpenFile(format->containerType, options.output.c_str(), 1, handle);
    if (rc == VT_OK)
        return EXIT_DONE;
    if (rc == VT_ERR_CREATE_FILE)
        return Fail(EXIT_IO, Reason("cannot create " + options.output, errno != 0 ? errno : EIO));
    return Fail(EXIT_IO, "cannot open a " + container + " conversion (code " + std::to_string(rc) + ")");
}

// Feeds the input until it ends, fails or is interrupted, or the output fails.
void Feed(BlockSource* source, VT_HANDLE handle, const StdoutSink& sink, Progress* progress, VT_Stats* stats)
{
    std::vector<uint8_t> block;
    while (source->Next(&block)) {
        // -1 while the format is not recognised yet: the bytes stay buffered.
        const int32_t rc = VT_InputData(handle, block.data(), static_cast<uint32_t>(block.size()));
        VT_GetStats(handle, stats);
        progress->Update(source->BytesRead(), source->TotalSize(), *stats);
        if (rc == VT_ERR_OUTPUT_WRITE || sink.error != 0)
            return;
    }
}

// The exit code and message for how the conversion ended.
int Outcome(const ConvertOptions& options, const BlockSource& source, const StdoutSink& sink, const VT_Stats& stats)
{
    if (source.Failed())
        return Fail(EXIT_IO, Reason("reading " + options.in.input + " failed", source.Error()));
    if (stats.outputError != 0)
        return Fail(EXIT_IO, Reason("writing " + options.output + " failed", stats.outputError));
    if (sink.error != 0)
        return Fail(EXIT_IO, Reason("writing to standard output failed", sink.error));
    if (int signal = InterruptSignal()) {
        std::fprintf(stderr, "vintrel: interrupted: the output holds the first %.1f s\n",
                     stats.outputMilliseconds / 1000.0);
        return EXIT_SIGNAL_BASE + signal;
    }
    if (!stats.recognised)
        return Fail(EXIT_UNRECOGNISED, "the input format was not recognised");
    const InputFormat* format = FormatOfStreamType(stats.streamType);
    if (!format || !format->converted)
        return Fail(EXIT_NOTHING_WRITTEN, format ? std::string(format->name) + " input is recognised but not converted yet"
                                                 : "the input is an MP4 or ASF file: recognised but not converted yet");
    if (stats.writtenFrames == 0)
        return Fail(EXIT_NOTHING_WRITTEN, std::string(format->name) + " recognised, but no frame could be written");
    return EXIT_DONE;
}

// HLS without a frame is a playlist without segments beside an init
// segment; the playlist was replaced since it was noted, so both go by name.
void RemoveEmptyHls(const std::string& playlist)
{
    std::string base = playlist;
    const std::string extension = ".m3u8";
    if (base.size() >= extension.size() &&
        strcasecmp(base.c_str() + base.size() - extension.size(), extension.c_str()) == 0)
        base.resize(base.size() - extension.size());
    for (const std::string& path : {playlist, base + "-init.mp4"}) {
        vt::FileIdentity id;
        if (vt::IdentifyFile(vt::NativePath(path), false, &id) && id.regular && !id.link)
            vt::RemoveFile(vt::NativePath(path));
    }
}

}  // namespace

int RunConvert(const ConvertOptions& options)
{
    std::string container = ChooseContainer(options);
    if (container.empty())
        return Fail(EXIT_USAGE, "cannot tell the container from the output name; use --to mp4|flv|asf|fmp4|hls");
    const bool streamForm = OutputFormatNamed(container.c_str(), FORM_STREAM) != nullptr;
    const bool hls = container == "hls";
    if (!streamForm && options.output == "-")
        return Fail(EXIT_USAGE, std::string(hls ? "HLS writes a playlist and segment files" : "MP4 needs a seekable file") +
                                    " and cannot go to standard output; give an output file, or use --to "
                                    "fmp4|flv|asf for a stream");
    if (!streamForm && options.stream)
        return Fail(EXIT_USAGE, "--stream is for FLV, ASF and fragmented MP4 only");
    if (options.audio == "aac" && !OutputFormatNamed(container.c_str(), FORM_FILE, true))
        return Fail(EXIT_USAGE, "--audio aac is for FLV only; MP4 audio is AAC anyway");
    std::string refusal = CheckOutputPath(options.in.input, options.output, options.overwrite);
    if (!refusal.empty())
        return Fail(EXIT_USAGE, refusal);

    InstallInterruptHandlers();
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO);
    ShowConversionWarnings(options.quiet, showProgress);
    BlockSource source;
    if (!source.Open(options.in.input, options.in.blockSize, options.in.blockSeed))
        return Fail(EXIT_IO, Reason("cannot read " + options.in.input, source.Error()));
    StdoutSink sink;
    VT_HANDLE handle = nullptr;
    if (int rc = OpenConversion(options, container, &sink, &handle))
        return rc;
    CreatedOutput created;
    created.Note(options.output);

    Progress progress(showProgress);
    VT_Stats stats{};
    Feed(&source, handle, sink, &progress, &stats);
    // A failed output is closed here as well; its code is in the stats.
    VT_EndInput(handle);
    VT_GetStats(handle, &stats);
    VT_Close(handle);
    errno = 0;
    if (std::fflush(stdout) != 0 && options.output == "-" && sink.error == 0)
        sink.error = errno != 0 ? errno : EIO;

    if (!options.quiet)
        progress.Finish(stats, stats.recognised != 0);
    const int code = Outcome(options, source, sink, stats);
    // A file that holds no frame is junk; one cut short by a failure keeps what it has.
    const bool nothingWritten = stats.writtenFrames == 0;
    if (code == EXIT_UNRECOGNISED || code == EXIT_NOTHING_WRITTEN || (code == EXIT_IO && nothingWritten)) {
        created.Remove();
        if (container == "hls")
            RemoveEmptyHls(options.output);
    }
    return code;
}
