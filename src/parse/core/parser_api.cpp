/*
 * Each stream call resolves its integer handle through the shared handle table, holds a reference
 * to the parser while one of its methods runs, and drops it on return. Creation builds a parser
 * and hands it to the table; destruction and the last error go straight to the table without
 * taking a reference. Failures come back as status codes, except in creation and the stream type
 * query, whose results have no room for one. The file calls look up no handle and give a constant
 * answer.
 */
#include "parse/core/parser_api.h"

#include <memory>
#include <new>

#include "parse/core/handle_table.h"
#include "parse/core/stream_parser.h"

namespace {

// Indexed directly by status code, so an entry's position is its meaning: inserting or reordering
// a line shifts the text of every code after it.
const char* const kErrorTexts[] = {
    "Success!",
    "Invalid handle!",
    "File type no supported!",
    "Stream type no supported!",
    "Create thread failed!",
    "Close thread failed!",
    "Null parameters",
    "Index out of range",
    "File size is 0",
    "File bad formatted!",
    "File read error!",
    "File open error!",
    "Buffer inside dll is overflow!",
    "System is out of memory!",
    "list is empty",
    "IVS version is wrong!",
    "IVS object count out of range!",
    "IVS parse type is not supported!",
};

// Holds a reference to a stream parser for the length of one library call.
class CStreamRef {
public:
    // The cast has no runtime check; it relies on Acquire being asked for HANDLE_STREAM objects
    // only.
    explicit CStreamRef(int32_t handle)
        : m_handle(handle),
          m_parser(static_cast<CStreamParser*>(CHandleTable::Instance().Acquire(handle, HANDLE_STREAM)))
    {
    }
    ~CStreamRef()
    {
        // A failed Acquire gave no reference, so there is none to give back.
        if (m_parser)
            CHandleTable::Instance().Release(m_handle);
    }
    // A copy would release the same reference a second time.
    CStreamRef(const CStreamRef&) = delete;
    CStreamRef& operator=(const CStreamRef&) = delete;
    // Null after a failed lookup, so test the object as a bool before using the arrow.
    CStreamParser* operator->() const { return m_parser; }
    explicit operator bool() const { return m_parser != nullptr; }

private:
    int32_t m_handle;
    CStreamParser* m_parser;
};

int32_t CreateStream(uint32_t streamType, uint32_t bufferSize)
{
    // With nothrow, a failed allocation shows up as null and ends in handle 0 instead of an
    // exception crossing the library's interface.
    std::unique_ptr<CStreamParser> parser(new (std::nothrow) CStreamParser(bufferSize, streamType));
    if (!parser || parser->Allocate() != PARSER_OK)
        return 0;
    // The table takes the base type. The pointer is passed as an lvalue, so a parser the table
    // does not take over is still deleted on return.
    std::unique_ptr<CParserStatus> object(std::move(parser));
    const int32_t handle = CHandleTable::Instance().Allocate(object, HANDLE_STREAM);
    return handle > 0 ? handle : 0;
}

}  // namespace

int32_t Parser_CreateStream(uint32_t bufferSize)
{
    return CreateStream(STREAM_NONE, bufferSize);
}

int32_t Parser_CreateStreamOfType(uint32_t streamType, uint32_t bufferSize)
{
    return CreateStream(streamType, bufferSize);
}

int32_t Parser_InputData(int32_t handle, const uint8_t* data, uint32_t length)
{
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    return parser->InputData(data, length);
}

int32_t Parser_GetFrame(int32_t handle, FrameInfo* frame)
{
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    return parser->GetFrame(frame);
}

int32_t Parser_GetRemainder(int32_t handle, const uint8_t** data, uint32_t* length)
{
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    return parser->GetRemainder(data, length);
}

int32_t Parser_EndInput(int32_t handle)
{
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    return parser->EndInput();
}

int32_t Parser_Reset(int32_t handle)
{
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    parser->Clear();
    return PARSER_OK;
}

