/*
 * Reads 1040-byte MPEG-4 blocks mixed with 0x1F0 audio frames, joins the block payloads into an
 * elementary stream and delivers the pictures found there. ParseHeader measures a block, Validate
 * checks what follows it and its sequence number, and EmitFrame pushes it into m_inner, where the
 * embedded parser's pictures go too. Receive sorts them: audio goes straight to the sink, blocks
 * feed m_blocks, and pictures are copied and delivered. After a break, m_syncState makes pictures
 * drop out until an intra picture arrives.
 */
#include "parse/recorder/fixed_block_parser.h"

#include <cstring>
#include <new>

#include "media/byte_reader.h"
#include "media/frame_status.h"
#include "parse/es/mpeg4_es_parser.h"
#include "parse/recorder/recorder_fields.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kBlock = 0x000001F2u;
constexpr uint32_t kAudio = 0x000001F0u;
constexpr uint32_t kEmptyWindow = 0xFFFFFFFFu;

constexpr uint32_t kBlockLength = 1040;
constexpr uint32_t kBlockHeader = 16;
constexpr uint32_t kBlockPayload = kBlockLength - kBlockHeader;
constexpr uint32_t kAudioHeader = 16;

}  // namespace

CFixedBlockParser::CFixedBlockParser(uint32_t bufferSize)
    : m_bufferSize(bufferSize), m_embedded(new (std::nothrow) CEmbeddedEsParser)
{
}

int32_t CFixedBlockParser::Init()
{
    // The constructor cannot report a failed allocation, so it shows here. Init must succeed
    // before parsing, since m_blocks gets its memory only now.
    if (!m_embedded)
        return PARSER_NO_MEMORY;
    return m_blocks.Allocate(m_bufferSize);
}

int32_t CFixedBlockParser::Reset()
{
    m_syncState = SYNC_IN_STEP;
    m_copies.clear();
    m_blocks.Reset();
    return PARSER_OK;
}

int32_t CFixedBlockParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return PARSER_NULL;
    // Lets Validate accept a last block with nothing behind it.
    m_endOfInput = true;
    if (input->Size() > 0)
        CFormatParser::Parse(input, sink);
    // The joined stream's last picture is closed by the end of the data.
    m_sink = sink;
    // Pictures closed here still need m_sink, even when the input was empty and nothing was parsed
    // above. Their bytes stay in m_copies after the return.
    m_embedded->EndOfStream(&m_blocks, &m_inner);
    m_blocks.DetachBlock();
    m_endOfInput = false;
    return PARSER_OK;
}

void CFixedBlockParser::BeginParse()
{
    // Frees the bytes of pictures delivered earlier, so the receiver must have used or copied them
    // by now.
    m_copies.clear();
}

bool CFixedBlockParser::AcceptMagic(uint32_t window)
{
    if (window != kBlock && window != kAudio)
        return false;
    m_magic = window;
    return true;
}

bool CFixedBlockParser::IsMagic(uint32_t window)
{
    // The all-ones window passes here although AcceptMagic refuses it, so it can follow a block
    // without marking it broken.
    return window == kBlock || window == kAudio || window == kEmptyWindow;
}

bool CFixedBlockParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t available = static_cast<int64_t>(input->Size()) - pos;
    if (m_magic == kAudio) {
        if (available < kAudioHeader)
            return false;
        // Only the 16-byte header is known to be present at this point; the stated length then
        // decides whether the whole frame is.
        const uint32_t length = Le16(input->Range(pos + 6, 2));
        if (available < int64_t{length} + kAudioHeader + FollowingId())
            return false;
        const uint8_t* bytes = input->Range(pos, length + kAudioHeader);
        if (bytes == nullptr)
            return false;
        record->type = FRAME_TYPE_AUDIO;
        record->streamType = STREAM_FIXED_BLOCKS;
        record->payloadLength = length;
        record->frameLength = length + kAudioHeader;
        record->frameData = bytes;
        record->payload = bytes + kAudioHeader;
        record->encoding = input->ByteAt(pos + 4);
        record->sampleRate = RecorderSampleRate(input->ByteAt(pos + 5));
        record->channels = 1;
        record->bitsPerSample = RecorderBitsPerSample(record->encoding);
        return true;
    }
    if (available < kBlockLength + FollowingId())
        return false;
    const uint8_t* bytes = input->Range(pos, kBlockLength);
    if (bytes == nullptr)
        return false;
    record->type = FRAME_TYPE_VIDEO;
    record->streamType = STREAM_FIXED_BLOCKS;
    record->encoding = ENC_MPEG4;
    record->fieldMode = 2;
    record->frameLength = kBlockLength;
    record->payloadLength = kBlockPayload;
    record->frameData = bytes;
    record->payload = bytes + kBlockHeader;
    record->frameRate = bytes[5] >> 3;
    // Bits 3 to 8 hold the width and bits 9 to 15 the height, in units of 16 pixels: 0x4960 gives
    // 44 and 36, so 704 x 576.
    const uint32_t geometry = Le16(bytes + 6);
    record->width = ((geometry >> 3) & 63) * 16;
    record->height = (geometry >> 9) * 16;
    vt::CalendarTime date;
    // The header's seconds are split into calendar fields as UTC. The time stamp then reads those
    // same fields as local time, so it can differ from the header's number by the zone offset.
    if (vt::ToUtcTime(Le32(bytes + 8), &date)) {
        record->year = static_cast<uint32_t>(date.year);
        record->month = static_cast<uint32_t>(date.month);
        record->day = static_cast<uint32_t>(date.day);
        record->hour = static_cast<uint32_t>(date.hour);
        record->minute = static_cast<uint32_t>(date.minute);
        record->second = static_cast<uint32_t>(date.second);
        record->timeStamp = static_cast<uint32_t>(vt::FromLocalTime(date));
    }
    record->sequence = Le32(bytes + 12);
    // A stored width of 0 means there is no earlier block to compare with. A new size or rate ends
    // the sequence run, and the broken state makes ReceiveBlock start the joined stream afresh.
    if (m_lastBlock.width != 0 &&
        (record->width != m_lastBlock.width || record->height != m_lastBlock.height ||
         record->frameRate != m_lastBlock.frameRate)) {
        m_lastBlockSequence = 0;
        m_syncState = SYNC_BROKEN;
    }
    m_lastBlock = *record;
    return true;
}

