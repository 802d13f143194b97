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

// Which media a format's own headers declare (an AVI's stream headers, a
// program stream map, the program map of a transport stream), so that a
// consumer need not wait for data to learn whether video will come.
struct ParserStreamLayout {
    uint32_t declared;       // 1 once the headers were read; the rest counts only then
    uint32_t video;          // 1 when a video stream is declared
    uint32_t audio;          // 1 when an audio stream is declared
    // 1 for formats whose streams all start at the start of the input and
    // carry no time stamps (AVI): audio that comes before the first picture
    // plays from the picture's start.
    uint32_t startTogether;
};

// The program read when none is chosen: the first of the program association
// table.
constexpr uint32_t kFirstProgram = 0;

#endif
