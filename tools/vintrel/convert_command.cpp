#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block_source.h"
#include "commands.h"
#include "conversion_report.h"
#include "convert_batch.h"
#include "convert_input.h"
#include "interrupt.h"
#include "library_warnings.h"
#include "output_guard.h"
#include "media/output_formats.h"
#include "media/segment_paths.h"
#include "parse/core/input_formats.h"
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

// A failure of one input, named by its label when there are several.
int FailFor(const ConvertOptions& options, int code, const std::string& message)
{
    return Fail(code, options.label.empty() ? message : options.label + ": " + message);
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
        return FailFor(options, EXIT_USAGE, "no " + container + " form for this output");
    if (toStdout)
        rc = VT_Open(format->containerType, WriteToStdout, sink, handle);
    else
        rc = VT_OpenFile(format->containerType, options.output.c_str(), 1, handle);
    if (rc == VT_OK)
        return EXIT_DONE;
    if (rc == VT_ERR_CREATE_FILE)
        return FailFor(options, EXIT_IO, Reason("cannot create " + options.output, errno != 0 ? errno : EIO));
    return FailFor(options, EXIT_IO, "cannot open a " + container + " conversion (code " + std::to_string(rc) + ")");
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
        // The end of the window was passed: the rest of the input is not needed.
        if (rc == VT_ERR_OUTPUT_WRITE || rc == VT_END_PASSED || sink.error != 0)
            return;
    }
}

// The exit code and message for how the conversion ended.
int Outcome(const ConvertOptions& options, const BlockSource& source, const StdoutSink& sink, const VT_StatsEx& ex)
{
    const VT_Stats& stats = ex.stats;
    if (source.Failed())
        return FailFor(options, EXIT_IO, Reason("reading " + options.in.input + " failed", source.Error()));
    if (stats.outputError != 0)
        return FailFor(options, EXIT_IO, Reason("writing " + options.output + " failed", stats.outputError));
    if (sink.error != 0)
        return FailFor(options, EXIT_IO, Reason("writing to standard output failed", sink.error));
    if (int signal = InterruptSignal()) {
        std::fprintf(stderr, "vintrel: interrupted: the output holds the first %.1f s\n",
                     stats.outputMilliseconds / 1000.0);
        return EXIT_SIGNAL_BASE + signal;
    }
    if (!stats.recognised)
        return FailFor(options, EXIT_UNRECOGNISED, "the input format was not recognised");
    const InputFormat* format = FormatOfStreamType(stats.streamType);
    if (!format || !format->converted)
        return FailFor(options, EXIT_NOTHING_WRITTEN,
                       format ? std::string(format->name) + " input is recognised but not converted yet"
                              : "the input is an MP4 or ASF file: recognised but not converted yet");
    // A recording without its pictures is not what was asked for.
    if (const VT_StreamStats* video = UnwrittenVideo(ex)) {
        const std::string reason = video->reason ? video->reason : "no frame of it could be written";
        const std::string codec = video->codec;
        // "H.265 video is not converted yet" names its codec itself.
        if (reason.compare(0, codec.size(), codec) == 0)
            return FailFor(options, EXIT_NOTHING_WRITTEN, reason);
        return FailFor(options, EXIT_NOTHING_WRITTEN, codec + " video not written: " + reason);
    }
    if (stats.writtenFrames == 0)
        return FailFor(options, EXIT_NOTHING_WRITTEN,
                       std::string(format->name) + " recognised, but no frame could be written");
    return EXIT_DONE;
}

const std::string kOn = "1";
const std::string kUnset;

// Sets the conversion's options; an exit code, EXIT_DONE when all were taken.
int SetOptions(const ConvertOptions& options, VT_HANDLE handle)
{
    struct Setting {
        const char* flag;
        const char* key;
        const std::string& value;
        const char* needed;  // what a bad value is told
    } settings[] = {
        {"--fps", "fps", options.fps, "a whole number of frames a second from 1 to 1000 is needed"},
        {"--program", "program", options.program, "a program number from 1 to 65535 is needed"},
        {"--start", "start", options.start,
         "seconds, [HH:]MM:SS[.mmm] or YYYY-MM-DDTHH:MM:SS[.mmm] is needed, before the end"},
        {"--end", "end", options.end, "seconds, [HH:]MM:SS[.mmm] or YYYY-MM-DDTHH:MM:SS[.mmm] is needed, after the start"},
        {"--duration", "duration", options.duration, "a length above 0 is needed, in seconds or [HH:]MM:SS[.mmm]"},
        {"--segment", "segment", options.segment, "a length above 0 is needed, such as 60, 2.5 or 10:00 (HLS: 0.1 to 3600 s)"},
        {"--hls-list-size", "hls.listSize", options.hlsListSize, "a count of segments is needed, 0 for all"},
        {"--tz", "tz", options.tz, "no such time zone; an IANA name such as Europe/Berlin or UTC is needed"},
        {"--faststart", "faststart", options.faststart ? kOn : kUnset,
         "it needs an MP4 file on disk, not a device or a pipe"},
    };
    for (const Setting& s : settings) {
        if (s.value.empty())
            continue;
        const int32_t rc = VT_SetOption(handle, s.key, s.value.c_str());
        if (rc != VT_OK && s.value == kOn)
            return Fail(EXIT_USAGE, std::string(s.flag) + ": " + s.needed);
        if (rc != VT_OK)
            return Fail(EXIT_USAGE, std::string(s.flag) + " " + s.value + ": " + s.needed);
    }
    return EXIT_DONE;
}

