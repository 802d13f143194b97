// The writer of VT_CONTAINER_FMP4_FILE and VT_CONTAINER_FMP4_STREAM: the MP4
// writer's video and audio handling and the same timing of every frame,
// delivered as fragmented MP4.
#ifndef VINTREL_WRITERS_FMP4_WRITER_H
#define VINTREL_WRITERS_FMP4_WRITER_H

#include <cstdint>

#include "media/output_formats.h"
#include "writers/mp4_writer.h"

class CFmp4Writer : public CMp4Writer {
public:
    explicit CFmp4Writer(const OutputFormat& format);

    uint32_t GetType() override { return m_type; }
    // Its tracks are fixed by the initialisation segment, written once the
    // first fragment is complete.
    const char* LeftOutReason(bool video) const override
    {
        return video ? CMp4Writer::LeftOutReason(true)
                     : "the fragmented MP4 had begun without an audio track: its first audio came too late";
    }

private:
    uint32_t m_type;
};

#endif
