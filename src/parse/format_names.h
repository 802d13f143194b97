// Names of the input formats, for tools and messages.
#ifndef VINTREL_PARSE_FORMAT_NAMES_H
#define VINTREL_PARSE_FORMAT_NAMES_H

#include <cstdint>

struct FormatName {
    uint32_t streamType;
    const char* name;
    bool converted;  // false: recognised, but no stream parser cuts it into frames yet
};

// The input formats, in stream-type order; count in *count.
const FormatName* KnownFormats(uint32_t* count);
// The name of a stream type, or null.
const char* StreamTypeName(uint32_t streamType);
// True for a stream type whose stream parser cuts the input into frames.
bool IsConvertedFormat(uint32_t streamType);
// The name of a recognised signature that has no stream parser, or null.
const char* SignatureOnlyName(uint32_t signature);

#endif
