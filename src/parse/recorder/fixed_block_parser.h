// The recorder format that cuts an MPEG-4 Part 2 stream into 1040-byte
// blocks (a 16-byte 00 00 01 F2 header with picture size, rate, time and a
// block number, then 1024 stream bytes), with 0x1F0 audio frames of 16-byte
// headers between them. The block payloads are joined again and cut into
// pictures; after a break in the block numbers pictures resume at the next
// key frame.
#ifndef VINTREL_PARSE_FIXED_BLOCK_PARSER_H
#define VINTREL_PARSE_FIXED_BLOCK_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/core/parser_base.h"

class CFixedBlockParser : public CFormatParser {
public:
    explicit CFixedBlockParser(uint32_t bufferSize);

    uint32_t GetStreamType() override { return STREAM_FIXED_BLOCKS; }
    void ContinueAudioNumbering(uint32_t next) override { m_audioSequence = next; }
    int32_t Init() override;
    int32_t Reset() override;
    // At the end of the input the last block and the last audio frame have
    // no id after them, and the joined stream's last picture no start code.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

    enum SyncState : uint32_t {
        SYNC_BROKEN = 0,        // a break was seen
        SYNC_AWAIT_KEY = 1,     // the joined stream restarted; waiting for a key frame
        SYNC_IN_STEP = 2,
    };
    uint32_t GetSyncState() const { return m_syncState; }

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    void EmitFrame(FrameInfo* record) override;
    void BeginParse() override;

private:
    // Receives both the blocks this parser reads and the pictures the
    // embedded parser cuts from the joined stream.
    class CInnerSink : public CFrameSink {
    public:
        explicit CInnerSink(CFixedBlockParser* owner) : m_owner(owner) {}
        void PushFrame(const FrameInfo* record) override { m_owner->Receive(*record); }

    private:
        CFixedBlockParser* m_owner;
    };

    void Receive(const FrameInfo& record);
    void ReceiveBlock(const FrameInfo& record);
    void ReceivePicture(FrameInfo record);
    void Restart(uint32_t state);
    // Bytes of the next id a frame needs behind it before it is read.
    int64_t FollowingId() const { return m_endOfInput ? 0 : 4; }

    CInnerSink m_inner{this};
    uint32_t m_bufferSize;
    uint32_t m_audioSequence = 1;
    uint32_t m_lastBlockSequence = 0;
    FrameInfo m_lastBlock{};
    std::unique_ptr<CParserBase> m_embedded;
    CInputBuffer m_blocks;
    uint32_t m_syncState = SYNC_IN_STEP;
    bool m_endOfInput = false;
    std::vector<std::unique_ptr<uint8_t[]>> m_copies;
};

CParserBase* CreateFixedBlockParser(uint32_t mode, uint32_t bufferSize);

#endif
