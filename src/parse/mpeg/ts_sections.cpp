#include "parse/mpeg/ts_sections.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kProgramMapTableId = 2;

uint32_t SectionLength(const uint8_t* section)
{
    return (section[1] & 0x0Fu) << 8 | section[2];
}

}  // namespace

bool SectionInPayload(const uint8_t* payload, uint32_t length, const uint8_t** section, uint32_t* sectionLength)
{
    if (length == 0 || 1u + payload[0] >= length)
        return false;
    const uint32_t skip = 1u + payload[0];
    *section = payload + skip;
    *sectionLength = length - skip;
    return true;
}

void ReadProgramAssociation(const uint8_t* section, uint32_t length, uint8_t header[8],
                            std::vector<TsProgram>* programs)
{
    programs->clear();
    std::memset(header, 0, 8);
    std::memcpy(header, section, std::min<uint32_t>(length, 8));
    if (length < 3)
        return;
    const uint32_t stated = SectionLength(section);
    // section_length counts 5 header bytes and the CRC after it as well.
    const uint32_t count = stated >= 9 ? (stated - 9) / 4 : 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = 8 + 4 * k;
        if (at + 4 > length)
            break;
        const uint8_t* entry = section + at;
        programs->push_back({static_cast<uint16_t>(entry[0] << 8 | entry[1]),
                             static_cast<uint16_t>((entry[2] & 0x1F) << 8 | entry[3])});
    }
}

bool ReadProgramMap(const uint8_t* section, uint32_t length, std::map<uint32_t, uint8_t>* streams)
{
    if (length < 12 || section[0] != kProgramMapTableId)
        return false;
    streams->clear();
    const uint32_t stated = SectionLength(section);
    const uint32_t programInfo = (section[10] & 0x0Fu) << 8 | section[11];
    // The loop ends 4 bytes (the CRC) before the section does.
    if (stated < programInfo + 13)
        return true;
    uint64_t at = 12 + programInfo;
    const uint64_t end = std::min<uint64_t>(at + (stated - programInfo - 13), length);
    while (at + 5 <= end) {
        const uint8_t* entry = section + at;
        const uint32_t pid = (entry[1] & 0x1Fu) << 8 | entry[2];
        const uint32_t info = (entry[3] & 0x0Fu) << 8 | entry[4];
        streams->emplace(pid, entry[0]);
        at += 5 + info;
    }
    return true;
}

uint16_t ProgramMapNumber(const uint8_t* section, uint32_t length)
{
    return length >= 5 ? static_cast<uint16_t>(section[3] << 8 | section[4]) : 0;
}
