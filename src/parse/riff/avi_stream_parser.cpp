#include "parse/riff/avi_stream_parser.h"

#include "media/frame_rate.h"
#include <algorithm>
#include <cstring>
#include <new>

#include "media/audio_header.h"
#include "media/byte_reader.h"
#include "media/codec_tags.h"
#include "media/diagnostics.h"
#include "media/frame_status.h"
#include "media/parser_codes.h"
#include "parse/processors/detect_video_encoding.h"
#include "parse/processors/h264_processor.h"
#include "parse/processors/h265_processor.h"
#include "parse/core/key_frame_carry.h"
#include "parse/processors/mpeg4_processor.h"
#include "parse/riff/raw_aac.h"

namespace {

constexpr uint32_t Fourcc(const char (&s)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

constexpr uint32_t kRiff = Fourcc("RIFF");
constexpr uint32_t kList = Fourcc("LIST");
constexpr uint32_t kHdrl = Fourcc("hdrl");
constexpr uint32_t kAvix = Fourcc("AVIX");
constexpr uint32_t kIdx1 = Fourcc("idx1");
constexpr uint32_t kStrh = Fourcc("strh");
constexpr uint32_t kVids = Fourcc("vids");
constexpr uint32_t kAuds = Fourcc("auds");

// Records the scan swallows without delivering them: chunk ids met inside
// the header list, and the opening of a further RIFF list after the index.
constexpr uint32_t kStatusSwallowed = 0x100;
constexpr uint32_t kStatusResume = 0x101;

constexpr uint32_t kMainHeaderOffset = 20;   // avih body, from the list start
constexpr uint32_t kStreamListsOffset = 76;  // first strl, from the list start
constexpr uint32_t kStrhBodyOffset = 20;     // from the stream list start
constexpr uint32_t kStrfBodyOffset = 84;
constexpr uint32_t kCompressionOffset = 16;  // biCompression in the BITMAPINFOHEADER

enum ChunkMedia : uint32_t { kMediaVideo = 1, kMediaAudio = 2 };

uint32_t ChunkMediaOf(uint32_t window)
{
    switch (window & 0xFFFFu) {
    case 0x6462:  // "db"
    case 0x6463:  // "dc"
        return kMediaVideo;
    case 0x7762:  // "wb"
        return kMediaAudio;
    default:
        return 0;
    }
}

// Ids that may follow a frame chunk besides the frame ids and the index:
// text chunks, OpenDML's standard index chunks (ix##), padding, lists and
// the next RIFF list of a file over 1 GiB.
bool IsOtherChunkId(uint32_t window)
{
    return (window & 0xFFFFu) == 0x7478u /* "tx" */ || (window >> 16) == 0x6978u /* "ix" */ ||
           window == Fourcc("JUNK") || window == kList || window == kRiff;
}

// Copies the n bytes at offset from a list of length bytes; what lies beyond
// the list stays zero.
void CopyWithin(uint8_t* to, uint32_t n, const uint8_t* list, uint32_t length, uint64_t offset)
{
    std::memset(to, 0, n);
    if (offset >= length)
        return;
    const uint64_t have = std::min<uint64_t>(n, length - offset);
    std::memcpy(to, list + offset, static_cast<size_t>(have));
}

void ReadStreamHeader(AviStreamHeader* header, const uint8_t* list, uint32_t length, uint64_t offset)
{
    uint8_t bytes[sizeof(AviStreamHeader)];
    CopyWithin(bytes, sizeof bytes, list, length, offset);
    uint32_t* fields = &header->fccType;
    for (size_t i = 0; i < sizeof bytes / 4; ++i)
        fields[i] = Le32(bytes + 4 * i);
}

}  // namespace

uint32_t CAviStreamParser::VideoEncoding(uint32_t fccHandler, uint32_t compression)
{
    // Writers that leave the handler empty (or put a vendor's name there)
    // name the coding in the BITMAPINFOHEADER.
    const uint32_t encoding = EncodingOfVideoFourcc(fccHandler);
    return encoding != ENC_NONE ? encoding : EncodingOfVideoFourcc(compression);
}

uint32_t CAviStreamParser::AudioEncoding(uint32_t fccHandler, const uint8_t* format, uint32_t formatLength)
{
    // The format tag describes the data; writers put all kinds of handlers
    // in the stream header (1 among them, whatever the coding), and G.711 or
    // MP3 read as PCM is loud noise. Only a PCM tag leaves the word to the
    // handler, as recorders name their coding there.
    const uint32_t byFormat = EncodingOfWaveFormat(format, formatLength);
    const bool pcm = byFormat == ENC_PCM16 || byFormat == ENC_PCM8;
    if (byFormat != ENC_NONE && !pcm)
        return byFormat;
    uint32_t encoding = EncodingOfAudioHandler(fccHandler);
    if (encoding == ENC_NONE && (fccHandler == Fourcc("117g") || fccHandler == Fourcc("117G")))
        encoding = ENC_G711_ALAW;
    if (encoding != ENC_NONE && encoding != ENC_PCM16)
        return encoding;
    if (pcm)
        return byFormat;
    // A stream without a format is taken for PCM; a tag that names a coding
    // not read here is refused, whatever the handler says.
    return EffectiveFormatTag(format, formatLength) == 0 ? ENC_PCM16 : ENC_NONE;
}

int32_t CAviStreamParser::Parse(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return PARSER_NULL;
    if (!m_headerDone) {
        int64_t from = 0;
        const Search found = SearchHeader(input, &from);
        if (found != Search::kFound) {
            // Keep what the search must see again: an unfinished header list
            // from its start, else the last bytes, which may begin a list or
            // a chunk id.
            if (input->Size() > 0)
                input->Commit(from);
            return PARSER_OK;
        }
        // The chunks begin where the search stopped. The bytes before it are
        // gone when they came in earlier blocks, so they must not be scanned
        // when they came in the same block either: an id-like window among
        // them (an "idx1" in an SEI text, say) would end the chunks.
        input->Skip(from);
    }
    CFormatParser::Parse(input, sink);
    return PARSER_OK;
}

int32_t CAviStreamParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr)
        return PARSER_NULL;
    if (m_headerDone && !m_indexSeen && input->Size() > 0) {
        m_endOfInput = true;
        CFormatParser::Parse(input, sink);
        m_endOfInput = false;
    }
    m_queue.Finish(sink);
    return PARSER_OK;
}

