// The exported functions.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "api/converter.h"
#include "media/output_formats.h"
#include "parse/core/parser_api.h"
#include "platform/platform.h"

namespace {

// Receives the stream form of a conversion that writes it into its own file.
// Releases a conversion whose file could not be created; errno keeps the
// system's reason for the host.
int32_t RefuseUncreatable(std::unique_ptr<CConversion>* conversion)
{
    // Read before reset(), since tearing the conversion down can make system calls that overwrite
    // errno.
    const int error = errno;
    conversion->reset();
    errno = error;
    return VT_ERR_CREATE_FILE;
}

// The unary plus turns each constant into a plain integer, so that values of two separate enums
// compare. The open calls cast the host's type straight to CreateWriter's number, so a mismatch
// would pick another container.
static_assert(+CONTAINER_MP4_FILE == +VT_CONTAINER_MP4_FILE && +CONTAINER_FLV_FILE == +VT_CONTAINER_FLV_FILE &&
                  +CONTAINER_ASF_FILE == +VT_CONTAINER_ASF_FILE && +CONTAINER_ASF_STREAM == +VT_CONTAINER_ASF_STREAM &&
                  +CONTAINER_FLV_STREAM == +VT_CONTAINER_FLV_STREAM && +CONTAINER_FMP4_FILE == +VT_CONTAINER_FMP4_FILE &&
                  +CONTAINER_FMP4_STREAM == +VT_CONTAINER_FMP4_STREAM &&
                  +CONTAINER_FLV_AAC_FILE == +VT_CONTAINER_FLV_AAC_FILE &&
                  +CONTAINER_FLV_AAC_STREAM == +VT_CONTAINER_FLV_AAC_STREAM &&
                  +CONTAINER_HLS_FILE == +VT_CONTAINER_HLS_FILE,
              "the table of output formats numbers its containers as the public header does");

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(VT_Stats) == 48, "VT_Stats is what hosts of VT_GetStats were built with");
// A new field belongs after byte 424: hosts already built read the earlier ones at these offsets,
// and VT_GetStatsEx hands them a prefix cut at their own size.
static_assert(offsetof(VT_StatsEx, streams) == 80 && offsetof(VT_StatsEx, recordingStartMs) == 400 &&
                  offsetof(VT_StatsEx, outputFiles) == 416 && sizeof(VT_StatsEx) == 424,
              "VT_StatsEx grows only at its end");
#endif

bool IsStreamType(int32_t type)
{
    const OutputFormat* format = OutputFormatOfContainer(type);
    return format && format->form == FORM_STREAM;
}

bool IsFileOnlyType(int32_t type)
{
    const OutputFormat* format = OutputFormatOfContainer(type);
    return format && format->fileOnly;
}

// Parser handle and scratch buffer of a new conversion; 0 or the open call's
// code for what failed.
int32_t CreateParts(CConversion* conversion)
{
    conversion->parser = Parser_CreateStream(CConversion::kBufferSize);
    if (conversion->parser == 0)
        return VT_ERR_FAILED;
    conversion->scratch.reset(new (std::nothrow) uint8_t[CConversion::kBufferSize]);
    if (!conversion->scratch)
        return VT_ERR_NO_MEMORY;
    return VT_OK;
}

// The handle is the conversion's own address, with no table of live ones behind it. Null converts
// to null, so callers test it before use.
CConversion* FromHandle(VT_HANDLE handle)
{
    return static_cast<CConversion*>(handle);
}

// Runs the body of an exported function so that nothing is thrown across the
// C boundary: running out of memory deep inside a muxer or parser becomes -4.
template <typename Body>
int32_t Guarded(Body body)
{
    // The body's locals are unwound before the catch runs: in the open calls a half-built
    // conversion goes with its unique_ptr and the host's handle is not set. In the other calls the
    // conversion already belongs to the host, which still has to close it.
    try {
        return body();
    } catch (...) {
        return VT_ERR_NO_MEMORY;
    }
}

}  // namespace

