// MPEG-2 transport streams: 188-byte packets; the program association and
// program map tables name the elementary PIDs, whose PES payloads are
// gathered into frames: audio one PES per frame, video one access unit per
// frame however its PES packets divide it.
#ifndef VINTREL_PARSE_TRANSPORT_STREAM_PARSER_H
#define VINTREL_PARSE_TRANSPORT_STREAM_PARSER_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/core/key_frame_carry.h"
#include "parse/core/parser_base.h"
#include "parse/mpeg/es_frame_assembler.h"
#include "parse/mpeg/pes_gathering.h"
#include "parse/mpeg/ts_packet.h"
#include "parse/mpeg/ts_sections.h"

class CTransportStreamParser : public CFormatParser {
public:
    CTransportStreamParser();
    ~CTransportStreamParser() override;
    CTransportStreamParser(const CTransportStreamParser&) = delete;
    CTransportStreamParser& operator=(const CTransportStreamParser&) = delete;

    uint32_t GetStreamType() override { return STREAM_TRANSPORT; }
    // Takes the last packet and delivers every frame still being gathered.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;
    // The streams of one program are read: by default the first of the
    // program association table, whatever order the tables come in.
    void SelectProgram(uint32_t programNumber) override;
    uint32_t ListPrograms(ParserProgram* programs, uint32_t capacity) const override;
    // Declared once the selected program's map was read.
    ParserStreamLayout StreamLayout() const override;

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    // Handles one packet; the packet record itself is never delivered.
    void EmitFrame(FrameInfo* record) override;
    void BeginParse() override;
    void ResyncLength(int32_t pos, uint32_t window, int32_t windowEnd, FrameInfo* record) override;
    // A packet's record stays inside the parser: emptying all of it for
    // every 188 bytes cost more than reading the packet.
    void ClearRecord(FrameInfo* record) override;

private:
    // The pictures of one video PID: its PES payloads go to an assembler as
    // they arrive, which hands each whole picture back to the parser.
    class CVideoPid : public CFrameSink {
    public:
        CVideoPid(CTransportStreamParser* owner, uint32_t encoding);
        void PushFrame(const FrameInfo* record) override { m_owner->DeliverPicture(this, record); }

        CEsFrameAssembler assembler;
        bool open = false;        // a readable PES is being passed on
        bool bounded = false;     // and states its length:
        uint32_t remaining = 0;   // payload bytes it still holds
        uint64_t order = 0;       // when its latest PES began, among all PIDs

    private:
        CTransportStreamParser* m_owner;
    };

    void ReadTableSection(const TsPacket& packet);
    void ReadProgramMapSection(uint32_t pid, const uint8_t* section, uint32_t length);
    // The program whose streams are read; 0 while the tables name none.
    uint32_t SelectedProgram() const;
    // At the end: a warning when the chosen program was never in the tables.
    void WarnProgramMissing() const;
    // The elementary PIDs read follow the selected program's latest map.
    void RefreshStreams();
    bool IsProgramMapPid(uint32_t pid) const;
    // The frame kind and encoding of an elementary stream type; false for a
    // stream that is not read.
    bool Classify(uint8_t streamType, uint32_t* kind, uint32_t* encoding);
    // The frame kind of a stream type without the encodings it sets; 0 for
    // one that is not read.
    static uint32_t KindOfStreamType(uint8_t streamType);
    void Gather(const TsPacket& packet, uint32_t kind, uint32_t encoding);
    void GatherVideo(const TsPacket& packet, uint32_t encoding);
    void Deliver(CPesGathering* gathering);
    void DeliverPicture(CVideoPid* pid, const FrameInfo* picture);
    void DescribeAudio(FrameInfo* record) const;

    // The stream of the PID of the packet before.
    struct PacketRoute {
        uint32_t pid = 0xFFFFFFFFu;  // none
        bool read = false;
        uint32_t kind = 0;
        uint32_t encoding = 0;
        CVideoPid* video = nullptr;  // its pictures, once a packet was gathered
    };
    PacketRoute m_route;
    CKeyFrameCarry m_keyFrame;
    uint8_t m_patHeader[8] = {};
    std::vector<TsProgram> m_pmtPids;
    uint32_t m_videoSequence = 1;
    uint32_t m_audioSequence = 1;
    uint32_t m_audioEncoding = 0xFFFFFFFFu;
    uint32_t m_videoEncoding = 0xFFFFFFFFu;
    std::map<uint32_t, CPesGathering> m_gatherings;
    std::map<uint32_t, std::unique_ptr<CVideoPid>> m_videoPids;
    uint64_t m_gatheringOrder = 0;
    // The bytes of the frames delivered since the last Parse began.
    std::vector<std::vector<uint8_t>> m_copies;
    // The elementary PIDs read, from the selected program's map.
    std::map<uint32_t, uint8_t> m_esMap;
    uint32_t m_programChoice = kFirstProgram;
    // Every program's streams by program number, as its latest map gave them.
    std::map<uint32_t, std::map<uint32_t, uint8_t>> m_programMaps;
};

CParserBase* CreateTransportStreamParser(uint32_t mode, uint32_t bufferSize);

#endif