CAviStreamParser::Search CAviStreamParser::SearchHeader(CInputBuffer* input, int64_t* keepFrom)
{
    const int64_t size = input->Size();
    uint32_t window = 0xFFFFFFFFu;
    for (int64_t i = 0; i < size; ++i) {
        window = window << 8 | input->ByteAt(i);
        if (i < 3)
            continue;
        const int64_t start = i - 3;
        if (window == kRiff || window == kList) {
            // RIFF: the header list comes twelve bytes on, past the size and
            // the form type.
            const int64_t list = window == kRiff ? start + 12 : start;
            if (size - list < 12) {
                *keepFrom = start;
                return Search::kIncomplete;
            }
            if (input->WindowAt(list) != kList || input->WindowAt(list + 8) != kHdrl)
                continue;
            const int64_t length = static_cast<int64_t>(Le32(input->Range(list + 4, 4))) + 8;
            const Search read = ReadListAt(input, list, length, keepFrom);
            if (read == Search::kIncomplete) {
                *keepFrom = start;
                return read;
            }
            if (read == Search::kFound) {
                *keepFrom = start;
                return read;
            }
            // A header list that can never be held: read the chunks without it.
            m_headerDone = true;
            *keepFrom = start;
            return Search::kFound;
        }
        if (ChunkMediaOf(window) != 0) {
            m_headerDone = true;
            *keepFrom = start;
            return Search::kFound;
        }
    }
    *keepFrom = std::max<int64_t>(size - 3, 0);
    return Search::kNothing;
}

CAviStreamParser::Search CAviStreamParser::ReadListAt(CInputBuffer* input, int64_t pos, int64_t length,
                                                      int64_t* keepFrom)
{
    if (length > static_cast<int64_t>(input->Capacity()))
        return Search::kNothing;
    if (static_cast<int64_t>(input->Size()) - pos < length) {
        if (!input->CanKeepFrom(pos))
            return Search::kNothing;
        *keepFrom = pos;
        return Search::kIncomplete;
    }
    const uint8_t* list = input->Range(pos, length);
    if (list == nullptr)
        return Search::kNothing;
    ReadHeaderList(list, static_cast<uint32_t>(length));
    m_headerEnd = input->StreamPosition(pos + length);
    m_headerDone = true;
    return Search::kFound;
}

