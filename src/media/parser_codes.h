// The parsing library's return codes; Parser_GetErrorText gives each its
// message text.
#ifndef VINTREL_MEDIA_PARSER_CODES_H
#define VINTREL_MEDIA_PARSER_CODES_H

#include <cstdint>

// Success is 0 and each failure has its own positive number, running without a gap up to 17.
// Callers may hold these numbers, so a new code belongs at the end rather than in between.
enum ParserCode : int32_t {
    PARSER_OK = 0,
    PARSER_INVALID_HANDLE = 1,
    PARSER_FILE_TYPE = 2,
    PARSER_STREAM_TYPE = 3,
    PARSER_CREATE_THREAD = 4,
    PARSER_CLOSE_THREAD = 5,
    PARSER_NULL = 6,
    PARSER_INDEX_RANGE = 7,
    PARSER_FILE_SIZE = 8,
    PARSER_FILE_FORMAT = 9,
    PARSER_FILE_READ = 10,
    PARSER_FILE_OPEN = 11,
    PARSER_OVERFLOW = 12,
    PARSER_NO_MEMORY = 13,
    PARSER_EMPTY = 14,
    PARSER_NOT_RECOGNISED = 15,
    PARSER_IVS_COUNT = 16,
    PARSER_IVS_TYPE = 17,
};

#endif
