/*
 * Cuts the fragmented muxer's output into parts by telling it, through SetPart, what the coming
 * bytes belong to. Open() starts with the container part, BeforeInit() switches to the
 * initialisation part, and BeforeFragment() opens each numbered media segment. A segment is ended
 * in one of three places: AfterFragment(), BeforeFragment() or WriteTrailer(). m_segmentEnded
 * keeps them from ending the same one twice.
 */
#include "mux/mp4/hls_muxer.h"

#include <cstring>
#include <new>

#include "mux/common/muxer_factory.h"

namespace {

constexpr uint64_t kShortestSegmentUs = 100000;
constexpr uint64_t kLongestSegmentUs = 3600000000;

}  // namespace

CMuxerBase* CreateHlsMuxer(const MuxParams* params)
{
    return new (std::nothrow) CHlsMuxer(params);
}

bool ParseSeconds(const char* text, uint64_t limitUs, uint64_t* us)
{
    uint64_t whole = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        whole = whole * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after each digit stops a long number before it can overflow: with a limit of
        // 3600 seconds, whole never grows past five digits.
        if (whole * 1000000 > limitUs)
            return false;
    }
    if (p == text)
        return false;
    uint64_t fraction = 0;
    if (*p == '.') {
        ++p;
        // Digits past the microsecond are read and ignored.
        uint64_t scale = 100000;
        const char* digits = p;
        // "2.5" adds 5 * 100000, for 2500000 in all. After six digits scale is 0, so further ones
        // add nothing.
        for (; *p >= '0' && *p <= '9'; ++p, scale /= 10)
            fraction += static_cast<uint64_t>(*p - '0') * scale;
        if (p == digits)
            return false;
    }
    if (*p != '\0')
        return false;
    // The whole part alone may pass where the sum does not: "3600.5" is refused here under a limit
    // of 3600 seconds.
    const uint64_t value = whole * 1000000 + fraction;
    if (value > limitUs)
        return false;
    *us = value;
    return true;
}

CHlsMuxer::CHlsMuxer(const MuxParams* params) : CFmp4Muxer(MUX_TYPE_HLS, params) {}

int32_t CHlsMuxer::Open()
{
    // m_segmentUs is not reset, so a target length set before Open() holds.
    m_segment = 0;
    m_segmentEnded = false;
    m_segmentStartUs = 0;
    m_endUs = 0;
    SetPart(MUX_PART_CONTAINER, 0);
    return CFmp4Muxer::Open();
}

bool CHlsMuxer::SetOption(const char* key, const char* value)
{
    if (std::strcmp(key, "segment") != 0)
        return CFmp4Muxer::SetOption(key, value);
    uint64_t us = 0;
    if (!ParseSeconds(value, kLongestSegmentUs, &us) || us < kShortestSegmentUs)
        return false;
    m_segmentUs = us;
    return true;
}

void CHlsMuxer::BeforeInit()
{
    SetPart(MUX_PART_INIT, 0);
}

void CHlsMuxer::AfterFragment(uint64_t nextUs, bool nextIsKey)
{
    // With a start at 10 s and a target of 4 s, a key frame at 13.9 s changes nothing, while one
    // at 14.2 s ends the segment with a duration of 4.2 s.
    if (m_segment == 0 || m_segmentEnded || !nextIsKey || nextUs < m_segmentStartUs + m_segmentUs)
        return;
    EndSegment(m_segment, nextUs - m_segmentStartUs, MUX_NEXT_SEGMENT_STARTS_NOW);
    m_segmentEnded = true;
}

void CHlsMuxer::BeforeFragment(const FragmentSpan& span)
{
    // Key-frame fragments every 3 s with a 4 s target cut at 6 s, not at 3 s. Being due also means
    // the subtraction below cannot wrap.
    const bool due = span.startsWithKey && span.startUs >= m_segmentStartUs + m_segmentUs;
    if (m_segment == 0 || m_segmentEnded || due) {
        // The segment lasts until the next one starts, lost time before it included.
        if (m_segment != 0 && !m_segmentEnded)
            EndSegment(m_segment, span.startUs - m_segmentStartUs, 0);
        ++m_segment;
        m_segmentEnded = false;
        m_segmentStartUs = span.startUs;
        SetPart(MUX_PART_SEGMENT, m_segment);
    }
    if (span.endUs > m_endUs)
        m_endUs = span.endUs;
}

int32_t CHlsMuxer::WriteTrailer(uint32_t reserved1, uint32_t reserved2)
{
    // The base trailer runs first, so whatever it writes comes before the end of the last segment.
    const int32_t rc = CFmp4Muxer::WriteTrailer(reserved1, reserved2);
    if (m_segment != 0 && !m_segmentEnded)
        EndSegment(m_segment, m_endUs > m_segmentStartUs ? m_endUs - m_segmentStartUs : 0, 0);
    // With the number back at 0, a second call ends nothing.
    m_segment = 0;
    return rc;
}