void CAviStreamParser::ReadHeaderList(const uint8_t* list, uint32_t length)
{
    uint8_t main[sizeof m_mainHeader];
    CopyWithin(main, sizeof main, list, length, kMainHeaderOffset);
    for (size_t i = 0; i < 14; ++i)
        m_mainHeader[i] = Le32(main + 4 * i);
    uint64_t offset = 0;
    while (length >= kStreamListsOffset && offset <= length - kStreamListsOffset) {
        const uint64_t at = kStreamListsOffset + offset;
        if (at + 16 > length || Be32(list + at) != kList || Be32(list + at + 12) != kStrh)
            break;
        AviStreamHeader header{};
        ReadStreamHeader(&header, list, length, at + kStrhBodyOffset);
        const uint32_t fccType = at + kStrhBodyOffset + 4 <= length ? Be32(list + at + kStrhBodyOffset) : 0;
        if (fccType == kVids) {
            m_videoStream = header;
            m_videoPresent = true;
            CopyWithin(m_videoFormat, sizeof m_videoFormat, list, length, at + kStrfBodyOffset);
        } else if (fccType == kAuds) {
            m_audioStream = header;
            m_audioPresent = true;
            CopyWithin(m_audioFormat, sizeof m_audioFormat, list, length, at + kStrfBodyOffset);
            const uint32_t strfSize = at + kStrfBodyOffset <= length ? Le32(list + at + kStrfBodyOffset - 4) : 0;
            m_audioFormatLength = std::min<uint32_t>(strfSize, sizeof m_audioFormat);
        }
        offset += 8 + static_cast<uint64_t>(Le32(list + at + 4));
    }
    m_videoEncoding = VideoEncoding(m_videoStream.fccHandler, Le32(m_videoFormat + kCompressionOffset));
    m_audioEncoding = AudioEncoding(m_audioStream.fccHandler, m_audioFormat, m_audioFormatLength);
    m_rawAac = m_audioEncoding == ENC_AAC && RawAacConfig(m_audioFormat, m_audioFormatLength, &m_aacConfig);
    m_headerInfo = true;
    if (m_videoPresent && m_videoEncoding == ENC_NONE)
        Diagnose(DIAGNOSTIC_WARNING, "AVI video coding %s is not read: its frames are not written",
                 CodingCodeName(VideoCodingCode()).c_str());
    if (m_audioPresent && m_audioEncoding == ENC_NONE)
        Diagnose(DIAGNOSTIC_WARNING, "AVI audio coding %s is not read: its frames are not written",
                 CodingCodeName(EffectiveFormatTag(m_audioFormat, m_audioFormatLength)).c_str());
}

ParserStreamLayout CAviStreamParser::StreamLayout() const
{
    ParserStreamLayout layout{};
    layout.declared = m_headerInfo ? 1 : 0;
    layout.video = m_videoPresent ? 1 : 0;
    layout.audio = m_audioPresent ? 1 : 0;
    layout.startTogether = 1;
    return layout;
}

bool CAviStreamParser::AcceptMagic(uint32_t window)
{
    if (m_indexSeen) {
        // After the index only a further RIFF list (OpenDML's AVIX) brings
        // chunks again.
        if (window != kRiff)
            return false;
        m_magic = window;
        return true;
    }
    if (window == kIdx1) {
        m_indexSeen = true;
        return false;
    }
    const uint32_t media = ChunkMediaOf(window);
    if (media == 0)
        return false;
    m_chunkMedia = media;
    m_magic = window;
    return true;
}

bool CAviStreamParser::IsMagic(uint32_t window)
{
    if (window == kIdx1) {
        m_indexSeen = true;
        return true;
    }
    return ChunkMediaOf(window) != 0;
}

void CAviStreamParser::ParseResumption(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const bool avix = input->WindowAt(pos + 8) == kAvix;
    record->status = avix ? kStatusResume : kStatusSwallowed;
    record->frameLength = avix ? 12 : 4;
}

