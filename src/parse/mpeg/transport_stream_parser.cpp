#include "parse/mpeg/transport_stream_parser.h"

#include <algorithm>
#include <new>
#include <string>

#include "media/audio_header.h"
#include "media/diagnostics.h"
#include "media/frame_status.h"
#include "media/mpeg2_stream_types.h"
#include "media/parser_codes.h"

namespace {

constexpr uint32_t kDefaultSampleRate = 16000;

bool IsSyncWindow(uint32_t window)
{
    return (window >> 24) == kTsSyncByte;
}

}  // namespace

CTransportStreamParser::CVideoPid::CVideoPid(CTransportStreamParser* owner, uint32_t encoding) : m_owner(owner)
{
    assembler.SetSink(this);
    assembler.SetEncoding(encoding);
}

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

void CTransportStreamParser::ClearRecord(FrameInfo* record)
{
    // What ParseHeader, Validate, ResyncLength and EmitFrame use.
    record->streamType = 0;
    record->payload = nullptr;
    record->frameData = nullptr;
    record->payloadLength = 0;
    record->frameLength = 0;
    record->status = FRAME_STATUS_OK;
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
    // Packets of one PID come in runs: the stream is looked up at the first
    // of a run (classifying it again would give the same answer).
    if (packet.pid != m_route.pid) {
        const auto stream = m_esMap.find(packet.pid);
        m_route = PacketRoute{};
        m_route.pid = packet.pid;
        m_route.read = stream != m_esMap.end() && Classify(stream->second, &m_route.kind, &m_route.encoding);
    }
    if (m_route.read)
        Gather(packet, m_route.kind, m_route.encoding);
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
        RefreshStreams();
    } else {
        ReadProgramMapSection(packet.pid, section, length);
    }
}

void CTransportStreamParser::ReadProgramMapSection(uint32_t pid, const uint8_t* section, uint32_t length)
{
    std::map<uint32_t, uint8_t> streams;
    if (!ReadProgramMap(section, length, &streams))
        return;
    // A map is known by its program number; one that no program of the
    // association table has is taken for the program whose PID it came on.
    uint32_t number = ProgramMapNumber(section, length);
    bool listed = false;
    const TsProgram* onPid = nullptr;
    for (const TsProgram& program : m_pmtPids) {
        listed = listed || (program.programNumber == number && program.pid == pid);
        if (!onPid && program.pid == pid && program.programNumber != 0)
            onPid = &program;
    }
    if (!listed && onPid)
        number = onPid->programNumber;
    m_programMaps[number] = std::move(streams);
    RefreshStreams();
}

uint32_t CTransportStreamParser::SelectedProgram() const
{
    if (m_programChoice != kFirstProgram)
        return m_programChoice;
    // Program 0 names the network information table, not a program.
    for (const TsProgram& program : m_pmtPids) {
        if (program.programNumber != 0)
            return program.programNumber;
    }
    return 0;
}

void CTransportStreamParser::RefreshStreams()
{
    const auto selected = m_programMaps.find(SelectedProgram());
    if (selected != m_programMaps.end() && selected->first != 0)
        m_esMap = selected->second;
    else
        m_esMap.clear();
    m_route = PacketRoute{};
    // The streams read are the selected program's.
    for (const auto& stream : m_esMap) {
        const Mpeg2StreamCoding coding = NamedCodingOfStreamType(stream.second, false);
        if (coding.kind != FRAME_TYPE_NONE && m_sink)
            m_sink->DeclareStream(coding.kind, coding.encoding);
    }
}

uint32_t CTransportStreamParser::KindOfStreamType(uint8_t streamType)
{
    const Mpeg2StreamCoding coding = CodingOfStreamType(streamType, false);
    if (coding.kind != FRAME_TYPE_NONE)
        return coding.kind;
    // Private types are read as audio (Classify).
    return streamType >= MPEG2_TYPE_FIRST_PRIVATE ? uint32_t{FRAME_TYPE_AUDIO} : uint32_t{FRAME_TYPE_NONE};
}

ParserStreamLayout CTransportStreamParser::StreamLayout() const
{
    ParserStreamLayout layout{};
    const auto selected = m_programMaps.find(SelectedProgram());
    if (selected == m_programMaps.end() || selected->first == 0)
        return layout;
    layout.declared = 1;
    for (const auto& stream : selected->second) {
        const uint32_t kind = KindOfStreamType(stream.second);
        layout.video |= kind == FRAME_TYPE_VIDEO ? 1 : 0;
        layout.audio |= kind == FRAME_TYPE_AUDIO ? 1 : 0;
    }
    return layout;
}

void CTransportStreamParser::SelectProgram(uint32_t programNumber)
{
    m_programChoice = programNumber;
    RefreshStreams();
}

