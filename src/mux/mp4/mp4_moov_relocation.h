// A finished MP4 file's moov box, rewritten to stand in front of the media
// data it describes: the chunk offsets move with the data.
#ifndef VINTREL_MUX_MP4_MOOV_RELOCATION_H
#define VINTREL_MUX_MP4_MOOV_RELOCATION_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the moov box goes. Every chunk offset at or past from grows by the
// distance the data moves: the new moov box's size less room, the bytes
// already free where it goes (a free box it takes the place of).
struct Mp4MoovMove {
    uint64_t from;
    uint64_t room;
};

// The moov box for its new place into out, and the distance the data from
// move.from on moves into shift. A stco table with an offset that would pass
// 4 GiB becomes co64; that makes the box and so the distance larger, which
// can push another table past 4 GiB, so the sizes are worked out again until
// they stand. Every other box is kept byte for byte. False for bytes that are
// not one whole moov box, or a box that cannot make room for itself.
bool RelocateMoov(const uint8_t* moov, size_t length, const Mp4MoovMove& move, std::vector<uint8_t>* out,
                  uint64_t* shift);

#endif