bool CAviStreamParser::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t available = static_cast<int64_t>(input->Size()) - pos;
    if (m_indexSeen) {
        if (available < 12)
            return false;
        ParseResumption(input, pos, record);
        return true;
    }
    const uint64_t at = input->StreamPosition(pos);
    if (at < m_headerEnd) {
        record->status = kStatusSwallowed;
        record->frameLength = static_cast<uint32_t>(std::min<uint64_t>(m_headerEnd - at, available));
        return true;
    }
    if (available < 8)
        return false;
    const uint32_t size = Le32(input->Range(pos + 4, 4));
    const uint64_t frameLength = uint64_t{size} + 8;
    // The chunk and the next chunk id, with room for a pad byte. A size that
    // can never be held, or that the end of the input cuts short, is not a
    // chunk's (an id-like window inside other data): broken, so that the
    // scan resynchronises instead of waiting for ever.
    if (frameLength + 5 > input->Capacity() || (m_endOfInput && frameLength > static_cast<uint64_t>(available))) {
        record->type = m_chunkMedia;
        record->streamType = STREAM_AVI;
        record->status = FRAME_STATUS_BROKEN;
        return true;
    }
    if (frameLength + (m_endOfInput ? 0 : 5) > static_cast<uint64_t>(available))
        return false;
    record->payloadLength = size;
    record->frameLength = static_cast<uint32_t>(frameLength);
    record->fieldMode = 2;
    record->type = m_chunkMedia;
    record->streamType = STREAM_AVI;
    const uint8_t* bytes = input->Range(pos, static_cast<int64_t>(frameLength));
    if (bytes == nullptr) {
        record->status = FRAME_STATUS_BROKEN;
        return true;
    }
    record->frameData = bytes;
    record->payload = bytes + 8;
    if (m_headerInfo) {
        const AviStreamHeader& stream = m_chunkMedia == kMediaVideo ? m_videoStream : m_audioStream;
        // A whole number of frames a second: 30000/1001 is nearer 30 than 29.
        if (stream.scale != 0)
            record->frameRate = static_cast<uint32_t>((uint64_t{stream.rate} + stream.scale / 2) / stream.scale);
        if (m_chunkMedia == kMediaVideo) {
            const FrameRate exact = ReducedFrameRate(stream.rate, stream.scale);
            record->frameRateNum = exact.num;
            record->frameRateDen = exact.den;
        }
        if (m_chunkMedia == kMediaVideo) {
            record->width = m_mainHeader[8];
            record->height = m_mainHeader[9];
            record->encoding = m_videoEncoding;
            if (m_processor)
                record->subType = static_cast<uint32_t>(m_processor->GetFrameKind(record->payload, size));
        } else {
            record->encoding = m_audioEncoding;
            record->sampleRate = Le32(m_audioFormat + 4);
            record->channels = Le16(m_audioFormat + 2);
            record->bitsPerSample = AudioBitsPerSample();
        }
        return true;
    }
    if (m_chunkMedia == kMediaVideo) {
        if (!m_processor) {
            switch (DetectVideoEncoding(record->payload, size)) {
            case DETECTED_MPEG4: m_processor.reset(new (std::nothrow) CMpeg4Processor); break;
            case DETECTED_H264: m_processor.reset(new (std::nothrow) CH264Processor); break;
            case DETECTED_H265: m_processor.reset(new (std::nothrow) CH265Processor); break;
            default: break;
            }
        }
        if (m_processor) {
            record->encoding = static_cast<uint32_t>(m_processor->GetEncoding());
            record->subType = static_cast<uint32_t>(m_processor->GetFrameKind(record->payload, size));
            m_processor->GetPictureInfo(record->payload, size, record);
        }
        if (!IsKeySubType(record->subType))
            CarryKeyFrameFields(m_lastKeyFrame, record);
    } else {
        record->sampleRate = 8000;
        record->encoding = ENC_PCM16;
        record->channels = 1;
        record->bitsPerSample = 16;
    }
    return true;
}

int32_t CAviStreamParser::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t next = static_cast<int64_t>(pos) + record->frameLength;
    // A chunk of odd size is followed by one pad byte.
    if (m_endOfInput && next + 1 >= static_cast<int64_t>(input->Size()))
        return PARSER_OK;
    // A chunk of another kind after it (text, padding) does not make the
    // chunk broken; the scan passes over that one.
    for (int64_t at : {next, next + 1}) {
        const uint32_t window = input->WindowAt(at);
        if (IsMagic(window) || IsOtherChunkId(window))
            return PARSER_OK;
    }
    record->status = FRAME_STATUS_BROKEN;
    return PARSER_OK;
}

void CAviStreamParser::EmitFrame(FrameInfo* record)
{
    if (record->status == kStatusSwallowed)
        return;
    if (record->status == kStatusResume) {
        m_indexSeen = false;
        return;
    }
    if (m_headerInfo && record->status == FRAME_STATUS_OK)
        MarkUnknownCoding(record);
    if (record->type == kMediaVideo) {
        record->sequence = m_videoSequence++;
        if (m_headerInfo && !m_processor) {
            // The processor comes with the first video chunk, which itself
            // counts as a key frame.
            if (m_videoEncoding == ENC_MPEG4)
                m_processor.reset(new (std::nothrow) CMpeg4Processor);
            else if (m_videoEncoding == ENC_RECORDER_H264)
                m_processor.reset(new (std::nothrow) CH264Processor);
            else if (m_videoEncoding == ENC_H265)
                m_processor.reset(new (std::nothrow) CH265Processor);
        }
        if (!m_headerInfo && record->status == FRAME_STATUS_OK && IsKeySubType(record->subType))
            m_lastKeyFrame = *record;
    } else if (record->type == kMediaAudio) {
        // An empty audio chunk holds no samples and takes no time, so it is
        // no frame (an empty video chunk shows its picture once more).
        if (record->status == FRAME_STATUS_OK && record->payloadLength == 0)
            return;
        if (m_headerInfo && m_audioEncoding == ENC_AC3 && record->status == FRAME_STATUS_OK) {
            DeliverSyncFrames(*record);
            return;
        }
        record->sequence = m_audioSequence++;
        if (m_rawAac && record->status == FRAME_STATUS_OK)
            GiveAdtsHeader(record);
    }
    // AVI keeps no presentation times: B-frames come in decoding order.
    m_queue.Push(*record, m_sink);
}

