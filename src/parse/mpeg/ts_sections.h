// The program association and program map sections of a transport stream,
// each read from the payload of the one packet that starts it.
#ifndef VINTREL_PARSE_TS_SECTIONS_H
#define VINTREL_PARSE_TS_SECTIONS_H

#include <cstdint>
#include <map>
#include <vector>

struct TsProgram {
    uint16_t programNumber;
    uint16_t pid;  // of the program's map, or of the network table for program 0
};

// The section that begins in a payload that starts a unit, after its pointer
// field; false when the pointer field leads outside the payload.
bool SectionInPayload(const uint8_t* payload, uint32_t length, const uint8_t** section, uint32_t* sectionLength);

// The programs of a program association section. *header receives its first
// 8 bytes (zeros for those the packet does not hold). Entries beyond the
// bytes at hand are not read.
void ReadProgramAssociation(const uint8_t* section, uint32_t length, uint8_t header[8],
                            std::vector<TsProgram>* programs);

// The stream type of each elementary PID of a program map section (table_id
// 2); false for a section of another table. A PID named twice keeps its first
// entry; entries beyond the bytes at hand are not read. Private PES data
// (0x06) that its descriptors call AC-3 is given type 0x81.
bool ReadProgramMap(const uint8_t* section, uint32_t length, std::map<uint32_t, uint8_t>* streams);

// The program_number of a program map section (its table_id_extension); 0
// when the section is too short to hold one.
uint16_t ProgramMapNumber(const uint8_t* section, uint32_t length);

#endif
