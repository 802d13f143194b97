// The parsing library's functions over integer handles (1 to 1023; 0 is none).
#ifndef VINTREL_PARSE_PARSER_API_H
#define VINTREL_PARSE_PARSER_API_H

#include <cstdint>

#include "media/frame_info.h"
#include "media/parser_codes.h"
#include "parse/core/programs.h"
#include "parse/core/parser_stream.h"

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

// Chooses the program of a transport stream to read by its program number
// (kFirstProgram: the first of the PAT); best called before the first input.
int32_t Parser_SelectProgram(int32_t handle, uint32_t programNumber);

// The programs the input's tables have named so far, up to capacity of them
// into programs; *count receives how many there are.
int32_t Parser_GetPrograms(int32_t handle, ParserProgram* programs, uint32_t capacity, uint32_t* count);

// The media the input's own headers declare (all 0 until they were read, and
// for formats without such headers).
int32_t Parser_GetStreamLayout(int32_t handle, ParserStreamLayout* layout);
// The streams the input's tables have named so far, each once: up to
// capacity of them into streams, their number in *count (which may exceed
// capacity). 0, PARSER_NULL for a null count, 1 for an invalid handle.
int32_t Parser_GetStreams(int32_t handle, ParserStream* streams, uint32_t capacity, uint32_t* count);

// The file mode is not part of this product: each of these returns 2.
int32_t Parser_OpenFile(const char* path, int32_t* handle);
int32_t Parser_CloseFile(int32_t handle);
int32_t Parser_StartFile(int32_t handle);
int32_t Parser_StopFile(int32_t handle);
int32_t Parser_GetFileFrame(int32_t handle, FrameInfo* frame);
int32_t Parser_SeekFile(int32_t handle, uint32_t position);

#endif
