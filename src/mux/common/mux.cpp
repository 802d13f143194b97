#include "mux/common/mux.h"

#include "mux/common/muxer_base.h"
#include "mux/common/muxer_factory.h"

MuxHandle Mux_Create(uint32_t type, const MuxParams* params)
{
    switch (type) {
    case MUX_TYPE_MP4:
        return CreateMp4Muxer(params);
    case MUX_TYPE_ASF:
    case MUX_TYPE_ASF_STREAM:
        return CreateAsfMuxer(type, params);
    case MUX_TYPE_FMP4:
    case MUX_TYPE_FMP4_STREAM:
        return CreateFmp4Muxer(type, params);
    case MUX_TYPE_FLV:
    case MUX_TYPE_FLV_STREAM:
        return CreateFlvMuxer(type, params);
    default:
        return nullptr;
    }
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
