#include "writers/fmp4_writer.h"

#include <new>

#include "media/frame_info.h"
#include "mux/fmp4_muxer.h"
#include "writers/writer_factory.h"

CWriterBase* CreateFmp4Writer(uint32_t type)
{
    return new (std::nothrow) CFmp4Writer(type);
}

CFmp4Writer::CFmp4Writer(uint32_t type)
    : CMp4Writer(type == VT_CONTAINER_FMP4_STREAM ? MUX_TYPE_FMP4_STREAM : MUX_TYPE_FMP4,
                 type == VT_CONTAINER_FMP4_STREAM),
      m_type(type)
{
}

void CFmp4Writer::TellPriming(const WriterFrameParams& params)
{
    // Audio that comes as AAC or MPEG audio is stored as it came.
    const bool encoded = params.encoding != ENC_AAC && params.encoding != ENC_MPEG_AUDIO;
    Mux_SetAudioPriming(Muxer(), encoded ? Transcoder().Delay() : 0);
}

bool CFmp4Writer::InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                             const WriterFrameTiming& timing)
{
    // The encoder opens with the first audio frame; its first output comes later.
    TellPriming(params);
    const bool taken = CMp4Writer::InputAudio(payload, payloadLength, params, timing);
    TellPriming(params);
    return taken;
}
