/*
 * Reads a moov box into a tree, settles the size it will have in its new place, and writes it out
 * with the chunk offsets moved. The tree points into the caller's bytes, which must stay in place
 * until the writing is done. Sizes, widths and offsets depend on one another, so RelocateMoov
 * repeats SizeOf and Widen until no table changes, and only then calls Write.
 */
#include "mux/mp4/mp4_moov_relocation.h"

#include "media/byte_reader.h"
#include "media/byte_writer.h"

namespace {

// Packs the letters in file order, so the result compares directly with Be32 of a type field:
// "moov" gives 0x6D6F6F76.
constexpr uint32_t FourCc(const char (&text)[5])
{
    return static_cast<uint32_t>(text[0]) << 24 | static_cast<uint32_t>(text[1]) << 16 |
           static_cast<uint32_t>(text[2]) << 8 | static_cast<uint32_t>(text[3]);
}

constexpr uint32_t kMoov = FourCc("moov");
constexpr uint32_t kStco = FourCc("stco");
constexpr uint32_t kCo64 = FourCc("co64");
constexpr uint64_t kLargestU32 = 0xFFFFFFFFu;

// Only the boxes on the way to the chunk tables are opened; the others are
// copied as they are.
bool LeadsToChunkTables(uint32_t type)
{
    return type == kMoov || type == FourCc("trak") || type == FourCc("mdia") || type == FourCc("minf") ||
           type == FourCc("stbl");
}

struct Box {
    uint32_t type = 0;
    const uint8_t* bytes = nullptr;  // the whole box as read
    size_t length = 0;
    std::vector<Box> children;
    bool container = false;
    bool chunkTable = false;
    bool wide = false;
    std::vector<uint64_t> offsets;
};

// Declared ahead because ReadBox and ReadChildren call each other.
bool ReadBox(const uint8_t* bytes, size_t length, Box* box);

bool ReadChildren(const uint8_t* bytes, size_t length, std::vector<Box>* children)
{
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 8)
            return false;
        const uint32_t size = Be32(bytes + pos);
        // A 64-bit size (1) or "to the end" (0) is never inside a moov box we wrote.
        if (size < 8 || size > length - pos)
            return false;
        // The pointer to the new element holds during the call, as the recursion adds only to that
        // element's own children.
        children->emplace_back();
        if (!ReadBox(bytes + pos, size, &children->back()))
            return false;
        pos += size;
    }
    return true;
}

bool ReadChunkTable(Box* box)
{
    if (box->length < 16)
        return false;
    const uint8_t* content = box->bytes + 8;
    const uint64_t count = Be32(content + 4);
    const size_t width = box->wide ? 8 : 4;
    // The exact length is checked before anything is reserved or read, so a false count cannot
    // lead past the box. Three entries need 28 bytes in stco and 40 in co64.
    if (box->length != 16 + count * width)
        return false;
    box->offsets.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = content + 8 + i * width;
        box->offsets.push_back(box->wide ? uint64_t{Be32(entry)} << 32 | Be32(entry + 4) : Be32(entry));
    }
    return true;
}

bool ReadBox(const uint8_t* bytes, size_t length, Box* box)
{
    box->type = Be32(bytes + 4);
    box->bytes = bytes;
    box->length = length;
    if (LeadsToChunkTables(box->type)) {
        box->container = true;
        return ReadChildren(bytes + 8, length - 8, &box->children);
    }
    if (box->type == kStco || box->type == kCo64) {
        box->chunkTable = true;
        box->wide = box->type == kCo64;
        return ReadChunkTable(box);
    }
    return true;
}

// Containers are summed anew from their children, because a widened table below changes the size
// of each box around it.
uint64_t SizeOf(const Box& box)
{
    if (box.chunkTable)
        return 16 + box.offsets.size() * (box.wide ? 8 : 4);
    if (!box.container)
        return box.length;
    uint64_t size = 8;
    for (const Box& child : box.children)
        size += SizeOf(child);
    return size;
}

uint64_t Moved(uint64_t offset, const Mp4MoovMove& move, uint64_t shift)
{
    return offset >= move.from ? offset + shift : offset;
}

// Turns the stco tables that no longer fit into co64; true when one did.
bool Widen(Box* box, const Mp4MoovMove& move, uint64_t shift)
{
    bool widened = false;
    // The call stands before widened in the condition; the other way round, the first widened
    // table would keep later children from being visited.
    for (Box& child : box->children)
        widened = Widen(&child, move, shift) || widened;
    if (!box->chunkTable || box->wide)
        return widened;
    for (uint64_t offset : box->offsets) {
        if (Moved(offset, move, shift) > kLargestU32) {
            // Only the form changes here. The offsets keep their old values until Write moves
            // them, so a further round with a larger shift starts from the same numbers.
            box->wide = true;
            return true;
        }
    }
    return widened;
}

void Write(const Box& box, const Mp4MoovMove& move, uint64_t shift, std::vector<uint8_t>* out)
{
    if (!box.container && !box.chunkTable) {
        out->insert(out->end(), box.bytes, box.bytes + box.length);
        return;
    }
    uint8_t head[16];
    PutU32BE(head, static_cast<uint32_t>(SizeOf(box)));
    PutU32BE(head + 4, box.chunkTable ? (box.wide ? kCo64 : kStco) : box.type);
    if (box.container) {
        out->insert(out->end(), head, head + 8);
        for (const Box& child : box.children)
            Write(child, move, shift, out);
        return;
    }
    // Version and flags as they were, then the count.
    for (int i = 8; i < 12; ++i)
        head[i] = box.bytes[i];
    PutU32BE(head + 12, static_cast<uint32_t>(box.offsets.size()));
    out->insert(out->end(), head, head + 16);
    uint8_t entry[8];
    for (uint64_t offset : box.offsets) {
        const uint64_t moved = Moved(offset, move, shift);
        // The cast to 32 bits loses nothing: the last Widen found every narrow table fitting at
        // this same shift.
        const uint32_t width = box.wide ? PutU64BE(entry, moved) : PutU32BE(entry, static_cast<uint32_t>(moved));
        out->insert(out->end(), entry, entry + width);
    }
}

}  // namespace

bool RelocateMoov(const uint8_t* moov, size_t length, const Mp4MoovMove& move, std::vector<uint8_t>* out,
                  uint64_t* shift)
{
    if (!moov || length < 8 || Be32(moov) != length || Be32(moov + 4) != kMoov)
        return false;
    Box root;
    if (!ReadBox(moov, length, &root))
        return false;
    // Each round widens at least one table, so there are at most as many
    // rounds as tables.
    uint64_t size = SizeOf(root);
    // With size 1000 and room 8 the shift is 992, which takes offset 4294966500 past the 32-bit
    // limit. If its table has three entries, the box grows by 12 and the next round tests 1004.
    // Testing size first keeps the subtraction from wrapping.
    while (size >= move.room && Widen(&root, move, size - move.room))
        size = SizeOf(root);
    if (size < move.room || size > kLargestU32)
        return false;
    *shift = size - move.room;
    // The tree still points into moov, so out must not be the vector that holds those bytes.
    out->clear();
    out->reserve(size);
    Write(root, move, *shift, out);
    // The offsets were moved by a distance taken from size, so they are right only if exactly that
    // many bytes were written.
    return out->size() == size;
}
