// Zoneinfo files (the compiled form of the IANA time zone database, as
// RFC 8536 describes it): the instants at which a zone's offset changes, the
// offsets, and the rule that holds after the last listed change.
#include <algorithm>
#include <vector>

#include "platform/time_zone.h"
#include "platform/zone_rule.h"

namespace vt {

namespace {

// The six counts start at byte 20 and take 4 bytes each: 20 + 24 = 44.
constexpr size_t kHeaderSize = 44;

// Counts as the file states them; ReadHeader limits only types, and ReadData checks the rest
// against the file's size through DataSize.
struct ZoneInfoCounts {
    uint32_t isUt = 0;
    uint32_t isStd = 0;
    uint32_t leaps = 0;
    uint32_t transitions = 0;
    uint32_t types = 0;
    uint32_t chars = 0;
};

// Big-endian. The caller must have checked that four bytes are there; the cast to uint8_t keeps
// bytes from 0x80 up from being sign-extended.
uint32_t ReadU32(const std::string& bytes, size_t at)
{
    return (uint32_t{static_cast<uint8_t>(bytes[at])} << 24) | (uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(bytes[at + 3])};
}

int64_t ReadTime(const std::string& bytes, size_t at, size_t width)
{
    // The signed cast keeps instants before 1970 negative: 0xFFFFFFFF reads as -1.
    if (width == 4)
        return static_cast<int32_t>(ReadU32(bytes, at));
    const uint64_t high = ReadU32(bytes, at);
    return static_cast<int64_t>((high << 32) | ReadU32(bytes, at + 4));
}

bool ReadHeader(const std::string& bytes, size_t at, char* version, ZoneInfoCounts* counts)
{
    if (bytes.size() < at + kHeaderSize || bytes.compare(at, 4, "TZif") != 0)
        return false;
    *version = bytes[at + 4];
    uint32_t* fields[] = {&counts->isUt, &counts->isStd, &counts->leaps,
                          &counts->transitions, &counts->types, &counts->chars};
    for (size_t i = 0; i < 6; ++i)
        *fields[i] = ReadU32(bytes, at + 20 + 4 * i);
    // OffsetAt falls back on the first type, so there must be one, and a type index is a single
    // byte, so more than 256 could not be reached.
    return counts->types > 0 && counts->types <= 256;
}

uint64_t DataSize(const ZoneInfoCounts& c, size_t timeWidth)
{
    // Each transition takes a time and a type byte, each type 6 bytes, each leap second a time and
    // 4 bytes. With 4-byte times, 2 transitions, 3 types and 12 chars make 10 + 18 + 12 = 40. The
    // sum is done in 64 bits because 32-bit counts could overflow it.
    return uint64_t{c.transitions} * (timeWidth + 1) + uint64_t{c.types} * 6 + c.chars +
           uint64_t{c.leaps} * (timeWidth + 4) + c.isStd + c.isUt;
}

// Filled once by Read and constant afterwards. A failed Read may leave it partly filled, so
// ParseZoneInfo then discards the object.
class CZoneInfo : public CTimeZone {
public:
    bool Read(const std::string& bytes);
    int32_t OffsetAt(int64_t utcSeconds) const override;

private:
    bool ReadData(const std::string& bytes, size_t at, const ZoneInfoCounts& counts, size_t timeWidth);

    std::vector<int64_t> m_changes;      // instants, ascending
    std::vector<uint8_t> m_changeTypes;  // the type in force from each instant on
    std::vector<int32_t> m_typeOffsets;
    bool m_hasRule = false;
    ZoneRule m_rule;
};

bool CZoneInfo::ReadData(const std::string& bytes, size_t at, const ZoneInfoCounts& counts, size_t timeWidth)
{
    // Comes before the resizing, so that a count larger than the file can hold allocates nothing.
    if (bytes.size() < at + DataSize(counts, timeWidth))
        return false;
    m_changes.resize(counts.transitions);
    m_changeTypes.resize(counts.transitions);
    m_typeOffsets.resize(counts.types);
    for (uint32_t i = 0; i < counts.transitions; ++i)
        m_changes[i] = ReadTime(bytes, at + i * timeWidth, timeWidth);
    at += size_t{counts.transitions} * timeWidth;
    for (uint32_t i = 0; i < counts.transitions; ++i) {
        m_changeTypes[i] = static_cast<uint8_t>(bytes[at + i]);
        // Checked here because OffsetAt indexes m_typeOffsets without a test of its own.
        if (m_changeTypes[i] >= counts.types)
            return false;
    }
    at += counts.transitions;
    // Only the offset, the first 4 of a type's 6 bytes, is kept.
    for (uint32_t i = 0; i < counts.types; ++i)
        m_typeOffsets[i] = static_cast<int32_t>(ReadU32(bytes, at + 6 * i));
    // OffsetAt's binary search needs ascending instants.
    return std::is_sorted(m_changes.begin(), m_changes.end());
}

bool CZoneInfo::Read(const std::string& bytes)
{
    char version = 0;
    ZoneInfoCounts counts;
    if (!ReadHeader(bytes, 0, &version, &counts))
        return false;
    if (version == '\0')
        return ReadData(bytes, kHeaderSize, counts, 4);
    // Later versions repeat the data with 64-bit times, then give the rule.
    const size_t second = kHeaderSize + static_cast<size_t>(DataSize(counts, 4));
    // This header overwrites counts, so the start of the second block had to be worked out from
    // the first counts beforehand. The 32-bit data is skipped unread.
    if (!ReadHeader(bytes, second, &version, &counts) || !ReadData(bytes, second + kHeaderSize, counts, 8))
        return false;
    const size_t footer = second + kHeaderSize + static_cast<size_t>(DataSize(counts, 8));
    // The rule stands between two newlines. If it is absent, empty or cannot be parsed, m_hasRule
    // stays false and the zone is still valid: its last listed type then holds on.
    if (footer < bytes.size() && bytes[footer] == '\n') {
        const size_t close = bytes.find('\n', footer + 1);
        if (close != std::string::npos && close > footer + 1)
            m_hasRule = ParseZoneRule(bytes.substr(footer + 1, close - footer - 1), &m_rule);
    }
    return true;
}

int32_t CZoneInfo::OffsetAt(int64_t utcSeconds) const
{
    // Past the last listed change the rule holds; before the first, the first type.
    if (m_hasRule && (m_changes.empty() || utcSeconds >= m_changes.back()))
        return RuleOffsetAt(m_rule, utcSeconds);
    // Finds the first change later than the instant; the one before it is in force. With changes
    // at 100 and 200, the instant 100 already has the type of the first change, and 99 falls back
    // on type 0.
    const auto after = std::upper_bound(m_changes.begin(), m_changes.end(), utcSeconds);
    if (after == m_changes.begin())
        return m_typeOffsets.front();
    return m_typeOffsets[m_changeTypes[static_cast<size_t>(after - m_changes.begin()) - 1]];
}

}  // namespace

std::unique_ptr<CTimeZone> ParseZoneInfo(const std::string& bytes)
{
    std::unique_ptr<CZoneInfo> zone(new CZoneInfo);
    if (!zone->Read(bytes))
        return nullptr;
    return zone;
}

}  // namespace vt
