/*
 * Decodes FLV and ASF bytes at fixed offsets. ReadBE serves the big-endian FLV fields and ReadLE
 * the little-endian ASF ones; both throw std::out_of_range when a read passes the end.
 * ParseFlvTags yields positions rather than data, so FlvTagData needs the same buffer again.
 * Layout mismatches are non-fatal test failures, and the functions still return what they read.
 */
#include "support/container_readers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vtest {

void VT_CALL CollectOutput(const unsigned char* data, uint32_t length, void* user)
{
    auto* out = static_cast<Bytes*>(user);
    out->insert(out->end(), data, data + length);
}

uint32_t ReadBE(const Bytes& b, size_t pos, uint32_t bytes)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value = (value << 8) | b.at(pos + i);
    return value;
}

uint64_t ReadLE(const Bytes& b, size_t pos, uint32_t bytes)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(b.at(pos + i)) << (8 * i);
    return value;
}

std::vector<FlvTag> ParseFlvTags(const Bytes& flv)
{
    std::vector<FlvTag> tags;
    size_t pos = 13;
    while (pos + 11 <= flv.size()) {
        // The time's low 24 bits come first and its top byte after them: 00 00 05 followed by 01
        // gives 0x01000005.
        FlvTag tag{flv[pos], ReadBE(flv, pos + 1, 3),
                   ReadBE(flv, pos + 4, 3) | (static_cast<uint32_t>(flv[pos + 7]) << 24), pos + 11};
        // The 4 extra bytes are the previous-tag size. Stopping here leaves pos short of the end,
        // so the check after the loop fails as well.
        if (tag.dataPos + tag.dataSize + 4 > flv.size()) {
            ADD_FAILURE() << "tag at " << pos << " runs past the end";
            break;
        }
        EXPECT_EQ(ReadBE(flv, tag.dataPos + tag.dataSize, 4), 11 + tag.dataSize) << "tag at " << pos;
        tags.push_back(tag);
        pos = tag.dataPos + tag.dataSize + 4;
    }
    EXPECT_EQ(pos, flv.size());
    return tags;
}

Bytes FlvTagData(const Bytes& flv, const FlvTag& tag)
{
    return Bytes(flv.begin() + static_cast<long>(tag.dataPos),
                 flv.begin() + static_cast<long>(tag.dataPos + tag.dataSize));
}

double FlvMetaNumber(const Bytes& flv, const std::string& key)
{
    // Tries every offset instead of walking the AMF0 structure, and the first match wins. The 11
    // bytes besides the key are 2 of length, 1 type marker and 8 of number.
    for (size_t i = 0; i + key.size() + 11 <= flv.size(); ++i) {
        if (ReadBE(flv, i, 2) == key.size() && std::memcmp(&flv[i + 2], key.data(), key.size()) == 0 &&
            flv[i + 2 + key.size()] == 0x00) {
            const uint64_t bits =
                (static_cast<uint64_t>(ReadBE(flv, i + 3 + key.size(), 4)) << 32) | ReadBE(flv, i + 7 + key.size(), 4);
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
    }
    return -1.0;
}

AsfPacket ReadAsfPacket(const Bytes& b, size_t at)
{
    EXPECT_EQ(b.at(at), 0x82);
    EXPECT_EQ(b.at(at + 3), 0x90);
    EXPECT_EQ(b.at(at + 4), 0x5D);
    EXPECT_EQ(b.at(at + 19), 8);
    return AsfPacket{static_cast<uint32_t>(ReadLE(b, at + 5, 2)),  static_cast<uint32_t>(ReadLE(b, at + 7, 4)),
                     b[at + 13],
                     b[at + 14],
                     static_cast<uint32_t>(ReadLE(b, at + 15, 4)), static_cast<uint32_t>(ReadLE(b, at + 20, 4)),
                     static_cast<uint32_t>(ReadLE(b, at + 24, 4))};
}

size_t AsfAudioBytes(const Bytes& asf)
{
    size_t total = 0;
    for (size_t at = kAsfPacketsAt; at + kAsfPacketSize <= asf.size(); at += kAsfPacketSize) {
        const AsfPacket packet = ReadAsfPacket(asf, at);
        // A padding of 48 leaves 2048 - 48 = 2000 payload bytes.
        if (packet.stream == 0x82)
            total += kAsfPayloadMax - packet.padding;
    }
    return total;
}

}  // namespace vtest