// The files a conversion to output wrote: output itself, or the numbered
// files of a split output.
std::vector<std::string> WrittenPaths(const std::string& output, const VT_StatsEx& stats)
{
    if (stats.outputFiles == 0)
        return {output};
    std::vector<std::string> paths;
    for (uint32_t i = 1; i <= stats.outputFiles; ++i)
        paths.push_back(SegmentPath(output, i));
    return paths;
}

// A split output refuses to replace files of an earlier one, as a single
// file does: the numbered names are checked as far as they exist.
std::string CheckSegmentPaths(const ConvertOptions& options)
{
    for (uint32_t i = 1;; ++i) {
        const std::string path = SegmentPath(options.output, i);
        std::string refusal = CheckOutputPath(options.in.input, path, options.overwrite);
        if (!refusal.empty() || CheckOutputPath(options.in.input, path, false).empty())
            return refusal;
    }
}

// What the conversion did, for the tool's closing report.
struct Ending {
    VT_StatsEx stats{};
    std::vector<std::string> outputs;
    int code = EXIT_DONE;
};

void PrintJson(const std::string& input, const Ending& ending)
{
    nlohmann::ordered_json report = ReportJson(ending.stats, ending.outputs, ending.code);
    report["input"] = input;
    std::string text = report.dump();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

// Converts the opened input; the exit code is in the ending.
void Convert(const ConvertOptions& options, BlockSource* source, Ending* ending)
{
    StdoutSink sink;
    VT_HANDLE handle = nullptr;
    if ((ending->code = OpenConversion(options, ChooseContainer(options), &sink, &handle)) != EXIT_DONE)
        return;
    if ((ending->code = SetOptions(options, handle)) != EXIT_DONE) {
        VT_Close(handle);
        return;
    }
    Progress progress(!options.quiet && isatty(STDERR_FILENO));
    VT_Stats stats{};
    Feed(source, handle, sink, &progress, &stats);
    // A failed output is closed here as well; its code is in the stats.
    VT_EndInput(handle);
    ending->stats.size = sizeof ending->stats;
    VT_GetStatsEx(handle, &ending->stats);
    VT_Close(handle);
    errno = 0;
    if (std::fflush(stdout) != 0 && options.output == "-" && sink.error == 0)
        sink.error = errno != 0 ? errno : EIO;

    progress.Finish(source->BytesRead(), source->TotalSize(), ending->stats.stats);
    if (!options.quiet) {
        const std::string line = SummaryLine(ending->stats, progress.ElapsedSeconds());
        std::fprintf(stderr, "%s%s\n", options.label.empty() ? "" : (options.label + ": ").c_str(), line.c_str());
    }
    ending->code = Outcome(options, *source, sink, ending->stats);
    if (!ending->stats.outputCreated)
        return;
    // A file that holds no frame is junk; one cut short by a failure keeps what it has.
    const int code = ending->code;
    const bool nothingWritten = ending->stats.stats.writtenFrames == 0;
    const bool remove = code == EXIT_UNRECOGNISED || code == EXIT_NOTHING_WRITTEN || (code == EXIT_IO && nothingWritten);
    for (const std::string& path : WrittenPaths(options.output, ending->stats)) {
        CreatedOutput created;
        created.Note(path);
        if (remove)
            created.Remove();
        else
            ending->outputs.push_back(path);
    }
}

}  // namespace

int CheckConvertUsage(const ConvertOptions& options)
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
    if (options.json && options.output == "-")
        return Fail(EXIT_USAGE, "--json needs an output file: standard output carries the stream");
    if (options.faststart && (container != "mp4" || options.stream))
        return Fail(EXIT_USAGE, "--faststart is for MP4 files only (--to mp4, without --stream)");
    if (options.audio == "aac" && !OutputFormatNamed(container.c_str(), FORM_FILE, true))
        return Fail(EXIT_USAGE, "--audio aac is for FLV only; MP4 audio is AAC anyway");
    const bool split = !options.segment.empty() && !hls;
    if (split && options.output == "-")
        return Fail(EXIT_USAGE, "--segment writes numbered files and cannot go to standard output");
    std::string refusal =
        split ? CheckSegmentPaths(options) : CheckOutputPath(options.in.input, options.output, options.overwrite);
    if (!refusal.empty())
        return Fail(EXIT_USAGE, refusal);
    return EXIT_DONE;
}

void StartConverting(bool quiet)
{
    InstallInterruptHandlers();
    ShowConversionWarnings(quiet, !quiet && isatty(STDERR_FILENO));
}

int ConvertInput(const ConvertOptions& options)
{
    Ending ending;
    BlockSource source;
    if (!source.Open(options.in.input, options.in.blockSize, options.in.blockSeed))
        ending.code = FailFor(options, EXIT_IO, Reason("cannot read " + options.in.input, source.Error()));
    else
        Convert(options, &source, &ending);
    if (options.json && ending.code != EXIT_USAGE)
        PrintJson(options.in.input, ending);
    return ending.code;
}

int RunConvert(const ConvertOptions& options)
{
    if (!options.dir.empty() || options.inputs.size() != 1)
        return RunConvertBatch(options);
    if (options.output.empty())
        return Fail(EXIT_USAGE, "no output: give -o OUTPUT, or -d DIR for an output per input");
    ConvertOptions one = options;
    one.in.input = options.inputs[0];
    const int code = CheckConvertUsage(one);
    if (code != EXIT_DONE)
        return code;
    StartConverting(one.quiet);
    return ConvertInput(one);
}
