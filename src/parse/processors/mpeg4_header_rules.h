// Readings that the recorder formats with MPEG-4 Part 2 video share: the
// frame rate from object-layer and user-data headers, the time of day from
// the group-of-VOPs header, and the 0x1F0 audio frame header.
#ifndef VINTREL_PARSE_MPEG4_HEADER_RULES_H
#define VINTREL_PARSE_MPEG4_HEADER_RULES_H

#include <cstdint>

#include "media/frame_info.h"
#include "parse/core/input_buffer.h"

constexpr uint32_t kMpeg4VideoObjectLayer = 0x00000120u;
constexpr uint32_t kMpeg4UserData = 0x000001B2u;
constexpr uint32_t kMpeg4GroupOfVop = 0x000001B3u;
constexpr uint32_t kMpeg4VisualObjectSequence = 0x000001B0u;
constexpr uint32_t kMpeg4Vop = 0x000001B6u;
constexpr uint32_t kMpeg4VideoObject0 = 0x00000100u;
constexpr uint32_t kMpeg4VideoObject1 = 0x00000101u;
constexpr uint32_t kEsAudioFrame = 0x000001F0u;

// What a header rule made of the bytes after its start code.
enum class HeaderRule {
    kRead,     // applied; the scan goes on after the bytes it read
    kShort,    // the bytes it needs are not all there
};

// Scans frame headers for the start codes that carry the frame rate and the
// time of day and applies their rules to the record. The rules read bytes
// through ByteAt from a CInputBuffer, bounded by the caller's limit.
class CMpeg4HeaderRules {
public:
    CMpeg4HeaderRules(CInputBuffer* input, int64_t limit) : m_input(input), m_limit(limit) {}

    // The rule of the start code whose last byte is at position code (one of
    // 00 00 01 20, B2, B3); *next is the first position the scan examines
    // afterwards.
    HeaderRule Apply(uint32_t window, int64_t code, FrameInfo* record, int64_t* next);
    static bool IsRuleCode(uint32_t window)
    {
        return window == kMpeg4VideoObjectLayer || window == kMpeg4UserData || window == kMpeg4GroupOfVop;
    }
    // A layer or user-data rule has set the frame rate.
    bool RateStated() const { return m_rateStated; }

private:
    HeaderRule ObjectLayer(int64_t code, FrameInfo* record);
    // Four printable bytes from p: an encoder's name, not a recorder's fields.
    bool IsTextTag(int64_t p) const;
    bool Has(int64_t p, int64_t n) const { return p >= 0 && p + n <= m_limit; }
    uint32_t At(int64_t p) const { return m_input->ByteAt(p); }

    CInputBuffer* m_input;
    int64_t m_limit;
    // The object layer named the rate; user data no longer changes it.
    bool m_rateSettled = false;
    bool m_rateStated = false;
};

// The time a VOP header gives: whole seconds since the one before (its
// modulo_time_base) and vop_time_increment.
struct VopTime {
    uint32_t seconds = 0;
    uint32_t increment = 0;
};

// For a key frame whose headers state no rate (an encoder's variable-rate
// layer): the rate from the time of its VOP, whose start code begins at
// keyVop, to that of the next VOP, looked for from `after` on past the
// recorders' audio frames; rounded to a whole number. Where B-VOPs may
// follow (bidirectional), pictures come out of order, before the key frame
// too in an open group: the period is the shortest time between any two of
// the key frame and the few VOPs after it, each placed by its own time base.
// kShort while the bytes that decide are not buffered and more may come; the
// record keeps its rate when the stream gives none.
HeaderRule RateFromVopTimes(const CInputBuffer& input, int64_t keyVop, int64_t after, uint32_t resolution,
                            bool bidirectional, bool endOfInput, FrameInfo* record);

// A key frame whose VOP times give no rate (one alone at the end of the
// stream, or with no VOP near enough) takes the rate those of the key frame
// before gave, where its layer counts time in the same ticks.
class CVopRateMemory {
public:
    // After RateFromVopTimes read the record's key frame with this
    // vop_time_increment_resolution: a rate it measured, which has its
    // fraction, is kept; a record without one gets the kept rate.
    void Settle(uint32_t resolution, FrameInfo* record);

private:
    uint32_t m_resolution = 0;
    uint32_t m_rate = 0;
    uint32_t m_num = 0;
    uint32_t m_den = 0;
};

// The 8- or 16-byte header of a 0x1F0 audio frame at pos, complete with its
// payload when *length says so; fills type, encoding, rate, channels, sample
// width, payload and frame ranges of the record (not streamType or
// sequence). False when the header or the frame is not all buffered.
bool ReadEsAudioFrame(CInputBuffer* input, int64_t pos, uint32_t headerSize, FrameInfo* record);
// The payload length field of the audio frame at pos (0 when not buffered).
uint32_t EsAudioPayloadLength(const CInputBuffer& input, int64_t pos);

#endif
