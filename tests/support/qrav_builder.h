// Builds recorder-family QRAV streams from their frame layout: a 24-byte
// header with its checksum, extension records, payload and the 'qrav' trailer.
//
// Encoding bytes a QRAV frame states (video in record 0x81 byte 2, audio in
// record 0x83 byte 2) and the FrameInfo encoding the parser reports for each:
//   video  kQravVideoMpeg4 (1)  → 1 MPEG-4 Part 2
//          kQravVideoH264  (8)  → 4 H.264
//          kQravVideoRecorderH264 (2) → 2 (stored as H.264 by the MP4 muxer)
//   audio  kQravAudioPcm8  (7)  → 7 PCM, 8 bits (unsigned)
//          kQravAudioAlaw  (14) → 14 G.711 A-law
//          kQravAudioUlaw  (10) → 22 G.711 µ-law
//          kQravAudioPcm16 (16) → 16 PCM, 16 bits little-endian
//          kQravAudioAac   (26) → 26 AAC (ADTS frames, passed through)
#ifndef VINTREL_TESTS_SUPPORT_QRAV_BUILDER_H
#define VINTREL_TESTS_SUPPORT_QRAV_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "support/recordings.h"
#include "support/test_env.h"

namespace vtest {

constexpr uint8_t kQravVideoMpeg4 = 1;
constexpr uint8_t kQravVideoRecorderH264 = 2;
constexpr uint8_t kQravVideoH264 = 8;
constexpr uint8_t kQravAudioPcm8 = 7;
constexpr uint8_t kQravAudioUlaw = 10;
constexpr uint8_t kQravAudioAlaw = 14;
constexpr uint8_t kQravAudioPcm16 = 16;
constexpr uint8_t kQravAudioAac = 26;

// Frame kinds (header byte 4).
constexpr uint8_t kQravIntra = 0xFD;
constexpr uint8_t kQravPredicted = 0xFC;
constexpr uint8_t kQravBidirectional = 0xFE;
constexpr uint8_t kQravKeyOther = 0xFB;
constexpr uint8_t kQravAudio = 0xF0;
constexpr uint8_t kQravData = 0xF1;
constexpr uint8_t kQravData55 = 0x55;

// Payload check algorithms of record 0x88 (byte 7).
constexpr uint8_t kQravCheckWordSum = 0;
constexpr uint8_t kQravCheckXor = 1;
constexpr uint8_t kQravCheckCrc = 2;

struct QravFrame {
    uint8_t kind = kQravIntra;
    uint8_t subKind = 0;            // 6: the payload starts with a picture header
    uint32_t sequence = 0;
    uint32_t packedTime = 0;        // see QravPackedTime
    uint16_t timeStamp = 0;
    Bytes records;                  // extension records, concatenated (at most 255 bytes)
    Bytes payload;
    // Damage for tests of the checks; the defaults write a valid frame.
    int64_t lengthField = -1;       // header length L instead of the true length
    uint8_t checksumDelta = 0;      // added to the header checksum byte
    bool breakTrailerTag = false;   // 'qrav' at L − 8 becomes 'qraX'
    int64_t trailerLength = -1;     // trailer length field instead of L
};

// One frame, header checksum computed over the header as written.
Bytes BuildQravFrame(const QravFrame& frame);
Bytes BuildQravStream(const std::vector<QravFrame>& frames);

uint32_t QravPackedTime(int year, int month, int day, int hour, int minute, int second);
// The packed date milliseconds after 2024-03-01 08:00:00 (whole seconds).
uint32_t QravPackedTimeAt(uint64_t milliseconds);
// Index into the recorder sample-rate table; 0 (8000 Hz) for a rate it lacks.
uint8_t QravSampleRateIndex(uint32_t sampleRate);

// A record of the given tag: the tag byte followed by the given bytes, padded
// with zeros to the tag's fixed length (4 or 8) when shorter.
Bytes QravRecord(uint8_t tag, std::initializer_list<uint8_t> rest);
// 0x80: picture structure, width / 8, height / 8.
Bytes QravSize80(uint8_t structure, uint32_t width, uint32_t height);
// 0x81: video encoding byte and frame rate.
Bytes QravVideoFormat(uint8_t encodingByte, uint8_t frameRate);
// 0x82: picture structure and 16-bit width and height.
Bytes QravSize82(uint8_t structure, uint32_t width, uint32_t height);
// 0x83: channels, audio encoding byte, sample-rate index.
Bytes QravAudioFormat(uint8_t channels, uint8_t encodingByte, uint8_t rateIndex);
// 0x88 with the value the algorithm gives over payload (use expected to write
// a wrong one).
Bytes QravPayloadCheck(uint8_t algorithm, const Bytes& payload);
Bytes QravPayloadCheckValue(uint8_t algorithm, uint32_t expected);

// The 12-byte picture header ("BMP ", "JPEG", "TEXT" …, CRC-32, length)
// followed by the picture bytes.
Bytes QravPicture(const char kind[4], const Bytes& picture);

// Frames of an MPEG-4 Part 2 elementary stream, split before each VOP start
// code; headers before the first VOP stay with it.
std::vector<Bytes> SplitMpeg4Frames(const Bytes& elementary);

struct QravMediaFormat {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t videoEncodingByte;
    uint32_t audioEncodingByte;
    uint32_t sampleRate;
    uint32_t channels;
};

// One QRAV frame per media frame: key frames (IDR for H.264, I-VOP for
// MPEG-4) as kind 0xFD with records 0x82 (size) and 0x81 (encoding, rate),
// other video as 0xFC without records, audio with record 0x83. Every frame
// has a 0x88 CRC-32 record, valid checksums, a 16-bit millisecond time stamp,
// a packed date counting from 2024-03-01 08:00:00 and the media frame's index
// as its sequence number.
Bytes QravFromMedia(const std::vector<MediaFrame>& frames, const QravMediaFormat& format);

// A whole stream of access units (key frames as above) and audio cut into
// frames of audioBytesPerFrame bytes (whole ADTS frames for AAC), interleaved
// by time (see InterleaveMedia). Either input may be empty.
Bytes MakeQravStream(const std::vector<Bytes>& accessUnits, uint32_t width, uint32_t height, uint32_t frameRate,
                     uint32_t videoEncodingByte, const Bytes& audio, uint32_t audioEncodingByte, uint32_t sampleRate,
                     uint32_t channels, uint32_t bitsPerSample, uint32_t audioBytesPerFrame);

}  // namespace vtest

#endif
