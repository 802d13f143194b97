#include "parse/processors/mpeg4_header_rules.h"

#include <vector>

#include "media/frame_rate.h"
#include "parse/processors/mpeg4_processor.h"
#include "parse/recorder/recorder_fields.h"

namespace {

// Rates above this are encoder text, not a rate.
constexpr uint32_t kHighestUserRate = 100;
// Encoders put their name and version in user data as text ("Lavc59.37.100",
// "XviD0050", "DivX503b1393p"); the recorders' rate byte follows binary fields.
constexpr int64_t kTextTagBytes = 4;
// How far past a key frame the next VOP is looked for.
constexpr int64_t kNextVopReach = 1 << 17;
constexpr uint32_t kMostVopSeconds = 60;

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
        if (IsTextTag(code + 1))
            return HeaderRule::kRead;
        const uint32_t rate = At(code + 7);
        record->frameRate = rate <= kHighestUserRate ? rate : rate == 255 ? 1 : kDefaultFrameRate;
        m_rateStated = true;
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
        if (b != 0) {
            record->frameRate = static_cast<uint32_t>(static_cast<double>(a) / b);
            m_rateStated = true;
        }
        return HeaderRule::kRead;
    }
    if (At(p) != 0)
        return HeaderRule::kRead;
    if (At(p + 1) == 0x86) {
        if (!Has(p, 5))
            return HeaderRule::kShort;
        const uint32_t v = (((At(p + 2) & 3u) << 8 | At(p + 3)) << 6) | At(p + 4) >> 2;
        record->frameRate = v < 31 ? v : kDefaultFrameRate;
        m_rateStated = true;
    } else if (At(p + 1) == 0xC8 && At(p + 2) == 0x08) {
        if (!Has(p, 6))
            return HeaderRule::kShort;
        if (At(p + 3) == 0x80) {
            record->frameRate = (At(p + 4) & 15u) * 2 | At(p + 5) >> 7;
            m_rateStated = true;
        }
    } else if (At(p + 1) == 0xCA) {
        if (!Has(p, 6))
            return HeaderRule::kShort;
        record->frameRate = At(p + 5) >> 3;
        m_rateSettled = true;
        m_rateStated = true;
    }
    return HeaderRule::kRead;
}

bool CMpeg4HeaderRules::IsTextTag(int64_t p) const
{
    for (int64_t k = 0; k < kTextTagBytes; ++k) {
        if (At(p + k) < 0x20 || At(p + k) > 0x7E)
            return false;
    }
    return true;
}

