// vintrel: probes surveillance-video streams and converts them to MP4, FLV or
// ASF.
#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "commands.h"

namespace {

// The options that probe and convert share. CLI11 keeps references to the fields of in and writes
// to them during the parse, so the struct must outlive app.parse.
void AddBlockOptions(CLI::App* command, InputOptions* in)
{
    // A size of 0 is refused here as a usage error, before any input is opened; the upper bound,
    // 16777216, is 16 MiB.
    command->add_option("--block-size", in->blockSize, "read the input in blocks of N bytes")
        ->check(CLI::Range(1u, 16777216u));
    command->add_option("--block-seed", in->blockSeed, "give every block a seeded pseudo-random size from 1 to N");
}

// Only for a command with a single input. convert takes a list of inputs, so it calls
// AddBlockOptions itself and binds its own INPUT.
void AddInputOptions(CLI::App* command, InputOptions* in)
{
    AddBlockOptions(command, in);
    command->add_option("INPUT", in->input, "input file, or - for standard input")->required();
}

}  // namespace

// Every option is bound to a field of probe or convert, one parse fills them, and the subcommand
// that was given decides which Run function gets its struct. What that function returns is the
// exit code, as the footer lists them.
int main(int argc, char** argv)
{
#if defined(_WIN32)
    // Streams on standard input and output are bytes, not text with CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    CLI::App app{"Converts surveillance-video streams into MP4, fragmented MP4, FLV and ASF."};
    app.set_version_flag("--version", std::string("vintrel ") + VT_VERSION);
    // Exactly one subcommand must be given; the last return of main relies on this.
    app.require_subcommand(1);
    app.footer("Exit codes: 0 done; 1 input unreadable, output not creatable or not writable; 2 usage;\n"
               "3 the input format was never recognised; 4 recognised, but no frame could be written, or\n"
               "the input's video could not be carried at all;\n"
               "130/143 interrupted by SIGINT/SIGTERM (the output is finished up to that point).\n"
               "With several inputs (-d DIR), the highest of their codes; an interruption stops the batch.");

    ProbeOptions probe;
    CLI::App* probeCommand = app.add_subcommand("probe", "recognise the input format and list its frames");
    probeCommand->add_flag("--json", probe.json, "print JSON Lines");
    // Program number 0 is refused: in a transport stream's program table it stands for the network
    // information, not for a program.
    probeCommand->add_option("--program", probe.program, "the transport stream program to read (default the first)")
        ->check(CLI::Range(1, 65535));
    AddInputOptions(probeCommand, &probe.in);

    ConvertOptions convert;
    CLI::App* convertCommand = app.add_subcommand("convert", "convert the input into a container");
    // The accepted names come from OutputFormatNames, so an unknown container is already refused
    // by the parse and never reaches RunConvert.
    convertCommand->add_option("--to", convert.to, "target container (default: from the output's extension)")
        ->check(CLI::IsMember(OutputFormatNames()));
    convertCommand->add_flag("--stream", convert.stream, "write the stream form (FLV, ASF or fragmented MP4) into the file");
    convertCommand->add_option("--audio", convert.audio,
                               "FLV: audio it does not carry as it is becomes 16-bit PCM (pcm, the default) or AAC")
        ->check(CLI::IsMember({"pcm", "aac"}));
    convertCommand->add_flag("-q,--quiet", convert.quiet, "no progress or summary on stderr");
    convertCommand->add_flag("-y", convert.overwrite, "overwrite an existing output file");
    convertCommand->add_flag("--json", convert.json, "print what became of every stream as one JSON object on stdout");
    convertCommand->add_option("--fps", convert.fps, "frame rate of video whose stream states none (1 to 1000)");
    convertCommand->add_option("--program", convert.program,
                               "the transport stream program to convert, by its number (default the first)");
    convertCommand->add_option("--start", convert.start,
                               "begin at T: seconds, [HH:]MM:SS[.mmm] from the start, or YYYY-MM-DDTHH:MM:SS of the "
                               "recorder's clock");
    CLI::Option* end = convertCommand->add_option("--end", convert.end, "end at T (as --start)");
    CLI::Option* duration = convertCommand->add_option("--duration", convert.duration, "write D seconds from the start");
    // Both options say where the output stops, so giving the two together is a usage error instead
    // of one silently winning.
    end->excludes(duration);
    duration->excludes(end);
    convertCommand->add_option("--segment", convert.segment,
                               "a new file OUT-001.EXT, OUT-002.EXT, ... at the first key frame after every D seconds "
                               "(HLS: the segment length, default 4)");
    convertCommand->add_option("--hls-list-size", convert.hlsListSize,
                               "HLS: keep a live window of N segments, deleting older ones (default: all)");
    convertCommand->add_option("--tz", convert.tz,
                               "the recorder's time zone, such as Europe/Berlin, in which its dates are read "
                               "(default: this machine's)");
    convertCommand->add_flag("--faststart", convert.faststart,
                             "MP4: the moov box in front of the media data, for playing while downloading");
    convertCommand->add_option("-o,--output", convert.output,
                               "output file, or - for the stream form on stdout (FLV unless --to asf|fmp4)");
    convertCommand->add_option("-d,--dir", convert.dir,
                               "with one or several inputs: write each to DIR/NAME.EXT (EXT from --to, default mp4)");
    AddBlockOptions(convertCommand, &convert.in);
    // Being required, an empty list is refused by the parse, so RunConvert is entered with at
    // least one input.
    convertCommand->add_option("INPUT", convert.inputs, "input files, or - for standard input (one input, with -o)")
        ->required();

    app.add_subcommand("formats", "list the input formats and containers");

    // CLI11 also throws for --help and --version. app.exit prints the text or the error and
    // returns 0 for those two, another number for real errors. Those numbers are CLI11's own, so
    // they are mapped: "vintrel probe" without INPUT ends with EXIT_USAGE, "vintrel --help" with
    // EXIT_DONE.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? EXIT_DONE : EXIT_USAGE;
    }

    if (probeCommand->parsed())
        return RunProbe(probe);
    if (convertCommand->parsed())
        return RunConvert(convert);
    // One subcommand is certain here and it was neither probe nor convert, so it is formats.
    return RunFormats();
}
