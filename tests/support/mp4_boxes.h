// Reads MP4 output back for tests: the box tree (type, size, nesting) and the
// fields of the boxes the tests look at.
#ifndef VINTREL_TESTS_SUPPORT_MP4_BOXES_H
#define VINTREL_TESTS_SUPPORT_MP4_BOXES_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

struct Mp4Box {
    std::string type;
    uint64_t offset;  // of the box header in the parsed bytes
    uint64_t size;    // whole box
    int depth;
    std::string path;  // "moov/trak/mdia"
};

// Every box of the tree, depth first. Sample entries and the containers with
// fields before their children (stsd, dref, avc1, mp4v, mp4a) are descended.
std::vector<Mp4Box> ParseMp4Boxes(const Bytes& bytes, uint64_t baseOffset = 0);

// One line per box: indentation by depth, type and size.
std::string DumpMp4Boxes(const std::vector<Mp4Box>& boxes);

// The nesting of the tree in one line: "moov[mvhd trak[tkhd mdia]]".
std::string Mp4BoxShape(const std::vector<Mp4Box>& boxes);

// The nth box (0-based) whose path ends with suffix ("trak/mdia/mdhd"), or null.
const Mp4Box* FindMp4Box(const std::vector<Mp4Box>& boxes, const std::string& suffix, int nth = 0);

// The bytes after the box's 8-byte header.
Bytes Mp4BoxContent(const Bytes& bytes, const Mp4Box& box, uint64_t baseOffset = 0);

uint32_t GetU32BE(const Bytes& bytes, size_t pos);
uint64_t GetU64BE(const Bytes& bytes, size_t pos);
uint16_t GetU16BE(const Bytes& bytes, size_t pos);

// The entries of a box table: the count at countPos of the content, then
// entries of width 4 or 8 bytes (stss, stco, co64: 4, 8; stsz: 8, 12).
std::vector<uint64_t> Mp4TableEntries(const Bytes& content, size_t countPos, size_t width);

}  // namespace vtest

#endif
