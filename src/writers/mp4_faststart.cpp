/*
 * Rebuilds a finished MP4 in place so that its moov box precedes the media data. The box heads are
 * checked first, then the moov box is read into memory and relocated there, which also yields the
 * distance the media must move. Only then is the file changed: media first, moov box second,
 * length last.
 */
#include "writers/mp4_faststart.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "media/byte_reader.h"
#include "media/diagnostics.h"
#include "mux/mp4/mp4_moov_relocation.h"

namespace {

struct BoxHead {
    uint64_t size = 0;
    // The fifth byte stays zero, so the four copied characters can be compared with strcmp.
    char type[5] = {};
};

bool ReadHead(COutputFile* file, uint64_t offset, BoxHead* head)
{
    uint8_t bytes[8];
    if (!file->ReadAt(offset, bytes, sizeof bytes))
        return false;
    head->size = Be32(bytes);
    std::memcpy(head->type, bytes + 4, 4);
    return true;
}

// Copies [from, to) to from + shift, the last piece first, so that no byte is
// overwritten before it was copied.
bool MoveForward(COutputFile* file, uint64_t from, uint64_t to, uint64_t shift)
{
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kMoveBufferSize]);
    if (!buffer)
        return false;
    uint64_t pos = to;
    while (pos > from) {
        // With 2.5 MiB to move, the pieces are 1 MiB, 1 MiB and finally the 0.5 MiB at the front.
        const uint32_t piece = pos - from < kMoveBufferSize ? static_cast<uint32_t>(pos - from) : kMoveBufferSize;
        pos -= piece;
        if (!file->ReadAt(pos, buffer.get(), piece) || !file->WriteAt(pos + shift, SEEK_SET, buffer.get(), piece))
            return false;
    }
    return true;
}

}  // namespace

bool MoveMoovToFront(COutputFile* file, uint64_t moovStart, uint64_t end, uint64_t* newEnd)
{
    BoxHead ftyp;
    BoxHead next;
    BoxHead moov;
    if (!ReadHead(file, 0, &ftyp) || std::strcmp(ftyp.type, "ftyp") != 0 || ftyp.size < 8 || ftyp.size > moovStart ||
        !ReadHead(file, moovStart, &moov) || std::strcmp(moov.type, "moov") != 0 || moov.size != end - moovStart)
        return false;
    Mp4MoovMove move{ftyp.size, 0};
    // With a 32-byte ftyp and a 16-byte free box, from becomes 48 and room 16; a 1000-byte moov
    // box that keeps its size then shifts the media by 984, to 1032.
    if (ftyp.size + 8 <= moovStart && ReadHead(file, ftyp.size, &next) && std::strcmp(next.type, "free") == 0 &&
        next.size >= 8 && next.size <= moov.size && ftyp.size + next.size <= moovStart) {
        move.from += next.size;
        move.room = next.size;
    }
    std::vector<uint8_t> old;
    std::vector<uint8_t> relocated;
    uint64_t shift = 0;
    old.resize(moov.size);
    if (!file->ReadAt(moovStart, old.data(), static_cast<uint32_t>(moov.size)))
        return false;
    if (!RelocateMoov(old.data(), old.size(), move, &relocated, &shift)) {
        Diagnose(DIAGNOSTIC_ERROR, "the moov box could not be moved to the front; it stays at the end");
        return false;
    }
    // clear() alone would keep the memory while MoveForward allocates its buffer.
    old.clear();
    old.shrink_to_fit();
    // The order matters: the relocated box lands where media data stood, so that data must have
    // moved already.
    if (!MoveForward(file, move.from, moovStart, shift) ||
        !file->WriteAt(ftyp.size, SEEK_SET, relocated.data(), static_cast<uint32_t>(relocated.size())))
        return false;
    *newEnd = moovStart + shift;
    // Without a wider table the moov box fills the free box's room too, and the file is shorter.
    if (*newEnd < end && !file->Truncate(*newEnd))
        return false;
    return true;
}
