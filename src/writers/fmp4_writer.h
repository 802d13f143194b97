// The writer of VT_CONTAINER_FMP4_FILE and VT_CONTAINER_FMP4_STREAM: the MP4
// writer's video and audio handling, delivered as fragmented MP4.
#ifndef VINTREL_WRITERS_FMP4_WRITER_H
#define VINTREL_WRITERS_FMP4_WRITER_H

#include <cstdint>

#include "writers/mp4_writer.h"

class CFmp4Writer : public CMp4Writer {
public:
    explicit CFmp4Writer(uint32_t type);

    uint32_t GetType() override { return m_type; }

private:
    bool InputAudio(const uint8_t* payload, uint32_t payloadLength, const WriterFrameParams& params,
                    const WriterFrameTiming& timing) override;
    void TellPriming(const WriterFrameParams& params);

    uint32_t m_type;
};

#endif
