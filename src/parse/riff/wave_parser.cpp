#include "parse/riff/wave_parser.h"

#include <cstring>
#include <new>

#include "media/byte_reader.h"
#include "media/codec_tags.h"
#include "media/diagnostics.h"
#include "media/frame_status.h"
#include "parse/riff/raw_aac.h"
#include "media/parser_codes.h"

namespace {

// The WAVE fmt chunk up to the end of a WAVEFORMATEXTENSIBLE.
constexpr uint32_t kFormatBytes = 40;

// Position of the first "WAVE" at or after from, or -1.
int64_t FindForm(CInputBuffer* input, int64_t from)
{
    const int64_t size = input->Size();
    uint32_t window = 0;
    for (int64_t i = from; i < size; ++i) {
        window = window << 8 | input->ByteAt(i);
        if (i >= from + 3 && window == 0x57415645u)
            return i - 3;
    }
    return -1;
}

}  // namespace

int32_t CWaveParser::Parse(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_NULL;
    m_copies.clear();
    // An empty block after a finished one has nothing to keep.
    if (input->Size() == 0 && m_formFound)
        return PARSER_OK;
    int64_t pos = 0;
    if (!m_dataFound && !FindData(input, &pos))
        return input->Commit(pos);
    pos = DeliverFrames(input, sink, pos);
    // Once the data chunk is delivered (or its frames can have no size),
    // whatever follows is never read: keeping it would fill the carry buffer
    // and refuse every later block.
    if (m_delivered >= m_dataSize || m_chunkSize == 0)
        pos = input->Size();
    return input->Commit(pos);
}

bool CWaveParser::FindData(CInputBuffer* input, int64_t* pos)
{
    const int64_t size = input->Size();
    int64_t p = *pos;
    if (!m_formFound) {
        const int64_t form = FindForm(input, p);
        if (form < 0) {
            *pos = size > 3 ? size - 3 : 0;
            return false;
        }
        m_formFound = true;
        p = form + 4;
    }
    for (;;) {
        const uint64_t step = m_skip < static_cast<uint64_t>(size - p) ? m_skip : static_cast<uint64_t>(size - p);
        p += static_cast<int64_t>(step);
        m_skip -= step;
        *pos = p;
        if (m_skip > 0 || size - p < 8)
            return false;
        const uint8_t* head = input->Range(p, 8);
        if (!head)
            return false;
        const uint32_t chunkLength = Le32(head + 4);
        if (std::memcmp(head, "data", 4) == 0) {
            m_dataSize = chunkLength;
            m_dataFound = true;
            *pos = p + 8;
            return true;
        }
        if (std::memcmp(head, "fmt ", 4) == 0) {
            const uint32_t need = chunkLength < kFormatBytes ? chunkLength : kFormatBytes;
            if (size - p - 8 < need)
                return false;
            const uint8_t* body = need ? input->Range(p + 8, need) : nullptr;
            if (need && !body)
                return false;
            ReadFormat(body, need);
        }
        p += 8;
        m_skip = uint64_t{chunkLength} + (chunkLength & 1u);
    }
}

void CWaveParser::ReadFormat(const uint8_t* body, uint32_t length)
{
    uint8_t fields[kFormatBytes] = {};
    if (length)
        std::memcpy(fields, body, length);
    m_formatSize = length;
    m_formatTag = EffectiveFormatTag(fields, length);
    m_encoding = EncodingOfWaveFormat(fields, length);
    // MPEG audio and ADTS frames state their own lengths and are cut at
    // them; raw AAC states none, and a fixed-size piece of it is no frame.
    AacConfig raw;
    const bool rawAac = m_encoding == ENC_AAC && RawAacConfig(fields, length, &raw);
    if (rawAac) {
        m_encoding = ENC_NONE;
        Diagnose(DIAGNOSTIC_WARNING, "WAVE raw AAC states no frame lengths: its frames are not written");
    } else if (m_encoding == ENC_NONE) {
        Diagnose(DIAGNOSTIC_WARNING, "WAVE audio coding %s is not read: its frames are not written",
                 CodingCodeName(m_formatTag).c_str());
    } else if (m_encoding == ENC_MPEG_AUDIO || m_encoding == ENC_AAC || m_encoding == ENC_AC3) {
        m_gatherer.reset(new (std::nothrow) CAudioFrameGatherer(m_encoding));
    }
    m_channels = Le16(fields + 2);
    m_samplesPerSecond = Le32(fields + 4);
    m_bytesPerSecond = Le32(fields + 8);
    m_blockAlign = Le16(fields + 12);
    m_bitsPerSample = Le16(fields + 14);
    m_chunkSize = m_encoding == ENC_IMA_ADPCM ? m_blockAlign : 4096;
    // Each frame holds whole sample frames (24-bit or more than two channels
    // do not divide 4096), so that no frame begins inside a sample.
    const bool samples = m_encoding == ENC_PCM16 || m_encoding == ENC_PCM8 || m_encoding == ENC_G711_ALAW ||
                         m_encoding == ENC_G711_ULAW;
    if (samples && m_blockAlign > 1 && m_blockAlign <= 4096)
        m_chunkSize -= m_chunkSize % m_blockAlign;
    m_headerRead = true;
}

