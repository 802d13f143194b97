// The steps of converting one input, shared by the one-input form of convert
// and the form with several inputs.
#ifndef VINTREL_TOOLS_CONVERT_INPUT_H
#define VINTREL_TOOLS_CONVERT_INPUT_H

#include "commands.h"

// EXIT_DONE when the options make a conversion of options.in.input into
// options.output; otherwise EXIT_USAGE, with the reason printed.
int CheckConvertUsage(const ConvertOptions& options);

// Signal handlers and the library's warnings, once before the first input.
void StartConverting(bool quiet);

// Converts options.in.input into options.output, prints its summary line
// (and its JSON object with --json); the input's exit code.
int ConvertInput(const ConvertOptions& options);

#endif
