// The programs of a multiplex that carries several (a transport stream), as
// its tables list them, and which of them is read.
#ifndef VINTREL_PARSE_PROGRAMS_H
#define VINTREL_PARSE_PROGRAMS_H

#include <cstdint>

constexpr uint32_t kMaxProgramStreams = 16;

struct ParserProgramStream {
    uint16_t pid;
    uint8_t streamType;  // as the program map names it
    uint8_t reserved;
};

struct ParserProgram {
    uint16_t programNumber;
    uint16_t mapPid;
    uint32_t selected;     // 1 for the program whose streams are read
    uint32_t mapSeen;      // 1 once its program map was read
    uint32_t streamCount;  // entries of streams; a longer map is cut
    ParserProgramStream streams[kMaxProgramStreams];
};

// The program read when none is chosen: the first of the program association
// table.
constexpr uint32_t kFirstProgram = 0;

#endif