int64_t CWaveParser::DeliverFrames(CInputBuffer* input, CFrameSink* sink, int64_t pos)
{
    const int64_t size = input->Size();
    for (;;) {
        const uint32_t left = m_dataSize - m_delivered;
        const uint32_t length = m_chunkSize < left ? m_chunkSize : left;
        if (length == 0 || size - pos < length)
            return pos;
        const uint8_t* bytes = input->Range(pos, length);
        if (!bytes)
            return pos;
        m_delivered += length;
        pos += length;
        if (m_gatherer) {
            if (m_gatherer->Push(bytes, length, PesTimes{}) == PARSER_OK)
                DeliverGathered(sink, false);
            continue;
        }
        FrameInfo record{};
        record.type = FRAME_TYPE_AUDIO;
        record.streamType = STREAM_WAVE;
        record.encoding = m_encoding;
        if (m_encoding == ENC_NONE) {
            record.status = FRAME_STATUS_UNKNOWN_CODING;
            record.encodingDetail = m_formatTag;
        }
        record.channels = m_channels;
        record.sampleRate = m_samplesPerSecond;
        // 24-bit samples are told as they are: taken for 16 bits they would
        // play as noise for half as long again.
        const bool wide = m_encoding == ENC_PCM16 && m_bitsPerSample == 24;
        const bool stated = m_bitsPerSample == 8 || m_bitsPerSample == 16 || wide;
        record.bitsPerSample = stated ? m_bitsPerSample : 16;
        uint32_t kept = length;
        if (m_encoding == ENC_PCM16 && m_bitsPerSample == 32) {
            bytes = NarrowedSamples(bytes, &kept);
            if (!bytes)
                continue;
        }
        record.payload = bytes;
        record.frameData = bytes;
        record.payloadLength = kept;
        record.frameLength = kept;
        record.sequence = ++m_sequence;
        sink->PushFrame(&record);
    }
}

const uint8_t* CWaveParser::NarrowedSamples(const uint8_t* bytes, uint32_t* length)
{
    // Frame records know no 32-bit samples (32 bits is how AVI states 16-bit
    // stereo), so each sample's top 16 bits go on.
    const uint32_t count = *length / 4;
    try {
        m_copies.emplace_back(2 * count);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    uint8_t* out = m_copies.back().data();
    for (uint32_t i = 0; i < count; ++i) {
        out[2 * i] = bytes[4 * i + 2];
        out[2 * i + 1] = bytes[4 * i + 3];
    }
    *length = 2 * count;
    return out;
}

void CWaveParser::DeliverGathered(CFrameSink* sink, bool atEnd)
{
    AudioFrame frame;
    for (;;) {
        if (!m_gatherer->NextFrame(&frame) && !(atEnd && m_gatherer->TakeRest(&frame)))
            return;
        // The gatherer reuses its bytes at its next call.
        try {
            m_copies.emplace_back(frame.data, frame.data + frame.length);
        } catch (const std::bad_alloc&) {
            return;
        }
        FrameInfo record{};
        record.type = FRAME_TYPE_AUDIO;
        record.streamType = STREAM_WAVE;
        record.encoding = m_encoding;
        record.channels = frame.channels;
        record.sampleRate = frame.sampleRate;
        record.bitsPerSample = 16;
        record.payload = m_copies.back().data();
        record.frameData = record.payload;
        record.payloadLength = frame.length;
        record.frameLength = frame.length;
        record.sequence = ++m_sequence;
        sink->PushFrame(&record);
    }
}

int32_t CWaveParser::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (!input || !sink)
        return PARSER_NULL;
    if (m_gatherer) {
        m_copies.clear();
        DeliverGathered(sink, true);
    }
    return PARSER_OK;
}

CParserBase* CreateWaveParser(uint32_t mode, uint32_t bufferSize)
{
    (void)bufferSize;
    if (mode != kCreateStreamParser)
        return nullptr;
    return new (std::nothrow) CWaveParser();
}