int32_t Parser_Destroy(int32_t handle)
{
    return CHandleTable::Instance().Destroy(handle) ? PARSER_OK : PARSER_INVALID_HANDLE;
}

int32_t Parser_GetLastError(int32_t handle)
{
    return CHandleTable::Instance().LastError(handle);
}

int32_t Parser_GetErrorText(int32_t code, const char** text)
{
    if (text == nullptr)
        return PARSER_NULL;
    // With 18 texts, codes 0 to 17 find an entry; 18 or -1 gives the unknown text, and the call
    // still succeeds.
    const int32_t count = static_cast<int32_t>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
    *text = code >= 0 && code < count ? kErrorTexts[code] : "Unknown error!";
    return PARSER_OK;
}

uint32_t Parser_GetStreamType(int32_t handle)
{
    CStreamRef parser(handle);
    return parser ? parser->GetStreamType() : STREAM_NONE;
}

int32_t Parser_GetFormat(int32_t handle, uint32_t* streamType, uint32_t* signature)
{
    // Checked before the handle, so a null pointer together with an invalid handle reports
    // PARSER_NULL.
    if (streamType == nullptr || signature == nullptr)
        return PARSER_NULL;
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    return parser->GetFormat(streamType, signature) ? PARSER_OK : PARSER_NOT_RECOGNISED;
}

int32_t Parser_SelectProgram(int32_t handle, uint32_t programNumber)
{
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    // Returns no result, so PARSER_OK confirms the handle, not that such a program exists.
    parser->SelectProgram(programNumber);
    return PARSER_OK;
}

int32_t Parser_GetPrograms(int32_t handle, ParserProgram* programs, uint32_t capacity, uint32_t* count)
{
    // A null array is allowed with capacity 0, which lets a caller ask for the count first.
    if (count == nullptr || (programs == nullptr && capacity != 0))
        return PARSER_NULL;
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    *count = parser->ListPrograms(programs, capacity);
    return PARSER_OK;
}

int32_t Parser_GetStreamLayout(int32_t handle, ParserStreamLayout* layout)
{
    if (layout == nullptr)
        return PARSER_NULL;
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    *layout = parser->StreamLayout();
    return PARSER_OK;
}

int32_t Parser_GetStreams(int32_t handle, ParserStream* streams, uint32_t capacity, uint32_t* count)
{
    if (count == nullptr || (streams == nullptr && capacity > 0))
        return PARSER_NULL;
    CStreamRef parser(handle);
    if (!parser)
        return PARSER_INVALID_HANDLE;
    // Refers to the parser's own list, so the copying must finish while the reference is held.
    const std::vector<ParserStream>& declared = parser->DeclaredStreams();
    *count = static_cast<uint32_t>(declared.size());
    // With 5 declared streams and capacity 2, two are copied and *count is 5, telling the caller
    // to retry with more room.
    for (uint32_t i = 0; i < capacity && i < declared.size(); ++i)
        streams[i] = declared[i];
    return PARSER_OK;
}

int32_t Parser_OpenFile(const char* path, int32_t* handle)
{
    (void)path;
    // Clears the caller's variable so that no stale handle survives the refusal; a null pointer is
    // accepted.
    if (handle != nullptr)
        *handle = 0;
    return PARSER_FILE_TYPE;
}

int32_t Parser_CloseFile(int32_t)
{
    return PARSER_FILE_TYPE;
}

int32_t Parser_StartFile(int32_t)
{
    return PARSER_FILE_TYPE;
}

int32_t Parser_StopFile(int32_t)
{
    return PARSER_FILE_TYPE;
}

int32_t Parser_GetFileFrame(int32_t, FrameInfo*)
{
    return PARSER_FILE_TYPE;
}

int32_t Parser_SeekFile(int32_t, uint32_t)
{
    return PARSER_FILE_TYPE;
}
