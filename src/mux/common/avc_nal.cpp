/*
 * Splits an Annex B payload at its start codes and rewrites its NAL units with four-byte lengths.
 * The free functions scan the payload on each call, while CNalUnitList scans once and works from
 * references into the caller's buffer. Sizing and writing need the same skip function, because the
 * writers do not check the room in out.
 */
#include "mux/common/avc_nal.h"

#include <cstring>

#include "media/start_code.h"
#include "mux/common/byte_writer.h"

bool CAnnexBReader::Next(NalUnitRef* unit)
{
    size_t start = FindStartCode(m_data, m_length, m_pos);
    while (start < m_length) {
        size_t begin = start + 3;
        size_t next = FindStartCode(m_data, m_length, begin);
        size_t end = next;
        // Zero bytes before the next start code belong to it (a four-byte
        // start code, or trailing zeros).
        while (end > begin && m_data[end - 1] == 0)
            --end;
        m_pos = next;
        // Nothing between two start codes is no unit: in 00 00 01 00 00 00 01 65 the first code is
        // followed by a zero alone, so the search moves on and returns the unit that begins with
        // 65.
        if (end > begin) {
            unit->data = m_data + begin;
            unit->length = static_cast<uint32_t>(end - begin);
            return true;
        }
        start = next;
    }
    m_pos = m_length;
    return false;
}

size_t LengthPrefixedSize(const uint8_t* data, size_t length, bool (*skip)(uint8_t nalType))
{
    CAnnexBReader reader(data, length);
    NalUnitRef unit;
    size_t total = 0;
    while (reader.Next(&unit)) {
        if (!skip || !skip(NalType(unit)))
            total += 4 + unit.length;
    }
    return total;
}

size_t WriteLengthPrefixed(const uint8_t* data, size_t length, bool (*skip)(uint8_t nalType), uint8_t* out)
{
    CAnnexBReader reader(data, length);
    NalUnitRef unit;
    size_t pos = 0;
    while (reader.Next(&unit)) {
        if (skip && skip(NalType(unit)))
            continue;
        // A five-byte unit is written as 00 00 00 05 and its bytes, nine in all, which is what
        // LengthPrefixedSize counts for it.
        pos += PutU32BE(out + pos, unit.length);
        std::memcpy(out + pos, unit.data, unit.length);
        pos += unit.length;
    }
    return pos;
}

void CNalUnitList::Scan(const uint8_t* data, size_t length)
{
    m_units.clear();
    CAnnexBReader reader(data, length);
    NalUnitRef unit;
    while (reader.Next(&unit))
        m_units.push_back(unit);
}

size_t CNalUnitList::LengthPrefixedSize(bool (*skip)(uint8_t nalType)) const
{
    size_t total = 0;
    for (const NalUnitRef& unit : m_units) {
        if (!skip || !skip(NalType(unit)))
            total += 4 + unit.length;
    }
    return total;
}

size_t CNalUnitList::WriteLengthPrefixed(bool (*skip)(uint8_t nalType), uint8_t* out) const
{
    size_t pos = 0;
    for (const NalUnitRef& unit : m_units) {
        if (skip && skip(NalType(unit)))
            continue;
        pos += PutU32BE(out + pos, unit.length);
        std::memcpy(out + pos, unit.data, unit.length);
        pos += unit.length;
    }
    return pos;
}