int32_t CFixedBlockParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t next = static_cast<int64_t>(pos) + record->frameLength;
    const bool lastOfInput = m_endOfInput && next == static_cast<int64_t>(input->Size());
    if (!lastOfInput && !IsMagic(input->WindowAt(next))) {
        record->status = FRAME_STATUS_BROKEN;
        m_lastBlockSequence = 0;
        m_syncState = SYNC_BROKEN;
    }
    if (record->type != FRAME_TYPE_VIDEO)
        return 0;
    // 0 stands for no open run: whatever number comes is taken as its start, and data joined
    // earlier is dropped so that two runs do not mix.
    if (m_lastBlockSequence == 0) {
        m_lastBlockSequence = record->sequence;
        m_blocks.Reset();
    } else if (record->sequence == m_lastBlockSequence + 1) {
        m_lastBlockSequence = record->sequence;
    } else {
        // If 9 follows 7, block 9 is marked as a gap and not used. Block 10 opens a new run but
        // only triggers the restart in ReceiveBlock, so 11 is the first block whose payload is
        // joined again.
        m_lastBlockSequence = 0;
        m_syncState = SYNC_BROKEN;
        record->status = FRAME_STATUS_GAP;
    }
    return 0;
}

void CFixedBlockParser::EmitFrame(FrameInfo* record)
{
    // Broken audio frames take no number, so the delivered ones count on without holes.
    if (record->type == FRAME_TYPE_AUDIO && record->status == FRAME_STATUS_OK)
        record->sequence = m_audioSequence++;
    m_inner.PushFrame(record);
}

void CFixedBlockParser::Receive(const FrameInfo& record)
{
    if (record.streamType == STREAM_FIXED_BLOCKS && record.status == FRAME_STATUS_OK) {
        if (record.type == FRAME_TYPE_AUDIO)
            m_sink->PushFrame(&record);
        else
            ReceiveBlock(record);
    } else if (record.streamType == STREAM_MPEG4_ES && record.type == FRAME_TYPE_VIDEO) {
        ReceivePicture(record);
    }
    // Broken blocks and the audio frames of the joined stream are dropped.
}

void CFixedBlockParser::ReceiveBlock(const FrameInfo& record)
{
    if (m_syncState == SYNC_BROKEN) {
        // The joined stream restarts empty after this block.
        Restart(SYNC_AWAIT_KEY);
        return;
    }
    if (m_blocks.Append(record.payload, record.payloadLength) != PARSER_OK)
        return;
    m_embedded->Parse(&m_blocks, &m_inner);
    // The joined stream keeps only what its parser committed; the block is
    // not read in place after this.
    m_blocks.DetachBlock();
}

void CFixedBlockParser::ReceivePicture(FrameInfo record)
{
    // Predicted pictures build on earlier ones that may be lost after a restart, so everything
    // before the next intra picture is dropped.
    if (m_syncState == SYNC_AWAIT_KEY && record.type == FRAME_TYPE_VIDEO && record.subType == VIDEO_INTRA)
        m_syncState = SYNC_IN_STEP;
    if (m_syncState != SYNC_IN_STEP)
        return;
    // The picture's bytes belong to the joined stream, which moves on with later blocks, so the
    // sink gets a copy. At least one byte is allocated, which gives an empty picture an address
    // too.
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[record.frameLength ? record.frameLength : 1]);
    if (!copy) {
        m_copies.clear();
        Restart(SYNC_AWAIT_KEY);
        return;
    }
    if (record.frameLength && record.frameData)
        std::memcpy(copy.get(), record.frameData, record.frameLength);
    // The payload keeps its distance from the frame start in the copy; if either pointer is null,
    // the distance is 0.
    const ptrdiff_t payloadOffset = record.payload && record.frameData ? record.payload - record.frameData : 0;
    record.frameData = copy.get();
    record.payload = copy.get() + payloadOffset;
    record.streamType = STREAM_FIXED_BLOCKS;
    // The frame rate comes from the latest block header, replacing the one the embedded parser
    // set.
    record.frameRate = m_lastBlock.frameRate;
    // Moving the pointer into m_copies leaves the bytes where they are, so the addresses in the
    // record stay valid, even when the vector grows.
    m_copies.push_back(std::move(copy));
    m_sink->PushFrame(&record);
}

void CFixedBlockParser::Restart(uint32_t state)
{
    m_blocks.Reset();
    m_syncState = state;
}

CParserBase* CreateFixedBlockParser(uint32_t mode, uint32_t bufferSize)
{
    if (mode != kCreateStreamParser)
        return nullptr;
    // The new parser still needs Init before use, in the order CAudioFrameParser::HandOver
    // follows.
    return new (std::nothrow) CFixedBlockParser(bufferSize);
}
