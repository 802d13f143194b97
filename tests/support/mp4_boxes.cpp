/*
 * Flattens MP4 bytes into a depth-first list of boxes, which the dump, shape and search functions
 * then work on without touching the bytes again. Offsets in the list include the caller's
 * baseOffset, so the same base must be passed when a box's content is cut out later. The integer
 * readers use at(), so a read past the end throws instead of returning a value.
 */
#include "support/mp4_boxes.h"

#include <set>
#include <sstream>

namespace vtest {

namespace {

// Bytes of fields before the first child box.
int ChildStart(const std::string& type)
{
    static const std::set<std::string> kPlain = {"moov", "trak", "mdia", "minf", "dinf", "stbl",
                                                 "edts", "mvex", "moof", "traf", "mfra"};
    if (kPlain.count(type))
        return 0;
    // Version and flags (4 bytes) and the entry count (4 bytes) come before the first entry.
    if (type == "stsd" || type == "dref")
        return 8;
    if (type == "avc1" || type == "mp4v" || type == "hvc1" || type == "hev1")
        return 78;
    if (type == "mp4a")
        return 28;
    // Not 0, which would mean that children start right after the header; -1 keeps the payload
    // from being read as boxes.
    return -1;
}

void ParseRange(const Bytes& bytes, size_t begin, size_t end, int depth, const std::string& parent,
                uint64_t baseOffset, std::vector<Mp4Box>* boxes)
{
    size_t pos = begin;
    while (pos + 8 <= end) {
        uint64_t size = GetU32BE(bytes, pos);
        size_t header = 8;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, so the header
        // grows to 16 bytes.
        if (size == 1 && pos + 16 <= end) {
            size = GetU64BE(bytes, pos + 8);
            header = 16;
        }
        // A size below the header length, 0 included, would keep pos from advancing properly, so
        // the walk of this level stops there. Boxes already found stay in the list.
        if (size < header || size > end - pos)
            return;
        std::string type(bytes.begin() + static_cast<long>(pos) + 4, bytes.begin() + static_cast<long>(pos) + 8);
        std::string path = parent.empty() ? type : parent + "/" + type;
        boxes->push_back({type, baseOffset + pos, size, depth, path});
        int childStart = ChildStart(type);
        // If the box is too short for its own fields, begin lies beyond end and the loop in the
        // nested call does not run.
        if (childStart >= 0)
            ParseRange(bytes, pos + header + childStart, pos + size, depth + 1, path, baseOffset, boxes);
        pos += size;
    }
}

}  // namespace

uint16_t GetU16BE(const Bytes& bytes, size_t pos)
{
    return static_cast<uint16_t>(bytes.at(pos) << 8 | bytes.at(pos + 1));
}

uint32_t GetU32BE(const Bytes& bytes, size_t pos)
{
    return static_cast<uint32_t>(GetU16BE(bytes, pos)) << 16 | GetU16BE(bytes, pos + 2);
}

uint64_t GetU64BE(const Bytes& bytes, size_t pos)
{
    return static_cast<uint64_t>(GetU32BE(bytes, pos)) << 32 | GetU32BE(bytes, pos + 4);
}

std::vector<Mp4Box> ParseMp4Boxes(const Bytes& bytes, uint64_t baseOffset)
{
    std::vector<Mp4Box> boxes;
    ParseRange(bytes, 0, bytes.size(), 0, "", baseOffset, &boxes);
    return boxes;
}

std::string DumpMp4Boxes(const std::vector<Mp4Box>& boxes)
{
    std::ostringstream out;
    for (const Mp4Box& box : boxes)
        out << std::string(static_cast<size_t>(box.depth) * 2, ' ') << box.type << " " << box.size << "\n";
    return out.str();
}

std::string Mp4BoxShape(const std::vector<Mp4Box>& boxes)
{
    std::string shape;
    int depth = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
        for (; depth > boxes[i].depth; --depth)
            shape += "]";
        // The first child follows its bracket directly; other boxes are set apart by a space.
        if (i > 0 && shape.back() != '[')
            shape += " ";
        shape += boxes[i].type;
        if (i + 1 < boxes.size() && boxes[i + 1].depth > boxes[i].depth) {
            shape += "[";
            ++depth;
        }
    }
    for (; depth > 0; --depth)
        shape += "]";
    return shape;
}

const Mp4Box* FindMp4Box(const std::vector<Mp4Box>& boxes, const std::string& suffix, int nth)
{
    for (const Mp4Box& box : boxes) {
        // The slash check makes the suffix match whole path parts: "dia" does not find
        // "moov/trak/mdia", but "mdia" does.
        bool match = box.path == suffix ||
                     (box.path.size() > suffix.size() &&
                      box.path.compare(box.path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                      box.path[box.path.size() - suffix.size() - 1] == '/');
        // nth is counted down on matches only. The pointer refers to an element of boxes and is
        // valid only while that vector is unchanged.
        if (match && nth-- == 0)
            return &box;
    }
    return nullptr;
}

Bytes Mp4BoxContent(const Bytes& bytes, const Mp4Box& box, uint64_t baseOffset)
{
    size_t begin = static_cast<size_t>(box.offset - baseOffset) + 8;
    size_t end = static_cast<size_t>(box.offset - baseOffset + box.size);
    return Bytes(bytes.begin() + static_cast<long>(begin), bytes.begin() + static_cast<long>(end));
}

std::vector<uint64_t> Mp4TableEntries(const Bytes& content, size_t countPos, size_t width)
{
    std::vector<uint64_t> entries;
    uint32_t count = GetU32BE(content, countPos);
    for (uint32_t i = 0; i < count; ++i) {
        // With countPos 4 and width 4, entries are read at 8, 12, 16 and so on.
        size_t pos = countPos + 4 + i * width;
        entries.push_back(width == 8 ? GetU64BE(content, pos) : GetU32BE(content, pos));
    }
    return entries;
}

}  // namespace vtest
