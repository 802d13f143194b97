#include "parse/mpeg/transport_stream_parser.h"

#include <algorithm>
#include <new>

#include "media/audio_header.h"
#include "media/frame_status.h"
#include "media/mpeg2_stream_types.h"
#include "media/parser_codes.h"
#include "parse/processors/h264_processor.h"
#include "parse/processors/mpeg4_processor.h"

namespace {

constexpr uint32_t kDefaultSampleRate = 16000;

bool IsSyncWindow(uint32_t window)
{
    return (window >> 24) == kTsSyncByte;
}

}  // namespace

CTransportStreamParser::CTransportStreamParser() = default;
CTransportStreamParser::~CTransportStreamParser() = default;

bool CTransportStreamParser::AcceptMagic(uint32_t window)
{
    if (!IsSyncWindow(window))
        return false;
    m_magic = window;
    return true;
}

bool CTransportStreamParser::IsMagic(uint32_t window)
{
    return IsSyncWindow(window);
}

bool CTransportStreamParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    // The packet and the first bytes of the next one, whose sync byte
    // confirms this one.
    if (static_cast<int64_t>(input->Size()) - pos < kTsPacketSize + 4)
        return false;
    const uint8_t* packet = input->Range(pos, kTsPacketSize);
    if (!packet)
        return false;
    record->streamType = STREAM_TRANSPORT;
    record->payload = packet;
    record->frameData = packet;
    record->payloadLength = kTsPacketSize;
    record->frameLength = kTsPacketSize;
    return true;
}

int32_t CTransportStreamParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    if (input->ByteAt(static_cast<int64_t>(pos) + kTsPacketSize) != kTsSyncByte)
        record->status = FRAME_STATUS_BROKEN;
    return record->status;
}

void CTransportStreamParser::ResyncLength(int32_t pos, uint32_t, int32_t windowEnd, FrameInfo* record)
{
    // The search for the next signature begins four bytes on; a sync byte
    // closer than that may be the packet that a stray 0x47 came just before.
    int64_t next = static_cast<int64_t>(windowEnd) - 3;
    for (int64_t p = static_cast<int64_t>(pos) + 1; p < next; ++p) {
        if (Input()->ByteAt(p) == kTsSyncByte) {
            next = p;
            break;
        }
    }
    record->frameLength = static_cast<uint32_t>(next - pos);
}

void CTransportStreamParser::BeginParse()
{
    m_copies.clear();
}

void CTransportStreamParser::EmitFrame(FrameInfo* record)
{
    if (record->streamType != STREAM_TRANSPORT || record->status != FRAME_STATUS_OK)
        return;
    TsPacket packet;
    ReadTsPacket(record->frameData, &packet);
    if (packet.pid == kTsPatPid || IsProgramMapPid(packet.pid)) {
        ReadTableSection(packet);
        return;
    }
    if (!packet.payload)
        return;
    const auto stream = m_esMap.find(packet.pid);
    uint32_t kind = 0;
    uint32_t encoding = 0;
    if (stream == m_esMap.end() || !Classify(stream->second, &kind, &encoding))
        return;
    Gather(packet, kind, encoding);
}

bool CTransportStreamParser::IsProgramMapPid(uint32_t pid) const
{
    for (const TsProgram& program : m_pmtPids) {
        if (program.pid == pid)
            return true;
    }
    return false;
}

void CTransportStreamParser::ReadTableSection(const TsPacket& packet)
{
    // Only a packet that starts a unit holds the start of a section; reading
    // the rest of a long section as one would replace the tables with
    // whatever bytes it carries.
    const uint8_t* section = nullptr;
    uint32_t length = 0;
    if (!packet.payload || !packet.unitStart || !SectionInPayload(packet.payload, packet.payloadLength, &section, &length))
        return;
    if (packet.pid == kTsPatPid) {
        ReadProgramAssociation(section, length, m_patHeader, &m_pmtPids);
        return;
    }
    ReadProgramMap(section, length, &m_esMap);
    for (const auto& stream : m_esMap) {
        const Mpeg2StreamCoding coding = NamedCodingOfStreamType(stream.second, false);
        if (coding.kind != FRAME_TYPE_NONE)
            m_sink->DeclareStream(coding.kind, coding.encoding);
    }
}

bool CTransportStreamParser::Classify(uint8_t streamType, uint32_t* kind, uint32_t* encoding)
{
    const Mpeg2StreamCoding coding = CodingOfStreamType(streamType, false);
    if (coding.kind == FRAME_TYPE_VIDEO) {
        m_videoEncoding = coding.encoding;
    } else if (coding.kind == FRAME_TYPE_AUDIO) {
        m_audioEncoding = coding.encoding;
    } else if (streamType < MPEG2_TYPE_FIRST_PRIVATE) {
        return false;
    }
    // A private type is taken for audio of the coding last named.
    const bool video = coding.kind == FRAME_TYPE_VIDEO;
    *kind = video ? FRAME_TYPE_VIDEO : FRAME_TYPE_AUDIO;
    *encoding = video ? m_videoEncoding : m_audioEncoding;
    return true;
}