namespace {

enum class VopRead { kRead, kShort, kBad };

// vop_coding_type (2 bits), a one per whole second and a zero, a marker,
// vop_time_increment, a marker.
VopRead ReadVopTime(const CInputBuffer& input, int64_t code, uint32_t resolution, VopTime* time)
{
    const uint32_t width = Mpeg4IncrementWidth(resolution);
    const int64_t size = input.Size();
    int64_t bit = (code + 4) * 8 + 2;
    auto read = [&](uint32_t count, uint32_t* value) {
        *value = 0;
        for (uint32_t k = 0; k < count; ++k, ++bit) {
            if (bit / 8 >= size)
                return false;
            *value = *value << 1 | ((input.ByteAt(bit / 8) >> (7 - bit % 8)) & 1u);
        }
        return true;
    };
    uint32_t one = 0;
    time->seconds = 0;
    for (;;) {
        if (!read(1, &one))
            return VopRead::kShort;
        if (one == 0)
            break;
        if (++time->seconds > kMostVopSeconds)
            return VopRead::kBad;
    }
    uint32_t marker = 0, last = 0;
    if (!read(1, &marker) || !read(width, &time->increment) || !read(1, &last))
        return VopRead::kShort;
    return marker == 1 && last == 1 && time->increment < resolution ? VopRead::kRead : VopRead::kBad;
}

enum class Seek { kFound, kShort, kNone };

// The next VOP start code from `from` on; audio frames are passed by their
// length, other headers by their start code.
Seek FindNextVop(const CInputBuffer& input, int64_t from, int64_t limit, int64_t* vop)
{
    for (;;) {
        if (from >= limit)
            return Seek::kNone;
        const int64_t code = input.FindStartCode(from);
        if (code < 0)
            return static_cast<int64_t>(input.Size()) >= limit ? Seek::kNone : Seek::kShort;
        if (code >= limit)
            return Seek::kNone;
        const uint32_t kind = input.ByteAt(code + 3);
        if (kind == (kMpeg4Vop & 0xFFu)) {
            *vop = code;
            return Seek::kFound;
        }
        if (kind == (kEsAudioFrame & 0xFFu)) {
            if (code + 8 > static_cast<int64_t>(input.Size()))
                return Seek::kShort;
            from = code + 8 + EsAudioPayloadLength(input, code);
        } else {
            from = code + 4;
        }
    }
}

// Whether the VOP whose start code begins at code is a B-VOP
// (vop_coding_type 2).
bool IsBidirectionalVop(const CInputBuffer& input, int64_t code)
{
    return code + 4 < static_cast<int64_t>(input.Size()) && (input.ByteAt(code + 4) >> 6) == 2;
}

// How many VOPs after a key frame are read where B-VOPs may follow: enough
// for a run of B-VOPs shown before the key frame and the pictures after it.
constexpr int kBidirectionalVops = 4;

// Display times of the VOPs after a key frame, in ticks from the whole
// second the key frame counts from. A reference counts its seconds from
// the reference before it; a B-VOP from the reference before the last one.
class CVopClock {
public:
    CVopClock(uint32_t resolution, const VopTime& key)
        : m_resolution(resolution), m_lastBase(0), m_base(key.seconds)
    {
    }
    int64_t Shown(const VopTime& time, bool bidirectional)
    {
        if (bidirectional)
            return (m_lastBase + time.seconds) * m_resolution + time.increment;
        m_lastBase = m_base;
        m_base += time.seconds;
        return m_base * m_resolution + time.increment;
    }

private:
    int64_t m_resolution;
    int64_t m_lastBase;
    int64_t m_base;
};

// The shortest positive time between any two of the times.
int64_t ShortestStep(const std::vector<int64_t>& times)
{
    int64_t shortest = 0;
    for (size_t a = 0; a < times.size(); ++a) {
        for (size_t b = 0; b < times.size(); ++b) {
            const int64_t step = times[b] - times[a];
            if (step > 0 && (shortest == 0 || step < shortest))
                shortest = step;
        }
    }
    return shortest;
}

// With B-VOPs the pictures after a key frame in decoding order are shown
// out of order, some before it where a group is open; among the key frame
// and the VOPs after it, the two shown nearest apart are one period apart.
HeaderRule BidirectionalTicks(const CInputBuffer& input, int64_t after, uint32_t resolution, const VopTime& key,
                              bool endOfInput, int64_t* ticks)
{
    CVopClock clock(resolution, key);
    std::vector<int64_t> times{int64_t{key.seconds} * resolution + key.increment};
    int64_t from = after;
    for (int k = 0; k < kBidirectionalVops; ++k) {
        int64_t vop = 0;
        const Seek seek = FindNextVop(input, from, from + kNextVopReach, &vop);
        VopTime time;
        // The coding type decides which second the time counts from.
        const bool typed = seek == Seek::kFound && vop + 4 < static_cast<int64_t>(input.Size());
        const VopRead read = typed ? ReadVopTime(input, vop, resolution, &time) : VopRead::kShort;
        if ((seek == Seek::kShort || (seek == Seek::kFound && read == VopRead::kShort)) && !endOfInput)
            return HeaderRule::kShort;
        if (read != VopRead::kRead)
            break;
        times.push_back(clock.Shown(time, IsBidirectionalVop(input, vop)));
        from = vop + 4;
    }
    *ticks = ShortestStep(times);
    return HeaderRule::kRead;
}

}  // namespace

HeaderRule RateFromVopTimes(const CInputBuffer& input, int64_t keyVop, int64_t after, uint32_t resolution,
                            bool bidirectional, bool endOfInput, FrameInfo* record)
{
    if (resolution == 0 || keyVop < 0)
        return HeaderRule::kRead;
    const HeaderRule wait = endOfInput ? HeaderRule::kRead : HeaderRule::kShort;
    VopTime first, second;
    VopRead read = ReadVopTime(input, keyVop, resolution, &first);
    if (read != VopRead::kRead)
        return read == VopRead::kShort ? wait : HeaderRule::kRead;
    int64_t ticks = 0;
    if (bidirectional) {
        if (BidirectionalTicks(input, after, resolution, first, endOfInput, &ticks) == HeaderRule::kShort)
            return HeaderRule::kShort;
    } else {
        int64_t next = 0;
        const Seek seek = FindNextVop(input, after, after + kNextVopReach, &next);
        if (seek != Seek::kFound)
            return seek == Seek::kShort ? wait : HeaderRule::kRead;
        read = ReadVopTime(input, next, resolution, &second);
        if (read != VopRead::kRead)
            return read == VopRead::kShort ? wait : HeaderRule::kRead;
        // The increment counts from the whole second of the VOP before.
        ticks = int64_t{second.seconds} * resolution + second.increment - first.increment;
    }
    if (ticks <= 0)
        return HeaderRule::kRead;
    const int64_t rate = (resolution + ticks / 2) / ticks;
    if (rate >= 1 && rate <= kHighestUserRate) {
        // The whole rate is rounded; the fraction keeps 30000/1001 exact.
        const FrameRate exact = ReducedFrameRate(resolution, static_cast<uint64_t>(ticks));
        record->frameRate = static_cast<uint32_t>(rate);
        record->frameRateNum = exact.num;
        record->frameRateDen = exact.den;
    }
    return HeaderRule::kRead;
}

void CVopRateMemory::Settle(uint32_t resolution, FrameInfo* record)
{
    if (resolution == 0)
        return;
    if (record->frameRateNum != 0) {
        m_resolution = resolution;
        m_rate = record->frameRate;
        m_num = record->frameRateNum;
        m_den = record->frameRateDen;
    } else if (resolution == m_resolution) {
        record->frameRate = m_rate;
        record->frameRateNum = m_num;
        record->frameRateDen = m_den;
    }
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