extern "C" {

// Optional for a host, since the open calls make the converter themselves. It leaves the mode
// alone, so before the first successful open VT_InputData still refuses.
VT_API VT_BOOLEAN VT_CALL VT_Init(void)
{
    CConverter::Instance();
    return 1;
}

VT_API VT_BOOLEAN VT_CALL VT_Cleanup(void)
{
    return 1;
}

VT_API int32_t VT_CALL VT_Open(int32_t type, DataCallback callback, void* user, VT_HANDLE* handle)
{
    return Guarded([&]() -> int32_t {
        // Tested ahead of the arguments, so a file-only type gives VT_ERR_MP4_STREAM even when the
        // callback is null.
        if (IsFileOnlyType(type))
            return VT_ERR_MP4_STREAM;
        CConverter& converter = CConverter::Instance();
        if (!handle || !callback)
            return VT_ERR_ARGUMENT;
        std::unique_ptr<CConversion> conversion(new (std::nothrow) CConversion);
        if (!conversion)
            return VT_ERR_NO_MEMORY;
        CDiagnosticScope diagnostics(&conversion->diagnostics);
        if (int32_t rc = CreateParts(conversion.get()))
            return rc;
        conversion->callback = callback;
        conversion->type = type;
        conversion->user = user;
        conversion->writer.reset(CreateWriter(static_cast<uint32_t>(type)));
        if (!conversion->writer)
            return VT_ERR_FAILED;
        // Only stream types are opened here. Another type that is not file-only still gets a
        // handle, with opened left false.
        if (IsStreamType(type)) {
            conversion->writer->Open(WriterTarget{nullptr, callback, user}, 0);
            conversion->opened = true;
        }
        *handle = conversion.release();
        // Set last, so that a failed open leaves the process-wide mode as it was.
        converter.SetMode(MODE_STREAM);
        return VT_OK;
    });
}

VT_API int32_t VT_CALL VT_OpenFile(int32_t type, const char* path, int32_t flag, VT_HANDLE* handle)
{
    return Guarded([&]() -> int32_t {
        if (!path || flag < 1 || !handle)
            return VT_ERR_ARGUMENT;
        CConverter& converter = CConverter::Instance();
        std::unique_ptr<CConversion> conversion(new (std::nothrow) CConversion);
        if (!conversion)
            return VT_ERR_NO_MEMORY;
        CDiagnosticScope diagnostics(&conversion->diagnostics);
        // Has to come before the writer's Open, which needs the directory to create its file.
        vt::CreateDirectoryChain(path);
        if (int32_t rc = CreateParts(conversion.get()))
            return rc;
        conversion->writer.reset(CreateWriter(static_cast<uint32_t>(type)));
        // VT_Open reports the same failure as VT_ERR_FAILED.
        if (!conversion->writer)
            return VT_ERR_NO_WRITER;
        conversion->type = type;
        // Stream types write their stream form into the file.
        if (conversion->writer->Open(WriterTarget{path, nullptr, nullptr}, flag) != 0)
            return RefuseUncreatable(&conversion);
        conversion->opened = true;
        conversion->path = path;
        conversion->flag = flag;
        *handle = conversion.release();
        converter.SetMode(MODE_FILE);
        return VT_OK;
    });
}

VT_API int32_t VT_CALL VT_InputData(VT_HANDLE handle, const unsigned char* data, uint32_t length)
{
    return Guarded([&]() -> int32_t {
        // Shows only that some conversion in the process was opened, not that this handle is
        // valid. It comes first, so a null handle gives VT_ERR_NOT_OPENED before any successful
        // open and VT_ERR_ARGUMENT after one.
        if (CConverter::Instance().Mode() == MODE_NONE)
            return VT_ERR_NOT_OPENED;
        if (!handle || !data || length == 0)
            return VT_ERR_ARGUMENT;
        CDiagnosticScope diagnostics(&FromHandle(handle)->diagnostics);
        return FromHandle(handle)->InputData(data, length);
    });
}

VT_API int32_t VT_CALL VT_EndInput(VT_HANDLE handle)
{
    return Guarded([&]() -> int32_t {
        CConverter::Instance();
        if (!handle)
            return VT_ERR_ARGUMENT;
        CDiagnosticScope diagnostics(&FromHandle(handle)->diagnostics);
        const int32_t rc = FromHandle(handle)->EndInput();
        // The counts of what was held back come with the end of the input.
        FromHandle(handle)->diagnostics.Flush();
        return rc;
    });
}

// Ends the ownership the host got when the open call released its pointer: a handle may be closed
// once, and no copy of it may be used afterwards. Null has its own code here, not VT_ERR_ARGUMENT.
VT_API int32_t VT_CALL VT_Close(VT_HANDLE handle)
{
    CConverter::Instance();
    if (!handle)
        return VT_ERR_NULL_HANDLE;
    CDiagnosticScope diagnostics(&FromHandle(handle)->diagnostics);
    delete FromHandle(handle);
    return VT_OK;
}

// Copies the whole structure without asking the host for its size, which is why the size of
// VT_Stats has to stay fixed.
VT_API int32_t VT_CALL VT_GetStats(VT_HANDLE handle, VT_Stats* stats)
{
    CConverter::Instance();
    if (!handle || !stats)
        return VT_ERR_ARGUMENT;
    CConversion* conversion = FromHandle(handle);
    conversion->UpdateStats();
    *stats = conversion->stats;
    return VT_OK;
}

VT_API int32_t VT_CALL VT_GetStatsEx(VT_HANDLE handle, VT_StatsEx* stats)
{
    return Guarded([&]() -> int32_t {
        CConverter::Instance();
        if (!handle || !stats || stats->size <= sizeof stats->size)
            return VT_ERR_ARGUMENT;
        VT_StatsEx full;
        FromHandle(handle)->FillStatsEx(&full);
        // A host built against a shorter structure gets its prefix, and its
        // size stays as it set it.
        const size_t room = stats->size < sizeof full ? stats->size : sizeof full;
        // Skipping this many bytes relies on size being the first member. On a 32-bit build a host
        // with size 416 gets everything before outputFiles; one with size 500 is filled up to byte
        // 424 and the rest stays untouched.
        const size_t skip = sizeof stats->size;
        std::memcpy(reinterpret_cast<unsigned char*>(stats) + skip, reinterpret_cast<unsigned char*>(&full) + skip,
                    room - skip);
        return VT_OK;
    });
}

VT_API int32_t VT_CALL VT_SetOption(VT_HANDLE handle, const char* key, const char* value)
{
    return Guarded([&]() -> int32_t {
        CConverter::Instance();
        // An empty string passes this test and is left to SetOption to judge.
        if (!handle || !key || !value)
            return VT_ERR_ARGUMENT;
        return FromHandle(handle)->SetOption(key, value);
    });
}

}  // extern "C"