void CTransportStreamParser::Gather(const TsPacket& packet, uint32_t kind, uint32_t encoding)
{
    CPesGathering& gathering = m_gatherings[packet.pid];
    const uint8_t* bytes = packet.payload;
    uint32_t length = packet.payloadLength;
    if (packet.unitStart) {
        PesHeader header;
        const bool readable = ReadPesHeader(bytes, length, &header);
        if (kind == FRAME_TYPE_VIDEO) {
            // Counted before the time stamp is read, so that a frame without
            // one still counts between the stamped frames around it.
            ++m_videoStarts;
            if (readable && header.times.flags != 0)
                m_ptsFrameRate.Add(m_videoStarts, header.times.DecodingTime());
        }
        // A frame of this PID ends where its next PES begins.
        if (gathering.IsOpen() && !gathering.IsEmpty())
            Deliver(&gathering);
        if (!readable) {
            gathering.Close();
            return;
        }
        gathering.Begin(header, kind, encoding, m_gatheringOrder++);
        bytes += header.headerLength;
        length -= header.headerLength;
    }
    if (!gathering.IsOpen() || !gathering.Append(bytes, length))
        return;
    if (gathering.IsComplete())
        Deliver(&gathering);
}

void CTransportStreamParser::Deliver(CPesGathering* gathering)
{
    const uint32_t kind = gathering->Kind();
    FrameInfo record{};
    record.encoding = gathering->Encoding();
    SetFrameTimes(&record, gathering->Header().times);
    try {
        m_copies.push_back(gathering->Take());
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::vector<uint8_t>& bytes = m_copies.back();
    record.streamType = STREAM_TRANSPORT;
    record.payload = bytes.data();
    record.frameData = bytes.data();
    record.payloadLength = static_cast<uint32_t>(bytes.size());
    record.frameLength = record.payloadLength;
    if (kind == FRAME_TYPE_AUDIO) {
        record.type = FRAME_TYPE_AUDIO;
        record.sequence = m_audioSequence++;
        record.bitsPerSample = 16;
        DescribeAudio(&record);
    } else {
        record.type = FRAME_TYPE_VIDEO;
        record.sequence = m_videoSequence++;
        record.fieldMode = 2;
        DescribeVideo(&record);
    }
    m_sink->PushFrame(&record);
}

void CTransportStreamParser::DescribeAudio(FrameInfo* record) const
{
    // The frame's own header states its format; where it cannot be read, the
    // rate and channel count a camera's G.711 or PCM most often has.
    record->sampleRate = kDefaultSampleRate;
    record->channels = 1;
    AdtsHeader adts;
    MpegAudioHeader mpeg;
    if (record->encoding == ENC_AAC && ReadAdtsHeader(record->payload, record->payloadLength, &adts) &&
        adts.sampleRate != 0) {
        record->sampleRate = adts.sampleRate;
        if (adts.channels != 0)
            record->channels = adts.channels;
    } else if (record->encoding == ENC_MPEG_AUDIO &&
               ReadMpegAudioHeader(record->payload, record->payloadLength, &mpeg)) {
        record->sampleRate = mpeg.sampleRate;
        record->channels = mpeg.channels;
    }
}

void CTransportStreamParser::DescribeVideo(FrameInfo* record)
{
    if (!m_processor) {
        if (record->encoding == ENC_H264) {
            m_processor.reset(new (std::nothrow) CH264Processor);
            m_processorKind = 1;
        } else if (record->encoding == ENC_MPEG4) {
            m_processor.reset(new (std::nothrow) CMpeg4Processor);
            m_processorKind = 0;
        }
    }
    if (m_processor) {
        m_processor->GetPictureInfo(record->payload, record->payloadLength, record);
        record->subType = static_cast<uint32_t>(m_processor->GetFrameKind(record->payload, record->payloadLength));
        record->encoding = static_cast<uint32_t>(m_processor->GetEncoding());
    }
    if (m_ptsFrameRate.Rate() > 0)
        SetStatedFrameRate(record, static_cast<uint32_t>(m_ptsFrameRate.Rate()));
    if (record->frameRate == 0)
        SetAssumedFrameRate(record, kDefaultFrameRate);
    m_keyFrame.Apply(record);
}

int32_t CTransportStreamParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_NULL;
    // A sync byte after the data confirms the last packet, which otherwise
    // waits for the first bytes of one more.
    static const uint8_t kNextSync[4] = {kTsSyncByte, 0, 0, 0};
    if (input->Append(kNextSync, sizeof kNextSync) == 0)
        Parse(input, sink);
    m_sink = sink;
    std::vector<CPesGathering*> open;
    for (auto& entry : m_gatherings) {
        if (entry.second.IsOpen() && !entry.second.IsEmpty())
            open.push_back(&entry.second);
    }
    std::sort(open.begin(), open.end(),
              [](const CPesGathering* a, const CPesGathering* b) { return a->Order() < b->Order(); });
    for (CPesGathering* gathering : open)
        Deliver(gathering);
    return PARSER_OK;
}

CParserBase* CreateTransportStreamParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CTransportStreamParser();
}
