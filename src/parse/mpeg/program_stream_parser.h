// MPEG-2 program streams (ISO/IEC 13818-1) and MPEG-1 system streams
// (ISO/IEC 11172-1): packs opened by 00 00 01 BA that hold the PES packets of
// one video and one audio stream, optionally with a program stream map naming
// their coding.
#ifndef VINTREL_PARSE_PROGRAM_STREAM_PARSER_H
#define VINTREL_PARSE_PROGRAM_STREAM_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/mpeg/audio_frame_gatherer.h"
#include "parse/mpeg/es_frame_assembler.h"
#include "parse/core/parser_base.h"
#include "parse/mpeg/program_stream_map.h"

class CProgramStreamParser : public CFormatParser {
public:
    CProgramStreamParser();

    // STREAM_MPEG1_SYSTEM once the first pack header is of the MPEG-1 form.
    uint32_t GetStreamType() override { return m_streamType; }
    // Closes the last pack and delivers the frames still being gathered.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;
    // Declared once a program stream map named the streams.
    ParserStreamLayout StreamLayout() const override;

protected:
    bool AcceptMagic(uint32_t window) override;
    // Cuts one pack; it is taken once the next pack start is buffered.
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    // Demultiplexes the pack; the pack record itself is not delivered.
    void EmitFrame(FrameInfo* record) override;
    void BeginParse() override;

private:
    // Receives the pictures of the frame assembler.
    class CPictureSink : public CFrameSink {
    public:
        explicit CPictureSink(CProgramStreamParser* owner) : m_owner(owner) {}
        void PushFrame(const FrameInfo* record) override { m_owner->DeliverPicture(record); }
        void DeclareStream(uint32_t type, uint32_t encoding) override
        {
            if (m_owner->m_sink)
                m_owner->m_sink->DeclareStream(type, encoding);
        }

    private:
        CProgramStreamParser* m_owner;
    };

    struct PesPayload {
        uint32_t offset;  // from the packet's start code
        uint32_t length;
        PesTimes times;
    };

    // Where the next pack starts, counted from pos; false when it is not
    // buffered yet.
    bool FindPackEnd(CInputBuffer* input, int64_t pos, int64_t* end);
    void Demultiplex(const uint8_t* pack, uint32_t length);
    // Names the streams of the program stream map to the sink.
    void DeclareMappedStreams();
    // mpeg1: the stream is an MPEG-1 system stream, whose PES headers may be
    // of either form.
    static PesPayload LocatePayload(const uint8_t* pack, uint32_t at, uint32_t length, bool mpeg1);
    // Each returns where the scan goes on, or length to abandon the pack.
    uint32_t VideoPacket(const uint8_t* pack, uint32_t at, uint32_t length, uint8_t streamId);
    uint32_t AudioPacket(const uint8_t* pack, uint32_t at, uint32_t length, uint8_t streamId);
    uint32_t PrivateStreamPacket(const uint8_t* pack, uint32_t at, uint32_t length);
    void GatherAudio(const uint8_t* payload, uint32_t length, const PesTimes& times);
    void DeliverAudio(const uint8_t* bytes, uint32_t length, uint32_t encoding, uint32_t sampleRate,
                      uint32_t channels, const PesTimes& times);
    void DeliverGatheredAudio(const AudioFrame& frame);
    void DeliverPicture(const FrameInfo* record);
    // A copy of the bytes that lives until the next Parse; null when memory
    // runs out.
    const uint8_t* Keep(const uint8_t* bytes, uint32_t length);

    uint32_t m_audioSequence = 1;
    uint32_t m_audioEncoding = 0xFFFFFFFFu;  // no audio coding known
    uint32_t m_videoEncoding = 0xFFFFFFFFu;
    CPictureSink m_pictureSink{this};
    CEsFrameAssembler m_assembler;
    std::unique_ptr<CAudioFrameGatherer> m_audio;
    std::vector<std::unique_ptr<uint8_t[]>> m_copies;
    StreamMap m_streamMap;
    // The one video and one audio stream read: the first of each met (a
    // substream of private stream 1 as 0xBD00 + its number).
    int32_t m_videoId = -1;
    int32_t m_audioId = -1;
    // The pack-end scan of a pack that waits for more data goes on where it
    // stopped instead of starting again with every block.
    uint64_t m_scanPack = UINT64_MAX;  // stream position of that pack
    int64_t m_scanResume = 0;          // counted from the pack's first byte
    bool m_ending = false;
    bool m_formKnown = false;
    uint32_t m_streamType = STREAM_PROGRAM;
};

CParserBase* CreateProgramStreamParser(uint32_t mode, uint32_t bufferSize);

#endif
