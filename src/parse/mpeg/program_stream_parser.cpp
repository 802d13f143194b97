#include "parse/mpeg/program_stream_parser.h"

#include <cstring>
#include <new>

#include "media/byte_reader.h"
#include "media/frame_status.h"
#include "media/mpeg2_stream_types.h"
#include "media/parser_codes.h"
#include "media/start_code.h"

namespace {

constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeader = 0xBB;
constexpr uint8_t kStreamMap = 0xBC;
constexpr uint8_t kPaddingStream = 0xBE;
// The pack end scan passes over every start code below the pack start code.
static_assert(kPackStart < kSystemHeader && kPackStart < kStreamMap && kPackStart < kPaddingStream,
              "the codes the pack end scan stops at");
constexpr uint8_t kFirstStreamId = 0xBD;
constexpr uint8_t kPrivateStream1 = 0xBD;
// The substreams of private stream 1 that carry AC-3, as DVD-Video numbers
// them; each payload begins with the substream number, a frame count and a
// two-byte pointer to the first frame.
constexpr uint8_t kFirstAc3Substream = 0x80;
constexpr uint8_t kLastAc3Substream = 0x87;
constexpr uint32_t kSubstreamHeaderBytes = 4;

constexpr int64_t kPackHeaderSize = 14;
constexpr int64_t kMpeg1PackHeaderSize = 12;

// The MPEG-1 pack header begins with '0010', the MPEG-2 one with '01'.
bool IsMpeg1PackHeader(uint8_t firstByte)
{
    return (firstByte & 0xF0) == 0x20;
}
// A pack is cut only with this much data from its start; at the end of the
// stream the last one is closed however short it is.
constexpr int64_t kMinPackBytes = 100;
constexpr uint32_t kMaxPayload = 0x10000;
constexpr uint32_t kFieldModeDefault = 2;
constexpr int32_t kMaxTimeStampRate = 30;

constexpr uint32_t kUnknownEncoding = 0xFFFFFFFFu;

const uint8_t kClosingPackStart[4] = {0, 0, 1, kPackStart};

bool IsAudioStreamId(uint8_t id)
{
    return id >= 0xC0 && id <= 0xDF;
}

bool IsVideoStreamId(uint8_t id)
{
    return id >= 0xE0 && id <= 0xEF;
}

// The coding a map's stream type names, of the kind asked for; 0 for a type
// of the other kind or none. Recorders' program streams give private types a
// meaning.
uint32_t EncodingOfType(uint8_t type, uint32_t kind)
{
    const Mpeg2StreamCoding coding = CodingOfStreamType(type, true);
    return coding.kind == kind ? coding.encoding : 0;
}

uint32_t AudioEncodingOfType(uint8_t type)
{
    return EncodingOfType(type, FRAME_TYPE_AUDIO);
}

uint32_t VideoEncodingOfType(uint8_t type)
{
    return EncodingOfType(type, FRAME_TYPE_VIDEO);
}

// Where the packet whose start code is at at ends by its length field, or
// length when that field is not in the pack.
uint32_t PacketEnd(const uint8_t* pack, uint32_t at, uint32_t length)
{
    return at + 6 <= length ? at + 6 + Be16(pack + at + 4) : length;
}

}  // namespace

CProgramStreamParser::CProgramStreamParser()
{
    m_assembler.SetSink(&m_pictureSink);
}

ParserStreamLayout CProgramStreamParser::StreamLayout() const
{
    ParserStreamLayout layout{};
    layout.declared = m_streamMap.empty() ? 0 : 1;
    // Video counts only in a coding the frame assembler reads: other video
    // never yields a picture to wait for.
    for (const auto& entry : m_streamMap) {
        layout.audio |= AudioEncodingOfType(entry.second) != 0 ? 1 : 0;
        layout.video |= VideoEncodingOfType(entry.second) != 0 ? 1 : 0;
    }
    return layout;
}

bool CProgramStreamParser::AcceptMagic(uint32_t window)
{
    if (window != kPackStartCode)
        return false;
    m_magic = window;
    return true;
}

bool CProgramStreamParser::IsMagic(uint32_t window)
{
    return window == kPackStartCode;
}

int32_t CProgramStreamParser::Validate(CInputBuffer*, int32_t, FrameInfo*)
{
    return FRAME_STATUS_OK;
}

