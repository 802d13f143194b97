/*
 * Locates a table section inside a packet payload and reads from it either the program list or the
 * elementary streams of one program. The lengths stated in the section decide where its entries
 * end, but each loop also stops at the bytes at hand, so a section that runs past its packet
 * yields just the entries that fit.
 */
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
    // The first payload byte counts the bytes to skip before the section: 0 puts it at offset 1.
    // At least one section byte remains on success.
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
    // Bytes 1 and 2 hold the section length; without them the list stays empty.
    if (length < 3)
        return;
    const uint32_t stated = SectionLength(section);
    // section_length counts 5 header bytes and the CRC after it as well.
    const uint32_t count = stated >= 9 ? (stated - 9) / 4 : 0;
    // A stated length of 17 gives (17 - 9) / 4 = 2 entries, at offsets 8 and 12.
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t at = 8 + 4 * k;
        if (at + 4 > length)
            break;
        const uint8_t* entry = section + at;
        programs->push_back({static_cast<uint16_t>(entry[0] << 8 | entry[1]),
                             static_cast<uint16_t>((entry[2] & 0x1F) << 8 | entry[3])});
    }
}

namespace {

constexpr uint8_t kPrivatePesType = 0x06;
constexpr uint8_t kAc3StreamType = 0x81;
constexpr uint8_t kRegistrationDescriptor = 0x05;
constexpr uint8_t kAtscAc3Descriptor = 0x81;
constexpr uint8_t kDvbAc3Descriptor = 0x6A;

// Whether the descriptors of a private PES stream say it carries AC-3: the
// DVB or ATSC AC-3 descriptor, or the registration 'AC-3'.
bool DescribesAc3(const uint8_t* descriptors, uint64_t length)
{
    for (uint64_t at = 0; at + 2 <= length;) {
        const uint8_t tag = descriptors[at];
        const uint64_t size = descriptors[at + 1];
        // A descriptor that overruns the list ends the search, so the registration test below,
        // with its size of at least 4, reads only bytes inside it.
        if (at + 2 + size > length)
            return false;
        if (tag == kDvbAc3Descriptor || tag == kAtscAc3Descriptor)
            return true;
        if (tag == kRegistrationDescriptor && size >= 4 && descriptors[at + 2] == 'A' && descriptors[at + 3] == 'C' &&
            descriptors[at + 4] == '-' && descriptors[at + 5] == '3')
            return true;
        at += 2 + size;
    }
    return false;
}

}  // namespace

bool ReadProgramMap(const uint8_t* section, uint32_t length, std::map<uint32_t, uint8_t>* streams)
{
    // The fixed part reaches through byte 11, the low half of the program info length. On false
    // the caller's map keeps its earlier content; past this point it is replaced, even if by an
    // empty one.
    if (length < 12 || section[0] != kProgramMapTableId)
        return false;
    streams->clear();
    const uint32_t stated = SectionLength(section);
    const uint32_t programInfo = (section[10] & 0x0Fu) << 8 | section[11];
    // The loop ends 4 bytes (the CRC) before the section does.
    if (stated < programInfo + 13)
        return true;
    uint64_t at = 12 + programInfo;
    // With a stated length of 23 and no program info, at is 12 and end 22: two entries of 5 bytes.
    // The check above keeps the subtraction from wrapping.
    const uint64_t end = std::min<uint64_t>(at + (stated - programInfo - 13), length);
    while (at + 5 <= end) {
        const uint8_t* entry = section + at;
        const uint32_t pid = (entry[1] & 0x1Fu) << 8 | entry[2];
        const uint32_t info = (entry[3] & 0x0Fu) << 8 | entry[4];
        uint8_t type = entry[0];
        // DVB marks AC-3 as private PES data with a descriptor; it is read
        // as the AC-3 type that ATSC assigns.
        if (type == kPrivatePesType && DescribesAc3(entry + 5, std::min<uint64_t>(info, end - at - 5)))
            type = kAc3StreamType;
        streams->emplace(pid, type);
        at += 5 + info;
    }
    return true;
}

uint16_t ProgramMapNumber(const uint8_t* section, uint32_t length)
{
    return length >= 5 ? static_cast<uint16_t>(section[3] << 8 | section[4]) : 0;
}
