/*
 * Keeps the list of finished segments and renders it as playlist text on demand. Add() advances a
 * media clock by each duration, derives the segment's date from that clock, and moves segments
 * that fall out of a live window to a second queue, where they wait before being reported as
 * deletable. Text() only reads this state, so it can be called after any Add(), and again after
 * End() for the closing form.
 */
#include "mux/mp4/hls_playlist.h"

#include <cstdio>
#include <utility>

#include "platform/platform.h"

namespace {

// Milliseconds as seconds with three decimals, free of the C locale's decimal point.
std::string Seconds(uint64_t ms)
{
    // 4005 ms becomes "4.005": the padding keeps the zeros, and only integers are formatted.
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03u", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned>(ms % 1000));
    return text;
}

// ISO 8601 in UTC with milliseconds, as the date-time tag takes it.
std::string UtcText(int64_t ms)
{
    vt::CalendarTime t;
    // Text() takes the empty string as no date and leaves the tag out.
    if (!vt::ToUtcTime(ms / 1000, &t))
        return "";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, static_cast<int>(ms % 1000));
    return text;
}

uint32_t RoundedSeconds(uint64_t ms)
{
    return static_cast<uint32_t>((ms + 500) / 1000);
}

}  // namespace

// The target is rounded up to whole seconds, so 2.5 s is announced as 3.
CHlsPlaylist::CHlsPlaylist(std::string name, uint64_t targetUs, uint32_t listSize)
    : m_name(std::move(name)),
      m_listSize(listSize),
      m_targetSeconds(static_cast<uint32_t>((targetUs + 999999) / 1000000))
{
    if (m_targetSeconds == 0)
        m_targetSeconds = 1;
}

std::string CHlsPlaylist::InitName(const std::string& name)
{
    return name + "-init.mp4";
}

std::string CHlsPlaylist::SegmentName(const std::string& name, uint32_t number)
{
    char digits[16];
    // Five digits is a minimum: 7 gives "00007", and 100000 simply takes six.
    std::snprintf(digits, sizeof digits, "%05u", static_cast<unsigned>(number));
    return name + "-" + digits + ".m4s";
}

std::vector<uint32_t> CHlsPlaylist::Add(uint32_t number, uint64_t durationUs, int64_t startUtcMs)
{
    const uint64_t ms = (durationUs + 500) / 1000;
    if (m_listed.empty())
        m_sequence = number;
    bool dated = false;
    if (m_startUtcMs > 0 && startUtcMs > 0) {
        const int64_t expected = m_startUtcMs + static_cast<int64_t>(m_nowUs / 1000);
        // With a base of 1000000 ms and 8 s of media, 1008000 is expected. A start of 1013000
        // drifts by 5000, so the base moves by that much and the segment is dated; a start of
        // 1009500 stays within the tolerance and keeps the computed date.
        const int64_t drift = startUtcMs - expected;
        if (drift > kDateDriftMs || drift < -kDateDriftMs) {
            m_startUtcMs += drift;
            dated = true;
        }
    }
    const int64_t utcMs = m_startUtcMs > 0 ? m_startUtcMs + static_cast<int64_t>(m_nowUs / 1000) : 0;
    m_listed.push_back({number, ms, utcMs, dated});
    // The clock adds the exact microseconds, so the rounding of listed durations does not build
    // up.
    m_nowUs += durationUs;
    if (RoundedSeconds(ms) > m_targetSeconds)
        m_targetSeconds = RoundedSeconds(ms);
    // At least one segment stays listed, since a live window's size is 1 or more, so front() is
    // valid after the pop.
    while (m_listSize != 0 && m_listed.size() > m_listSize) {
        m_dropped.push_back({m_listed.front().number, m_nowUs});
        m_listed.pop_front();
        m_sequence = m_listed.front().number;
    }
    std::vector<uint32_t> deletable;
    const uint64_t grace = uint64_t{m_targetSeconds} * 1000000;
    // The queue is in order of dropping, so the first entry still waiting ends the search. With a
    // target of 4 s, a segment dropped at 20 s is returned by the Add() that brings the clock to
    // 24 s.
    while (!m_dropped.empty() && m_nowUs >= m_dropped.front().droppedAtUs + grace) {
        deletable.push_back(m_dropped.front().number);
        m_dropped.pop_front();
    }
    return deletable;
}

std::string CHlsPlaylist::Text() const
{
    std::string text = "#EXTM3U\n#EXT-X-VERSION:7\n";
    text += "#EXT-X-TARGETDURATION:" + std::to_string(m_targetSeconds) + "\n";
    text += "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(m_sequence) + "\n";
    // A live window has no type: its segments come and go.
    if (m_listSize == 0)
        text += m_ended ? "#EXT-X-PLAYLIST-TYPE:VOD\n" : "#EXT-X-PLAYLIST-TYPE:EVENT\n";
    text += "#EXT-X-INDEPENDENT-SEGMENTS\n";
    text += "#EXT-X-MAP:URI=\"" + InitName(m_name) + "\"\n";
    // Lost time is part of the durations, so the first date places every
    // later segment, up to a date they do not lead to.
    for (const Listed& segment : m_listed) {
        // Only the first listed segment and those with a date of their own get the tag.
        const std::string date = segment.utcMs > 0 ? UtcText(segment.utcMs) : "";
        if (!date.empty() && (&segment == &m_listed.front() || segment.dated))
            text += "#EXT-X-PROGRAM-DATE-TIME:" + date + "\n";
        text += "#EXTINF:" + Seconds(segment.durationMs) + ",\n" + SegmentName(m_name, segment.number) + "\n";
    }
    if (m_ended)
        text += "#EXT-X-ENDLIST\n";
    return text;
}