void CProgramStreamParser::BeginParse()
{
    m_copies.clear();
}

bool CProgramStreamParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t total = input->Size();
    // The first pack tells the two systems apart, before any frame leaves.
    if (!m_formKnown && total - pos > 4) {
        m_formKnown = true;
        m_streamType = IsMpeg1PackHeader(input->ByteAt(pos + 4)) ? STREAM_MPEG1_SYSTEM : STREAM_PROGRAM;
    }
    if (total - pos < kMinPackBytes && !m_ending)
        return false;
    int64_t end = 0;
    if (!FindPackEnd(input, pos, &end))
        return false;
    const uint32_t length = static_cast<uint32_t>(end - pos);
    const uint8_t* pack = input->Range(pos, length);
    if (!pack)
        return false;
    record->streamType = m_streamType;
    record->payload = pack;
    record->frameData = pack;
    record->payloadLength = length;
    record->frameLength = length;
    return true;
}

// System headers, maps and padding are stepped over by their length; the
// pack ends at the next pack start code.
bool CProgramStreamParser::FindPackEnd(CInputBuffer* input, int64_t pos, int64_t* end)
{
    const int64_t total = input->Size();
    const bool mpeg1 = pos + 4 < total && IsMpeg1PackHeader(input->ByteAt(pos + 4));
    int64_t i = pos + (mpeg1 ? kMpeg1PackHeaderSize : kPackHeaderSize);
    const uint64_t packId = input->StreamPosition(pos);
    if (m_scanPack == packId && pos + m_scanResume > i)
        i = pos + m_scanResume;
    // The scan goes from start code to start code, each with its code byte,
    // passing over those below the pack start code (the elementary streams'
    // own, which change nothing here); after a stepped-over part it begins
    // afresh where the part ends.
    int64_t windowStart = i;
    for (int64_t at = input->FindStartCodeAtLeast(i, kPackStart); at >= 0;
         at = input->FindStartCodeAtLeast(i, kPackStart)) {
        const uint8_t code = input->ByteAt(at + 3);
        if (code == kPackStart) {
            *end = at;
            m_scanPack = UINT64_MAX;
            return true;
        }
        i = at + 1;
        if (code != kSystemHeader && code != kStreamMap && code != kPaddingStream)
            continue;
        if (at + 6 > total) {
            // The length is not here yet: the next scan starts again at
            // this start code.
            m_scanPack = packId;
            m_scanResume = at - pos;
            return false;
        }
        i = at + 6 + ((uint32_t{input->ByteAt(at + 4)} << 8) | input->ByteAt(at + 5));
        windowStart = i;
    }
    m_scanPack = packId;
    m_scanResume = (windowStart > total - 3 ? windowStart : total - 3) - pos;
    return false;
}

void CProgramStreamParser::EmitFrame(FrameInfo* record)
{
    Demultiplex(record->payload, record->frameLength);
}

void CProgramStreamParser::DeclareMappedStreams()
{
    for (const auto& entry : m_streamMap) {
        const Mpeg2StreamCoding coding = NamedCodingOfStreamType(entry.second, true);
        if (coding.kind != FRAME_TYPE_NONE)
            m_sink->DeclareStream(coding.kind, coding.encoding);
    }
}

void CProgramStreamParser::Demultiplex(const uint8_t* pack, uint32_t length)
{
    uint32_t pos = 0;
    for (;;) {
        const size_t found = FindStartCode(pack, length, pos);
        if (found + 3 >= length)
            return;
        const uint32_t at = static_cast<uint32_t>(found);
        const uint8_t id = pack[at + 3];
        if (id == kStreamMap) {
            const uint32_t size = ReadProgramStreamMap(pack + at, length - at, &m_streamMap);
            if (size == 0)
                return;
            DeclareMappedStreams();
            pos = at + size;
            continue;
        }
        if (id == kSystemHeader) {
            pos = PacketEnd(pack, at, length);
            continue;
        }
        if (id < kFirstStreamId) {
            pos = at + 1;
            continue;
        }
        if (id == kPrivateStream1) {
            pos = PrivateStreamPacket(pack, at, length);
            continue;
        }
        const auto mapped = m_streamMap.find(StreamKey(id));
        bool audio = false;
        bool video = false;
        if (mapped != m_streamMap.end()) {
            audio = AudioEncodingOfType(mapped->second) != 0;
            video = !audio;
        } else {
            audio = IsAudioStreamId(id);
            video = IsVideoStreamId(id);
        }
        if (video)
            pos = VideoPacket(pack, at, length, id);
        else if (audio)
            pos = AudioPacket(pack, at, length, id);
        else
            pos = PacketEnd(pack, at, length);  // padding and the streams not read
    }
}

