// The subcommands of the vintrel tool.
#ifndef VINTREL_TOOLS_COMMANDS_H
#define VINTREL_TOOLS_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum ExitCode {
    EXIT_DONE = 0,
    EXIT_IO = 1,
    EXIT_USAGE = 2,
    EXIT_UNRECOGNISED = 3,
    EXIT_NOTHING_WRITTEN = 4,
    // 128 + the signal's number, as a shell reports a process the signal ended.
    EXIT_SIGNAL_BASE = 128,
};

struct InputOptions {
    std::string input;
    uint32_t blockSize = 65536;
    std::optional<uint64_t> blockSeed;
};

struct ProbeOptions {
    InputOptions in;
    bool json = false;
    uint32_t program = 0;  // a transport stream's program number; 0 the first
};

struct ConvertOptions {
    InputOptions in;
    std::vector<std::string> inputs;  // as given; in.input is the one being converted
    std::string output;
    std::string dir;    // several inputs: each to DIR/NAME.EXT
    std::string label;  // with several inputs, the input's name in its messages
    std::string to;  // mp4, flv, asf or empty (from the output's extension)
    std::string audio = "pcm";  // pcm or aac: what FLV makes of audio it does not carry as it is
    bool stream = false;
    bool quiet = false;
    bool overwrite = false;
    bool json = false;
    std::string fps;  // empty: the rate each stream states
    std::string program;  // a transport stream's program number; empty: the first of its table
    // The window to convert: seconds, [HH:]MM:SS[.mmm] or a date of the
    // recorder's clock; empty: from the start, to the end.
    std::string start;
    std::string end;
    std::string duration;
    // A new file every D seconds (HLS: the segment length, empty: 4); empty: one file.
    std::string segment;
    std::string hlsListSize;  // HLS: the segments a live window keeps; empty: all
    std::string tz;           // the recorder's time zone; empty: the machine's
    bool faststart = false;   // MP4 file: the moov box in front of the media data
};

int RunProbe(const ProbeOptions& options);
int RunConvert(const ConvertOptions& options);
int RunFormats();

// The --to names of the output containers, each once, in the table's order.
std::vector<std::string> OutputFormatNames();

#endif
