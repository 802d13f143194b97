// A WAVE (RIFF) file fed as a stream: the format chunk is read once, then the
// data chunk's samples are cut into audio frames of a fixed size.
#ifndef VINTREL_PARSE_WAVE_PARSER_H
#define VINTREL_PARSE_WAVE_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/core/parser_base.h"
#include "parse/mpeg/audio_frame_gatherer.h"

class CWaveParser : public CParserBase {
public:
    int32_t Parse(CInputBuffer* input, CFrameSink* sink) override;
    uint32_t GetStreamType() override { return STREAM_WAVE; }
    // A WAVE file holds audio only, which its format says from the start.
    ParserStreamLayout StreamLayout() const override { return ParserStreamLayout{1, 0, 1, 0}; }
    // The last MPEG audio or AAC frame ends with the input.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

private:
    // Walks the chunks up to the data chunk's first byte; false when more
    // data is needed, with *pos where the unfinished part begins.
    bool FindData(CInputBuffer* input, int64_t* pos);
    void ReadFormat(const uint8_t* body, uint32_t length);
    int64_t DeliverFrames(CInputBuffer* input, CFrameSink* sink, int64_t pos);
    // 32-bit samples cut to 16 bits in a copy kept until the next block;
    // null when there is no room.
    const uint8_t* NarrowedSamples(const uint8_t* bytes, uint32_t* length);
    // Hands on the whole frames gathered so far; atEnd also the rest.
    void DeliverGathered(CFrameSink* sink, bool atEnd);

    uint32_t m_formatSize = 0;
    // The tag the coding goes by: a WAVE_FORMAT_EXTENSIBLE's sub-format.
    uint32_t m_formatTag = 0;
    uint32_t m_encoding = ENC_NONE;
    uint32_t m_channels = 0;
    uint32_t m_samplesPerSecond = 0;
    uint32_t m_bytesPerSecond = 0;
    uint32_t m_blockAlign = 0;
    uint32_t m_bitsPerSample = 0;

    bool m_formFound = false;
    bool m_headerRead = false;
    bool m_dataFound = false;
    // Bytes of the chunk being passed over that are still to come.
    uint64_t m_skip = 0;
    uint32_t m_chunkSize = 4096;
    uint32_t m_dataSize = 0;
    uint32_t m_delivered = 0;
    uint32_t m_sequence = 0;
    // Cuts MPEG audio and ADTS data at its frames; none for other codings.
    std::unique_ptr<CAudioFrameGatherer> m_gatherer;
    // Gathered and narrowed frames, kept until the next block.
    std::vector<std::vector<uint8_t>> m_copies;
};

CParserBase* CreateWaveParser(uint32_t mode, uint32_t bufferSize);

#endif
