// convert with several inputs: each into DIR/NAME.EXT, one after the other.
#ifndef VINTREL_TOOLS_CONVERT_BATCH_H
#define VINTREL_TOOLS_CONVERT_BATCH_H

#include <string>

#include "commands.h"

// The output of input in dir: the input's file name without its extension,
// and the extension of the container named by --to.
std::string BatchOutputPath(const std::string& input, const std::string& dir, const std::string& container);

// Every output is checked before the first input starts; a failed input
// does not stop the others, an interrupted one stops the batch. The highest
// exit code of the inputs.
int RunConvertBatch(const ConvertOptions& options);

#endif
