#include "parse/processors/mpeg4_header_rules.h"

#include "parse/recorder/recorder_fields.h"

namespace {

// Rates above this are encoder text, not a rate.
constexpr uint32_t kHighestUserRate = 100;

}  // namespace

HeaderRule CMpeg4HeaderRules::Apply(uint32_t window, int64_t code, FrameInfo* record, int64_t* next)
{
    *next = code + 1;
    if (window == kMpeg4VideoObjectLayer)
        return ObjectLayer(code, record);
    if (window == kMpeg4UserData) {
        if (m_rateSettled)
            return HeaderRule::kRead;
        if (!Has(code + 7, 1))
            return HeaderRule::kShort;
        const uint32_t rate = At(code + 7);
        record->frameRate = rate <= kHighestUserRate ? rate : rate == 255 ? 1 : kDefaultFrameRate;
        *next = code + 8;
        return HeaderRule::kRead;
    }
    // Group of VOPs: hours (5 bits), minutes (6), a marker, seconds (6).
    if (!Has(code + 1, 3))
        return HeaderRule::kShort;
    const uint32_t b1 = At(code + 1), b2 = At(code + 2), b3 = At(code + 3);
    record->hour = b1 >> 3;
    record->minute = (b1 & 7u) << 3 | b2 >> 5;
    record->second = (b2 & 15u) << 2 | b3 >> 6;
    // The header carries no date, and a time of day without one is no
    // point in time.
    record->timeStamp = 0xFFFFFFFFu;
    *next = code + 4;
    return HeaderRule::kRead;
}

// p[k] is the byte k after the start code's last byte.
HeaderRule CMpeg4HeaderRules::ObjectLayer(int64_t code, FrameInfo* record)
{
    const int64_t p = code + 1;
    if (!Has(p, 3))
        return HeaderRule::kShort;
    if (At(p + 1) == 0xC8 && At(p + 2) == 0x88) {
        if (!Has(p, 8))
            return HeaderRule::kShort;
        const uint32_t a = (((At(p + 3) & 0x7Fu) << 8 | At(p + 4)) * 2) | At(p + 5) >> 7;
        const uint32_t b = (((At(p + 5) & 0x1Fu) << 8 | At(p + 6)) * 4) | At(p + 7) >> 6;
        if (b != 0)
            record->frameRate = static_cast<uint32_t>(static_cast<double>(a) / b);
        return HeaderRule::kRead;
    }
    if (At(p) != 0)
        return HeaderRule::kRead;
    if (At(p + 1) == 0x86) {
        if (!Has(p, 5))
            return HeaderRule::kShort;
        const uint32_t v = (((At(p + 2) & 3u) << 8 | At(p + 3)) << 6) | At(p + 4) >> 2;
        record->frameRate = v < 31 ? v : kDefaultFrameRate;
    } else if (At(p + 1) == 0xC8 && At(p + 2) == 0x08) {
        if (!Has(p, 6))
            return HeaderRule::kShort;
        if (At(p + 3) == 0x80)
            record->frameRate = (At(p + 4) & 15u) * 2 | At(p + 5) >> 7;
    } else if (At(p + 1) == 0xCA) {
        if (!Has(p, 6))
            return HeaderRule::kShort;
        record->frameRate = At(p + 5) >> 3;
        m_rateSettled = true;
    }
    return HeaderRule::kRead;
}

uint32_t EsAudioPayloadLength(const CInputBuffer& input, int64_t pos)
{
    return input.ByteAt(pos + 6) | static_cast<uint32_t>(input.ByteAt(pos + 7)) << 8;
}

bool ReadEsAudioFrame(CInputBuffer* input, int64_t pos, uint32_t headerSize, FrameInfo* record)
{
    const int64_t available = static_cast<int64_t>(input->Size()) - pos;
    if (available < headerSize)
        return false;
    const uint32_t length = EsAudioPayloadLength(*input, pos);
    const uint8_t* frame = input->Range(pos, static_cast<int64_t>(length) + headerSize);
    if (!frame)
        return false;
    record->type = FRAME_TYPE_AUDIO;
    record->encoding = frame[4];
    record->sampleRate = RecorderSampleRate(frame[5]);
    record->channels = 1;
    record->bitsPerSample = RecorderBitsPerSample(frame[4]);
    record->payload = frame + headerSize;
    record->payloadLength = length;
    record->frameData = frame;
    record->frameLength = length + headerSize;
    return true;
}

