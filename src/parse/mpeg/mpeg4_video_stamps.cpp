/*
 * Works out presentation and decoding times for pictures that arrive without a PTS. Take has
 * ShownAt read the VOP time of each picture once a resolution is known, stamped ones included,
 * because reading a reference VOP or a group header moves the time bases that later pictures count
 * from. A stamped picture becomes the reference; an unstamped one is placed by its VOP time
 * relative to that. Pictures must therefore come in decoding order, each exactly once.
 */
#include "parse/mpeg/mpeg4_video_stamps.h"

#include "media/clock.h"
#include "media/start_code.h"
#include "parse/processors/mpeg4_processor.h"

namespace {

constexpr uint8_t kVopCode = 0xB6;
constexpr uint8_t kGroupOfVopCode = 0xB3;
constexpr uint32_t kCodingB = 2;
// More whole seconds than this between two VOPs is taken for damage.
constexpr uint32_t kMostSeconds = 60;

// Reads bits from a byte range, most significant first.
class CBits {
public:
    CBits(const uint8_t* bytes, uint32_t length, uint64_t bit) : m_bytes(bytes), m_length(length), m_bit(bit) {}
    bool Read(uint32_t count, uint32_t* value)
    {
        *value = 0;
        for (uint32_t k = 0; k < count; ++k, ++m_bit) {
            // Running out of bytes fails the read, so a header cut short is never taken for one
            // with zero bits at its end.
            if (m_bit / 8 >= m_length)
                return false;
            *value = *value << 1 | ((m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1u);
        }
        return true;
    }

private:
    const uint8_t* m_bytes;
    uint32_t m_length;
    uint64_t m_bit;
};

}  // namespace

bool CMpeg4VideoStamps::ShownAt(const uint8_t* bytes, uint32_t length, int64_t* time)
{
    for (size_t at = FindStartCode(bytes, length, 0); at + 3 < length; at = FindStartCode(bytes, length, at + 3)) {
        const uint8_t code = bytes[at + 3];
        if (code == kGroupOfVopCode) {
            // time_code: hours, minutes, a marker, seconds; the VOPs after it
            // count their seconds from there.
            CBits bits(bytes, length, (at + 4) * 8);
            uint32_t hours = 0, minutes = 0, marker = 0, seconds = 0;
            // Both bases take the new time, so B-VOPs right after the group header count from it
            // too. 1:02:03 gives (1 * 60 + 2) * 60 + 3 = 3723 seconds.
            if (bits.Read(5, &hours) && bits.Read(6, &minutes) && bits.Read(1, &marker) && bits.Read(6, &seconds))
                m_timeBase = m_lastTimeBase = (int64_t{hours} * 60 + minutes) * 60 + seconds;
            continue;
        }
        if (code != kVopCode)
            continue;
        CBits bits(bytes, length, (at + 4) * 8);
        uint32_t coding = 0, one = 0, marker = 0, increment = 0;
        if (!bits.Read(2, &coding))
            return false;
        uint32_t seconds = 0;
        // The whole seconds are coded as a run of 1 bits ended by a 0: 110 means two seconds, a
        // lone 0 none.
        for (;;) {
            if (!bits.Read(1, &one))
                return false;
            if (one == 0)
                break;
            if (++seconds > kMostSeconds)
                return false;
        }
        // The width of the increment follows from the resolution. The bases move only after this
        // check, so a damaged VOP header leaves them as they were.
        if (!bits.Read(1, &marker) || !bits.Read(Mpeg4IncrementWidth(m_resolution), &increment) || marker != 1 ||
            increment >= m_resolution)
            return false;
        // A B-VOP counts from the time base of the reference before the latest one.
        int64_t base = m_lastTimeBase + seconds;
        // A reference VOP moves both bases on. With resolution 25 and a base of 3, a P-VOP with
        // one second and increment 0 is at 4 * 25 = 100 and leaves 3 as the earlier base; a B-VOP
        // after it with no seconds and increment 20 is at 3 * 25 + 20 = 95.
        if (coding != kCodingB) {
            m_lastTimeBase = m_timeBase;
            m_timeBase += seconds;
            base = m_timeBase;
        }
        *time = base * m_resolution + increment;
        return true;
    }
    return false;
}

void CMpeg4VideoStamps::Take(const uint8_t* bytes, uint32_t length, uint32_t resolution, uint64_t frameTicks,
                             PesTimes* times)
{
    // Few pictures need carry the object layer header, so the last resolution stays in force.
    if (resolution != 0)
        m_resolution = resolution;
    int64_t time = 0;
    const bool timed = m_resolution != 0 && bytes && ShownAt(bytes, length, &time);
    if (times->flags & FRAME_HAS_PTS) {
        m_haveDts = true;
        m_lastDts = times->DecodingTime();
        // When the time of a stamped picture cannot be read, there is no reference until the next
        // stamped one that can.
        m_haveReference = timed;
        m_referenceTime = time;
        m_referencePts = times->pts;
        return;
    }
    if (!m_haveDts || frameTicks == 0)
        return;
    // The decoding time moves on even when this picture stays without stamps, so the ones after it
    // still count the right number of periods.
    m_lastDts = (m_lastDts + frameTicks) & kClockMask;
    if (!timed || !m_haveReference)
        return;
    // Negative for a picture shown before the reference: 95 against 100 at resolution 25 is -5 *
    // 90000 / 25 = -18000 ticks.
    const int64_t ticks = (time - m_referenceTime) * kClockRate / m_resolution;
    times->flags = FRAME_HAS_PTS | FRAME_HAS_DTS;
    times->dts = m_lastDts;
    times->pts = static_cast<uint64_t>(WrapTicks(static_cast<int64_t>(m_referencePts) + ticks));
}
