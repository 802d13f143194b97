// The parsing library's functions over integer handles (1 to 1023; 0 is none).
#ifndef VINTREL_PARSE_PARSER_API_H
#define VINTREL_PARSE_PARSER_API_H

#include <cstdint>

#include "frame_info.h"

// Library codes; Parser_GetErrorText gives each its message.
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

int32_t Parser_CreateStream(uint32_t bufferSize);
int32_t Parser_CreateStreamOfType(uint32_t streamType, uint32_t bufferSize);
int32_t Parser_InputData(int32_t handle, const uint8_t* data, uint32_t length);
int32_t Parser_GetFrame(int32_t handle, FrameInfo* frame);
int32_t Parser_GetRemainder(int32_t handle, const uint8_t** data, uint32_t* length);
int32_t Parser_EndInput(int32_t handle);
int32_t Parser_Reset(int32_t handle);
int32_t Parser_Destroy(int32_t handle);
int32_t Parser_GetLastError(int32_t handle);
int32_t Parser_GetErrorText(int32_t code, const char** text);

// The stream type the handle's format parser reports; 0 while none exists.
uint32_t Parser_GetStreamType(int32_t handle);

// 0 once the input format is recognised: *streamType is the format parser's
// stream type, or without a stream parser the type its signature stands for
// (0 for MP4 and ASF files), and *signature the probe key that matched (0 for
// a parser made for an explicit type). 15 while the format is not recognised,
// 1 for an invalid handle.
int32_t Parser_GetFormat(int32_t handle, uint32_t* streamType, uint32_t* signature);

// The file mode is not part of this product: each of these returns 2.
int32_t Parser_OpenFile(const char* path, int32_t* handle);
int32_t Parser_CloseFile(int32_t handle);
int32_t Parser_StartFile(int32_t handle);
int32_t Parser_StopFile(int32_t handle);
int32_t Parser_GetFileFrame(int32_t handle, FrameInfo* frame);
int32_t Parser_SeekFile(int32_t handle, uint32_t position);

#endif