uint32_t CTransportStreamParser::ListPrograms(ParserProgram* programs, uint32_t capacity) const
{
    const uint32_t selected = SelectedProgram();
    uint32_t count = 0;
    for (const TsProgram& program : m_pmtPids) {
        if (program.programNumber == 0)
            continue;
        if (programs && count < capacity) {
            ParserProgram& out = programs[count];
            out = ParserProgram{};
            out.programNumber = program.programNumber;
            out.mapPid = program.pid;
            out.selected = program.programNumber == selected ? 1 : 0;
            const auto map = m_programMaps.find(program.programNumber);
            out.mapSeen = map != m_programMaps.end() ? 1 : 0;
            if (out.mapSeen) {
                for (const auto& stream : map->second) {
                    if (out.streamCount == kMaxProgramStreams)
                        break;
                    out.streams[out.streamCount++] = {static_cast<uint16_t>(stream.first), stream.second, 0};
                }
            }
        }
        ++count;
    }
    return count;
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
    if (kind == FRAME_TYPE_VIDEO) {
        GatherVideo(packet, encoding);
        return;
    }
    CPesGathering& gathering = m_gatherings[packet.pid];
    const uint8_t* bytes = packet.payload;
    uint32_t length = packet.payloadLength;
    if (packet.unitStart) {
        PesHeader header;
        const bool readable = ReadPesHeader(bytes, length, &header);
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

// Video payload goes to the PID's assembler packet by packet, so that a
// picture leaves as soon as the first bytes of the next one arrive, whether
// a PES holds one picture, one slice or one NAL unit.
void CTransportStreamParser::GatherVideo(const TsPacket& packet, uint32_t encoding)
{
    if (!m_route.video) {
        std::unique_ptr<CVideoPid>& slot = m_videoPids[packet.pid];
        if (!slot) {
            slot.reset(new (std::nothrow) CVideoPid(this, encoding));
            if (!slot)
                return;
        }
        m_route.video = slot.get();
    }
    CVideoPid& pid = *m_route.video;
    const uint8_t* bytes = packet.payload;
    uint32_t length = packet.payloadLength;
    PesTimes times;
    if (packet.unitStart) {
        PesHeader header;
        pid.open = ReadPesHeader(bytes, length, &header);
        if (!pid.open)
            return;
        pid.bounded = header.bounded;
        pid.remaining = header.payloadLength;
        pid.order = m_gatheringOrder++;
        times = header.times;
        bytes += header.headerLength;
        length -= header.headerLength;
    }
    if (!pid.open)
        return;
    if (pid.bounded) {
        // Bytes beyond a stated PES length belong to nothing.
        if (length > pid.remaining)
            length = pid.remaining;
        pid.remaining -= length;
    }
    if (length > 0 || times.flags)
        pid.assembler.PushData(bytes, length, times);
}

void CTransportStreamParser::Deliver(CPesGathering* gathering)
{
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
    record.type = FRAME_TYPE_AUDIO;
    record.sequence = m_audioSequence++;
    record.bitsPerSample = 16;
    DescribeAudio(&record);
    m_sink->PushFrame(&record);
}

void CTransportStreamParser::DeliverPicture(CVideoPid* pid, const FrameInfo* picture)
{
    FrameInfo record = *picture;
    try {
        m_copies.emplace_back(picture->payload, picture->payload + picture->payloadLength);
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::vector<uint8_t>& bytes = m_copies.back();
    record.streamType = STREAM_TRANSPORT;
    record.payload = bytes.data();
    record.frameData = bytes.data();
    record.sequence = m_videoSequence++;
    record.fieldMode = 2;
    // The stamps' rate takes precedence over the one the stream states.
    const int32_t rate = pid->assembler.TimeStampRate();
    if (rate > 0) {
        const FrameRate exact = pid->assembler.ExactTimeStampRate();
        SetStatedFrameRate(&record, exact.Known() ? exact.Whole() : static_cast<uint32_t>(rate));
        record.frameRateNum = exact.num;
        record.frameRateDen = exact.den;
    }
    if (record.frameRate == 0)
        SetAssumedFrameRate(&record, kDefaultFrameRate);
    // Non-key pictures keep the rate their key frame was given.
    m_keyFrame.Apply(&record);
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
    Ac3Header ac3;
    if (record->encoding == ENC_AAC && ReadAdtsHeader(record->payload, record->payloadLength, &adts) &&
        adts.sampleRate != 0) {
        record->sampleRate = adts.sampleRate;
        if (adts.channels != 0)
            record->channels = adts.channels;
    } else if (record->encoding == ENC_MPEG_AUDIO &&
               ReadMpegAudioHeader(record->payload, record->payloadLength, &mpeg)) {
        record->sampleRate = mpeg.sampleRate;
        record->channels = mpeg.channels;
    } else if (record->encoding == ENC_AC3 && ReadAc3Header(record->payload, record->payloadLength, &ac3)) {
        record->sampleRate = ac3.sampleRate;
        record->channels = ac3.channels;
    }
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
    // The frames still open leave in the order they began.
    std::vector<std::pair<uint64_t, CPesGathering*>> audio;
    std::vector<std::pair<uint64_t, CVideoPid*>> video;
    for (auto& entry : m_gatherings) {
        if (entry.second.IsOpen() && !entry.second.IsEmpty())
            audio.push_back({entry.second.Order(), &entry.second});
    }
    for (auto& entry : m_videoPids)
        video.push_back({entry.second->order, entry.second.get()});
    std::sort(audio.begin(), audio.end());
    std::sort(video.begin(), video.end());
    size_t a = 0;
    for (size_t v = 0; v <= video.size(); ++v) {
        for (; a < audio.size() && (v == video.size() || audio[a].first < video[v].first); ++a)
            Deliver(audio[a].second);
        if (v < video.size())
            video[v].second->assembler.Flush();
    }
    WarnProgramMissing();
    return PARSER_OK;
}

void CTransportStreamParser::WarnProgramMissing() const
{
    if (m_programChoice == kFirstProgram || m_pmtPids.empty())
        return;
    std::string listed;
    for (const TsProgram& program : m_pmtPids) {
        if (program.programNumber == m_programChoice)
            return;
        if (program.programNumber != 0)
            listed += (listed.empty() ? "" : ", ") + std::to_string(program.programNumber);
    }
    // A number the host chose that the tables never name reads nothing at all.
    Diagnose(DIAGNOSTIC_WARNING, "program %u is not in the transport stream; its programs: %s", m_programChoice,
             listed.empty() ? "none" : listed.c_str());
}

CParserBase* CreateTransportStreamParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CTransportStreamParser();
}
