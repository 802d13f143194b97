/*
 * Converts several inputs in two passes. The first works out an output path for each input and
 * checks the whole list; any refusal ends the run before a conversion has started. The second
 * converts the planned inputs in order and keeps the highest exit code.
 */
#include "convert_batch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "convert_input.h"
#include "media/output_formats.h"

namespace {

int Refuse(const std::string& message)
{
    std::fprintf(stderr, "vintrel: %s\n", message.c_str());
    return EXIT_USAGE;
}

bool IsSeparator(char c)
{
#if defined(_WIN32)
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// The file name without its last extension; a name that starts with its
// only dot keeps it.
std::string Stem(const std::string& path)
{
    // "rec/cam1.2024.dav" gives "cam1.2024" and ".dav" stays ".dav". A path that ends in a
    // separator gives an empty stem, which BatchOutputPath passes on as an empty path.
    size_t start = path.size();
    while (start > 0 && !IsSeparator(path[start - 1]))
        --start;
    const std::string name = path.substr(start);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// ".mp4" for the plain and the fragmented MP4 alike.
std::string Extension(const std::string& container)
{
    const OutputFormat* format = OutputFormatNamed(container.c_str(), FORM_FILE);
    std::string extensions = format ? format->extensions : "";
    // The extensions are a list separated by spaces and the first one is used; with no space, find
    // returns npos and substr takes the whole text.
    const std::string first = extensions.substr(0, extensions.find(' '));
    return first.empty() ? ".mp4" : first;
}

// Windows' file names are the same whatever their case.
std::string NameKey(const std::string& path)
{
#if defined(_WIN32)
    std::string key = path;
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
#else
    return path;
#endif
}

}  // namespace

std::string BatchOutputPath(const std::string& input, const std::string& dir, const std::string& container)
{
    const std::string stem = Stem(input);
    if (stem.empty())
        return "";
    // "out" and "out/" both lead to "out/cam1.mp4".
    const bool separated = !dir.empty() && IsSeparator(dir.back());
    return dir + (separated ? "" : "/") + stem + Extension(container);
}

int RunConvertBatch(const ConvertOptions& options)
{
    if (!options.output.empty() && !options.dir.empty())
        return Refuse("-o and -d exclude each other: -o names one output, -d a folder for an output per input");
    if (options.dir.empty())
        return Refuse("several inputs need -d DIR for their outputs; -o names one output");
    const std::string container = options.to.empty() ? "mp4" : options.to;
    std::vector<ConvertOptions> plan;
    std::map<std::string, std::string> writers;  // output path -> the input that writes it
    for (const std::string& input : options.inputs) {
        if (input == "-")
            return Refuse("standard input (-) cannot be converted with -d: its output would have no name");
        ConvertOptions one = options;
        // The container is set explicitly because the output's extension cannot tell fragmented
        // from plain MP4.
        one.to = container;
        one.in.input = input;
        one.label = input;
        one.output = BatchOutputPath(input, options.dir, container);
        if (one.output.empty())
            return Refuse(input + " names no file");
        // "a/cam.dav" and "b/cam.dav" both map to "cam.mp4" in the folder, and the second would
        // replace the first's output. An input listed twice is refused the same way.
        const auto taken = writers.find(NameKey(one.output));
        if (taken != writers.end())
            return Refuse(taken->second + " and " + input + " would both write " + one.output);
        writers[NameKey(one.output)] = input;
        // The check prints its own reason, so only the code is passed on.
        if (CheckConvertUsage(one) != EXIT_DONE)
            return EXIT_USAGE;
        plan.push_back(one);
    }
    StartConverting(options.quiet);
    int highest = EXIT_DONE;
    for (const ConvertOptions& one : plan) {
        const int code = ConvertInput(one);
        // A failure does not end the loop: inputs ending in 3, 0 and 1 make the batch return 3.
        highest = std::max(highest, code);
        // Signal codes start at 128, above the other exit codes, so an interruption is also the
        // highest code returned.
        if (code >= EXIT_SIGNAL_BASE)
            break;
    }
    return highest;
}