// The payload starts after the PES header; its length is the one the packet
// states, or what is left of the pack when that is less. Beyond 64 KiB it
// counts as none.
CProgramStreamParser::PesPayload CProgramStreamParser::LocatePayload(const uint8_t* pack, uint32_t at,
                                                                      uint32_t length, bool mpeg1)
{
    PesHeader header;
    const bool read = IsMpeg2PesHeader(pack + at, length - at) || !mpeg1
                          ? ReadPesHeader(pack + at, length - at, &header)
                          : ReadMpeg1PesHeader(pack + at, length - at, &header);
    if (!read)
        return {0, 0, PesTimes{}};
    const uint32_t offset = header.headerLength;
    const int64_t remaining = static_cast<int64_t>(length) - at;
    const int64_t stated = static_cast<int64_t>(header.packetLength) + 6 - offset;
    int64_t payload = stated >= 0 && offset + stated <= remaining ? stated : remaining - offset;
    if (payload > kMaxPayload)
        payload = 0;
    return {offset, static_cast<uint32_t>(payload), header.times};
}

uint32_t CProgramStreamParser::VideoPacket(const uint8_t* pack, uint32_t at, uint32_t length, uint8_t id)
{
    if (m_videoId < 0)
        m_videoId = id;
    if (id != m_videoId)
        return PacketEnd(pack, at, length);
    const auto mapped = m_streamMap.find(StreamKey(id));
    if (mapped != m_streamMap.end() && VideoEncodingOfType(mapped->second))
        m_videoEncoding = VideoEncodingOfType(mapped->second);
    const PesPayload payload = LocatePayload(pack, at, length, m_streamType == STREAM_MPEG1_SYSTEM);
    if (payload.length == 0)
        return length;
    if (m_assembler.GetEncoding() == 0)
        m_assembler.SetEncoding(m_videoEncoding == kUnknownEncoding ? 0 : m_videoEncoding);
    m_assembler.PushData(pack + at + payload.offset, payload.length, payload.times);
    return at + payload.offset + payload.length;
}

uint32_t CProgramStreamParser::AudioPacket(const uint8_t* pack, uint32_t at, uint32_t length, uint8_t id)
{
    if (m_audioId < 0)
        m_audioId = id;
    const PesPayload payload = LocatePayload(pack, at, length, m_streamType == STREAM_MPEG1_SYSTEM);
    if (id != m_audioId || payload.length == 0)
        return PacketEnd(pack, at, length);
    const uint32_t next = at + payload.offset + payload.length;
    const auto mapped = m_streamMap.find(StreamKey(id));
    if (mapped != m_streamMap.end())
        m_audioEncoding = AudioEncodingOfType(mapped->second);
    const uint8_t* bytes = pack + at + payload.offset;
    const PesTimes& times = payload.times;
    if (m_audioEncoding == ENC_G711_ALAW) {
        // G.711 carries no header of its own.
        DeliverAudio(bytes, payload.length, m_audioEncoding, 8000, 1, times);
    } else {
        GatherAudio(bytes, payload.length, times);
    }
    return next;
}

// AC-3 in a substream of private stream 1; the first such substream met is
// the audio stream when no other came first.
uint32_t CProgramStreamParser::PrivateStreamPacket(const uint8_t* pack, uint32_t at, uint32_t length)
{
    const PesPayload payload = LocatePayload(pack, at, length, m_streamType == STREAM_MPEG1_SYSTEM);
    if (payload.length <= kSubstreamHeaderBytes)
        return PacketEnd(pack, at, length);
    const uint8_t* bytes = pack + at + payload.offset;
    const uint8_t substream = bytes[0];
    if (substream < kFirstAc3Substream || substream > kLastAc3Substream)
        return PacketEnd(pack, at, length);
    const int32_t key = kPrivateStream1 << 8 | substream;
    if (m_audioId < 0)
        m_audioId = key;
    if (m_audioId != key)
        return PacketEnd(pack, at, length);
    m_audioEncoding = ENC_AC3;
    GatherAudio(bytes + kSubstreamHeaderBytes, payload.length - kSubstreamHeaderBytes, payload.times);
    return at + payload.offset + payload.length;
}

