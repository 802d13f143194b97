// Readers of the FLV and ASF layouts the muxers write, for unit tests that
// look at single tags and packets, and a host callback that keeps the stream.
#ifndef VINTREL_TESTS_SUPPORT_CONTAINER_READERS_H
#define VINTREL_TESTS_SUPPORT_CONTAINER_READERS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace vtest {

// A DataCallback that appends every piece to the Bytes that user points to.
void VT_CALL CollectOutput(const unsigned char* data, uint32_t length, void* user);

uint32_t ReadBE(const Bytes& b, size_t pos, uint32_t bytes);
uint64_t ReadLE(const Bytes& b, size_t pos, uint32_t bytes);

struct FlvTag {
    uint8_t type;      // 8 audio, 9 video, 18 script data
    uint32_t dataSize;
    uint32_t time;     // with the extended byte
    size_t dataPos;
};

// The tags after the 13-byte head; a test failure for each previous-tag size
// that does not match its tag and for bytes left after the last tag.
std::vector<FlvTag> ParseFlvTags(const Bytes& flv);

// The bytes of a tag's data.
Bytes FlvTagData(const Bytes& flv, const FlvTag& tag);

// The AMF0 number stored after key in the metadata; -1 when it is missing.
double FlvMetaNumber(const Bytes& flv, const std::string& key);

// The ASF muxer's fixed layout: an 818-byte header, then packets of 2076
// bytes, each with one payload of at most 2048 bytes.
constexpr size_t kAsfPacketsAt = 818;
constexpr size_t kAsfPacketSize = 2076;
constexpr size_t kAsfPayloadMax = 2048;

struct AsfPacket {
    uint32_t padding;
    uint32_t sendTime;
    uint8_t stream;        // 0x81 video, 0x82 audio; the key-frame bit on video
    uint8_t object;
    uint32_t offset;       // of this piece in its media object
    uint32_t objectSize;
    uint32_t presentation;
};

// The packet at offset at; a test failure when its fixed fields differ from
// the muxer's single-payload layout.
AsfPacket ReadAsfPacket(const Bytes& asf, size_t at);

// Payload bytes of the audio packets after the header.
size_t AsfAudioBytes(const Bytes& asf);

}  // namespace vtest

#endif
