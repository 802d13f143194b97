/*
 * Checks handles and arguments, then passes each call to the muxer object behind the handle and
 * turns its result into a MuxCode. The order is create, start, frames, end, destroy; ending a
 * muxer leaves the object alive, so Mux_Destroy is still needed to free it.
 */
#include "mux/common/mux.h"

#include "mux/common/muxer_base.h"
#include "mux/common/muxer_factory.h"

MuxHandle Mux_Create(uint32_t type, const MuxParams* params)
{
    const OutputFormat* format = OutputFormatOfMuxType(type);
    if (!format)
        return nullptr;
    // A family without a case here ends in the null return below, the same answer an unknown type
    // gets above.
    switch (format->family) {
    case OUTPUT_MP4:
        return CreateMp4Muxer(params);
    case OUTPUT_ASF:
        return CreateAsfMuxer(type, params);
    case OUTPUT_FMP4:
        return CreateFmp4Muxer(type, params);
    case OUTPUT_FLV:
        return CreateFlvMuxer(type, params);
    case OUTPUT_HLS:
        return CreateHlsMuxer(params);
    }
    return nullptr;
}

int32_t Mux_Destroy(MuxHandle handle)
{
    if (!handle)
        return MUX_NULL_HANDLE;
    delete handle;
    return MUX_OK;
}

int32_t Mux_Start(MuxHandle handle, uint32_t)
{
    if (!handle)
        return MUX_NULL_HANDLE;
    if (handle->Open() != 0)
        return MUX_BAD_ARGUMENT;
    return handle->WriteHeader(0, 0) != 0 ? MUX_BAD_ARGUMENT : MUX_OK;
}

int32_t Mux_InputFrame(MuxHandle handle, const MuxFrame* frame)
{
    if (!handle)
        return MUX_NULL_HANDLE;
    // The size field guards the layout: a descriptor that does not state 96 bytes is refused
    // before its other fields are read.
    if (!frame || frame->size != kMuxFrameSize)
        return MUX_BAD_ARGUMENT;
    return handle->InputFrame(frame, 0);
}

int32_t Mux_End(MuxHandle handle, uint32_t)
{
    if (!handle)
        return MUX_NULL_HANDLE;
    if (handle->WriteTrailer(0, 0) != 0)
        return MUX_BAD_ARGUMENT;
    return handle->Close() != 0 ? MUX_BAD_ARGUMENT : MUX_OK;
}

int32_t Mux_GetProgress(MuxHandle handle, MuxProgress* progress)
{
    if (!handle)
        return MUX_NULL_HANDLE;
    if (!progress)
        return MUX_BAD_ARGUMENT;
    progress->frames = handle->FramesWritten();
    progress->durationMs = handle->DurationMs();
    return MUX_OK;
}

int32_t Mux_SetOption(MuxHandle handle, const char* key, const char* value)
{
    if (!handle)
        return MUX_NULL_HANDLE;
    if (!key || !value)
        return MUX_BAD_ARGUMENT;
    return handle->SetOption(key, value) ? MUX_OK : MUX_BAD_ARGUMENT;
}