// MPEG audio and AAC are cut into their own frames, which seldom match the
// packets; audio of no coding that can be told is delivered packet by packet.
void CProgramStreamParser::GatherAudio(const uint8_t* payload, uint32_t length, const PesTimes& times)
{
    uint32_t encoding = m_audioEncoding;
    if (encoding == kUnknownEncoding)
        encoding = m_audio ? m_audio->Encoding() : CAudioFrameGatherer::Detect(payload, length);
    if (encoding != ENC_MPEG_AUDIO && encoding != ENC_AAC && encoding != ENC_AC3) {
        DeliverAudio(payload, length, m_audioEncoding, 16000, 1, times);
        return;
    }
    if (!m_audio || m_audio->Encoding() != encoding)
        m_audio.reset(new (std::nothrow) CAudioFrameGatherer(encoding));
    if (!m_audio || m_audio->Push(payload, length, times) != PARSER_OK)
        return;
    AudioFrame frame;
    while (m_audio->NextFrame(&frame))
        DeliverGatheredAudio(frame);
}

void CProgramStreamParser::DeliverGatheredAudio(const AudioFrame& frame)
{
    const uint8_t* copy = Keep(frame.data, frame.length);
    if (copy)
        DeliverAudio(copy, frame.length, m_audio->Encoding(), frame.sampleRate, frame.channels, frame.times);
}

void CProgramStreamParser::DeliverAudio(const uint8_t* bytes, uint32_t length, uint32_t encoding, uint32_t sampleRate,
                                        uint32_t channels, const PesTimes& times)
{
    FrameInfo record;
    std::memset(&record, 0, sizeof record);
    record.type = FRAME_TYPE_AUDIO;
    record.streamType = m_streamType;
    record.encoding = encoding;
    record.payload = bytes;
    record.frameData = bytes;
    record.payloadLength = length;
    record.frameLength = length;
    record.sequence = m_audioSequence++;
    record.sampleRate = sampleRate;
    record.channels = channels;
    record.bitsPerSample = 16;
    SetFrameTimes(&record, times);
    m_sink->PushFrame(&record);
}

void CProgramStreamParser::DeliverPicture(const FrameInfo* picture)
{
    const uint8_t* copy = Keep(picture->payload, picture->payloadLength);
    if (!copy)
        return;
    FrameInfo record = *picture;
    record.payload = copy;
    record.frameData = copy;
    record.streamType = m_streamType;
    record.fieldMode = kFieldModeDefault;
    const int32_t rate = m_assembler.TimeStampRate();
    const int32_t encoding = m_assembler.GetEncoding();
    if (rate >= 1 && rate <= kMaxTimeStampRate && (encoding == ENC_H264 || encoding == ENC_H265)) {
        const FrameRate exact = m_assembler.ExactTimeStampRate();
        SetStatedFrameRate(&record, exact.Known() ? exact.Whole() : static_cast<uint32_t>(rate));
        record.frameRateNum = exact.num;
        record.frameRateDen = exact.den;
    }
    m_sink->PushFrame(&record);
}

const uint8_t* CProgramStreamParser::Keep(const uint8_t* bytes, uint32_t length)
{
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length ? length : 1]);
    if (!copy)
        return nullptr;
    if (length)
        std::memcpy(copy.get(), bytes, length);
    m_copies.push_back(std::move(copy));
    return m_copies.back().get();
}

int32_t CProgramStreamParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_OK;
    input->Append(kClosingPackStart, sizeof kClosingPackStart);
    m_ending = true;
    Parse(input, sink);
    m_ending = false;
    m_sink = sink;
    m_assembler.Flush();
    if (m_audio) {
        AudioFrame frame;
        while (m_audio->NextFrame(&frame))
            DeliverGatheredAudio(frame);
        if (m_audio->TakeRest(&frame))
            DeliverGatheredAudio(frame);
    }
    return PARSER_OK;
}

CParserBase* CreateProgramStreamParser(uint32_t mode, uint32_t bufferSize)
{
    // Pictures are copied into blocks of their own size; the buffer size has
    // no use here.
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CProgramStreamParser();
}