void CAviStreamParser::BeginParse()
{
    m_copies.clear();
    m_queue.ReleaseDelivered();
}

void CAviStreamParser::GiveAdtsHeader(FrameInfo* record)
{
    AdtsHeader adts;
    if (record->payloadLength == 0 || ReadAdtsHeader(record->payload, record->payloadLength, &adts))
        return;
    try {
        std::vector<uint8_t> frame(kAdtsHeaderLength + record->payloadLength);
        PutAdtsHeader(frame.data(), m_aacConfig, record->payloadLength);
        std::memcpy(frame.data() + kAdtsHeaderLength, record->payload, record->payloadLength);
        m_copies.push_back(std::move(frame));
    } catch (const std::bad_alloc&) {
        return;
    }
    record->payload = m_copies.back().data();
    record->payloadLength = static_cast<uint32_t>(m_copies.back().size());
}

void CAviStreamParser::DeliverSyncFrames(const FrameInfo& chunk)
{
    if (!m_ac3Frames)
        m_ac3Frames.reset(new (std::nothrow) CAudioFrameGatherer(ENC_AC3));
    if (!m_ac3Frames || m_ac3Frames->Push(chunk.payload, chunk.payloadLength, PesTimes{}) != PARSER_OK)
        return;
    AudioFrame frame;
    while (m_ac3Frames->NextFrame(&frame)) {
        // The gatherer reuses its bytes at its next call.
        try {
            m_copies.emplace_back(frame.data, frame.data + frame.length);
        } catch (const std::bad_alloc&) {
            return;
        }
        FrameInfo record = chunk;
        record.payload = m_copies.back().data();
        record.frameData = record.payload;
        record.payloadLength = frame.length;
        record.frameLength = frame.length;
        record.sampleRate = frame.sampleRate;
        record.channels = frame.channels;
        record.bitsPerSample = 16;
        record.sequence = m_audioSequence++;
        m_queue.Push(record, m_sink);
    }
}

uint32_t CAviStreamParser::AudioBitsPerSample() const
{
    if (m_audioEncoding == ENC_PCM16 || m_audioEncoding == ENC_PCM8) {
        // The bits of one channel's sample: the stream header's sample size
        // covers all channels, and 24-bit stereo taken for 48 bits would be
        // read as 16-bit samples.
        const uint32_t stated = m_audioFormatLength >= 16 ? Le16(m_audioFormat + 14) : 0;
        if (stated == 8 || stated == 16 || stated == 24)
            return stated;
        const uint32_t channels = std::max<uint32_t>(Le16(m_audioFormat + 2), 1);
        const uint32_t blockBits = m_audioFormatLength >= 14 ? 8u * Le16(m_audioFormat + 12) / channels : 0;
        return blockBits == 8 || blockBits == 24 ? blockBits : 16;
    }
    const uint64_t bits = uint64_t{m_audioStream.sampleSize} * 8;
    return bits >= 64 ? 16 : static_cast<uint32_t>(bits);
}

uint32_t CAviStreamParser::VideoCodingCode() const
{
    const uint32_t compression = Le32(m_videoFormat + kCompressionOffset);
    return m_videoStream.fccHandler != 0 ? m_videoStream.fccHandler : compression;
}

void CAviStreamParser::MarkUnknownCoding(FrameInfo* record) const
{
    // Delivered all the same, so that the frames are counted and the code
    // that names their coding can be told to the user; never written.
    if (record->type == kMediaVideo && m_videoEncoding == ENC_NONE) {
        record->status = FRAME_STATUS_UNKNOWN_CODING;
        record->encodingDetail = VideoCodingCode();
    } else if (record->type == kMediaAudio && m_audioEncoding == ENC_NONE) {
        record->status = FRAME_STATUS_UNKNOWN_CODING;
        record->encodingDetail = EffectiveFormatTag(m_audioFormat, m_audioFormatLength);
    }
}

CParserBase* CreateAviStreamParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CAviStreamParser();
}
