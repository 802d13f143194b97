/*
 * Prints the tool's lists of input formats and output containers, read from the tables the library
 * code itself uses. The inputs are listed in two passes over one table, split by whether they are
 * converted.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "media/output_formats.h"
#include "parse/core/input_formats.h"

namespace {

void PrintFormats(bool converted)
{
    size_t count = 0;
    const InputFormat* formats = InputFormats(&count);
    for (size_t i = 0; i < count; ++i) {
        const InputFormat& f = formats[i];
        if (f.converted != converted)
            continue;
        // Six spaces are as wide as the number column of the other branch, so the names line up.
        if (f.streamType == STREAM_NONE)
            std::printf("      %s\n", f.name);
        else
            std::printf("  %2u  %s\n", f.streamType, f.name);
    }
}

}  // namespace

std::vector<std::string> OutputFormatNames()
{
    std::vector<std::string> names;
    size_t count = 0;
    const OutputFormat* formats = OutputFormats(&count);
    for (size_t i = 0; i < count; ++i) {
        // Several rows may share a name, as one container can have more than one form; only the
        // first is kept, which preserves the table's order.
        if (std::find(names.begin(), names.end(), formats[i].name) == names.end())
            names.push_back(formats[i].name);
    }
    return names;
}

int RunFormats()
{
    std::printf("Input formats converted (stream type, name):\n");
    PrintFormats(true);
    std::printf("Recognised, not yet converted:\n");
    PrintFormats(false);
    std::printf("Output containers:\n");
    for (const std::string& name : OutputFormatNames())
        std::printf("  %-4s %s\n", name.c_str(), OutputFormatNamed(name.c_str(), FORM_FILE)->description);
    return EXIT_DONE;
}
