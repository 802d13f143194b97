/*
 * Turns frames into ASF: a fixed 818-byte header, then 2076-byte packets carrying one piece of a
 * frame each. The first video key frame, or audio flagged as audio-only, fixes the stream
 * description and puts the header in front of its own packets; frames before that are dropped,
 * though audio still leaves its format behind. Video and audio keep separate clocks but share the
 * packet count, which numbers the packets for the one-second key frame index. In the file form
 * WriteTrailer appends that index and then writes the header again at offset 0 with the final
 * size, packet count and duration, so the header must have the same length both times.
 */
#include "mux/asf/asf_muxer.h"

#include <cstring>
#include <new>

#include "media/byte_reader.h"
#include "media/codec_tags.h"
#include "media/frame_info.h"
#include "mux/common/byte_writer.h"
#include "media/start_code.h"
#include "mux/common/muxer_factory.h"

namespace {

struct AsfGuid {
    uint32_t d1;
    uint16_t d2;
    uint16_t d3;
    uint8_t d4[8];
};

constexpr AsfGuid kHeaderGuid = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr AsfGuid kFilePropertiesGuid = {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr AsfGuid kHeaderExtensionGuid = {0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr AsfGuid kReserved1Guid = {0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr AsfGuid kLanguageListGuid = {0x7C4346A9, 0xEFE0, 0x4BFC, {0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85}};
constexpr AsfGuid kExtStreamPropsGuid = {0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}};
constexpr AsfGuid kPaddingGuid = {0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}};
constexpr AsfGuid kStreamPropsGuid = {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr AsfGuid kVideoMediaGuid = {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr AsfGuid kAudioMediaGuid = {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr AsfGuid kNoErrorCorrectionGuid = {0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr AsfGuid kAudioSpreadGuid = {0xBFC3CD50, 0x618F, 0x11CF, {0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20}};
constexpr AsfGuid kDataGuid = {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr AsfGuid kSimpleIndexGuid = {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
constexpr AsfGuid kFileId = {0xDF608C92, 0x71EA, 0x43FE, {0x81, 0x04, 0x22, 0x51, 0xD3, 0x94, 0xF3, 0x9D}};

// What remains of the 768-byte header object after its own 30 bytes and the 104 bytes of file
// properties. The header extension, video properties and audio properties share it, so a size
// change in one of those must be balanced here or in the padding.
constexpr uint32_t kHeaderExtensionBase = 634;
constexpr uint32_t kAudioPropertiesSize = 116;
constexpr uint32_t kExtStreamPropsSize = 88;
constexpr uint32_t kLanguageListSize = 39;
// Object head 24, file identifier 16, entry interval 8, and two 32-bit fields; 6 bytes per entry
// follow.
constexpr uint32_t kIndexHeaderSize = 56;
// Seconds from 1601, where ASF dates start, to 1970.
constexpr uint64_t kUnixTo1601 = 11644473600ull;

// Stores d2 in the low half and d3 in the high half of one 32-bit value, and passes the eight d4
// bytes as two little-endian words.
uint32_t PutAsfGuid(uint8_t* dst, const AsfGuid& g)
{
    return PutGuid(dst, g.d1, g.d2 | (static_cast<uint32_t>(g.d3) << 16), Le32(g.d4), Le32(g.d4 + 4));
}

// The size passed in counts these 24 bytes of identifier and length as well as the body.
uint32_t PutObjectHead(uint8_t* dst, const AsfGuid& g, uint64_t size)
{
    uint32_t pos = PutAsfGuid(dst, g);
    return pos + PutU64LE(dst + pos, size);
}

// MPEG-4 Part 2 start code values: the configuration begins with a video
// object, the picture with its VOP.
constexpr uint8_t kVideoObjectCode = 0x00;
constexpr uint8_t kVopCode = 0xB6;

// Rounds up, so 2048 bytes need one packet, 2049 need two and an empty frame none. The sum is
// 64-bit because a length near the 32-bit limit would wrap. The result must match the number of
// passes Packetise makes, since buffer space and packet numbers are based on it.
uint32_t PacketsFor(uint32_t length)
{
    return static_cast<uint32_t>((uint64_t{length} + CAsfMuxer::kPayloadMax - 1) / CAsfMuxer::kPayloadMax);
}

}  // namespace

CAsfMuxer::CAsfMuxer(uint32_t type, const MuxParams* params) : CMuxerBase(type, params) {}

// WriteTrailer builds the index object from these entries, so it has to run before they are
// released.
int32_t CAsfMuxer::Close()
{
    m_index.clear();
    m_index.shrink_to_fit();
    return MUX_OK;
}

// Sets the video clock's rate, preferring the exact fraction, then the whole rate, then the
// default. For MPEG-4 it also moves the configuration in front of the picture out of the frame and
// into m_codecPrivate, advancing data and length past it. With the video object at 0 and the VOP
// at 40, 40 bytes are stored and the frame starts at 40.
void CAsfMuxer::TakeKeyFrame(const MuxFrame& frame, const uint8_t** data, uint32_t* length)
{
    if (frame.frameRateNum != 0 && frame.frameRateDen != 0)
        m_videoClock.SetRate(frame.frameRateNum, frame.frameRateDen);
    else
        m_videoClock.SetRate(frame.frameRate != 0 ? frame.frameRate : kDefaultFrameRate);
    if (frame.codec != ENC_MPEG4)
        return;
    // The search returns the length when it finds nothing; the frame is then left whole and no
    // configuration is kept.
    const uint32_t objectStart = static_cast<uint32_t>(FindStartCodeOf(*data, *length, 0, kVideoObjectCode));
    if (objectStart == *length) {
        m_codecPrivateLength = 0;
        return;
    }
    const uint32_t pictureStart = static_cast<uint32_t>(FindStartCodeOf(*data, *length, objectStart, kVopCode));
    const uint32_t configLength = pictureStart - objectStart;
    // With no picture found, configLength runs to the end of the frame and is no configuration, so
    // this case is handled together with the oversized one.
    if (pictureStart == *length || configLength > kCodecPrivateMax) {
        // A configuration that does not fit the fixed header stays in the frame.
        m_codecPrivateLength = 0;
        *data += objectStart;
        *length -= objectStart;
        return;
    }
    std::memcpy(m_codecPrivate, *data + objectStart, configLength);
    m_codecPrivateLength = configLength;
    *data += pictureStart;
    *length -= pictureStart;
}

// Takes a snapshot of the current format for the header. The trailer's rewrite reads the same
// snapshot, so a later key frame or audio frame with other parameters cannot change the header's
// length or contents. It has to run before WriteHeaderBytes, because AudioOnly() depends on the
// two flags set here.
void CAsfMuxer::DescribeStreams(const MuxFrame* frame, uint32_t wallClock)
{
    m_desc.video = frame != nullptr;
    if (frame) {
        m_desc.videoCodec = frame->codec;
        m_desc.width = frame->width;
        m_desc.height = frame->height;
        m_desc.frameRate = m_videoClock.RateNum();
        m_desc.frameRatePer = m_videoClock.RateDen();
        m_desc.codecPrivateLength = m_codecPrivateLength;
        std::memcpy(m_desc.codecPrivate, m_codecPrivate, sizeof m_codecPrivate);
    }
    m_desc.formatTag = m_formatTag;
    m_desc.sampleRate = m_sampleRate;
    m_desc.bitsPerSample = m_bitsPerSample;
    m_desc.channels = m_channels;
    m_recordingDated = wallClock != 0;
    const uint64_t seconds = m_recordingDated ? wallClock : static_cast<uint64_t>(CurrentTime64());
    // ASF dates count 100 ns units, hence the factor of ten million.
    m_creationDate = (seconds + kUnixTo1601) * 10000000ull;
    m_headerWritten = true;
}

// Entry i stands for second i. A time of 2500 ms fills the index to three entries, for seconds 0,
// 1 and 2; a time of exactly 1000 ms gives one. The stream form keeps no index.
void CAsfMuxer::IndexUpTo(uint64_t time)
{
    // A jump over lost time fills every second it spans.
    while (!IsStream() && m_index.size() * 10000000ull < time * 10000ull)
        m_index.push_back({m_lastKeyPacket, m_lastKeyPacketCount});
}

// Places the frame on the video clock, strips the configuration from a key frame, and sends the
// header, if still due, and the packets out in one append. The clock moves on by one frame only
// after the frame's own times have been read.
void CAsfMuxer::InputVideo(const MuxFrame& frame)
{
    const bool key = IsKeySubType(frame.frameKind);
    const uint8_t* data = frame.data;
    uint32_t length = frame.length;
    // Lost time counts once the timeline has begun; a frame placed by its
    // own stamps already holds it.
    if (frame.flags & MUX_FRAME_TIMED) {
        if (!AudioOnly())
            m_videoClock.PlaceAt(frame.decodeTime);
    } else if (m_headerWritten && !AudioOnly()) {
        m_videoClock.AddGap(frame.gapBefore);
    }
    if (key && !AudioOnly())
        TakeKeyFrame(frame, &data, &length);
    // Counted after TakeKeyFrame, which may have shortened the frame.
    const uint32_t packets = PacketsFor(length);
    const size_t headerBytes = m_headerWritten ? 0 : kHeaderSize;
    // Until the header exists only a key frame is accepted, because the header takes its picture
    // size and codec configuration from it. Rejected frames end in an append of zero bytes.
    if (AudioOnly() || (!m_headerWritten && !key) ||
        !ReserveWork(uint64_t{headerBytes} + uint64_t{packets} * kPacketSize)) {
        Append(Work(), 0);
        return;
    }
    if (key) {
        // m_packetCount has not yet grown by this frame, so it is the number of the frame's first
        // packet, counted from 0.
        m_lastKeyPacket = static_cast<uint32_t>(m_packetCount);
        m_lastKeyPacketCount = static_cast<uint16_t>(packets);
    }
    uint8_t* dst = Work();
    uint32_t pos = 0;
    if (!m_headerWritten) {
        DescribeStreams(&frame, frame.wallClock);
        m_presentationDelay = frame.compositionOffset;
        pos += WriteHeaderBytes(dst);
    }
    // Packets are sent at decoding time, while the presentation time adds the frame's composition
    // offset; the two differ when pictures are reordered.
    const uint32_t sendTime = static_cast<uint32_t>(m_videoClock.NowMs());
    const uint32_t presentationTime = static_cast<uint32_t>(m_videoClock.NowMs(frame.compositionOffset));
    // The low bits give the video stream's number, 1, and the top bit marks a key frame.
    pos += Packetise(dst + pos, data, length, key ? 0x81 : 0x01, m_frameCounter, sendTime, presentationTime);
    m_lastVideoTime = sendTime;
    m_videoClock.Advance(1);
    m_videoTime = static_cast<uint32_t>(m_videoClock.NowMs());
    m_frameCounter += 1;
    IndexUpTo(m_videoTime);
    m_packetCount += packets;
    Append(dst, pos);
}

// Returns the frame's start time and then moves the audio clock past its samples. Codec 16 in mono
// at 16000 Hz with 640 bytes is 320 samples, so m_audioEnd comes 20 ms after the returned time.
// Audio without a known sample size leaves m_audioEnd alone.
uint32_t CAsfMuxer::AudioTime(const MuxFrame& frame)
{
    // The first frame's gap is where the audio starts; with reordered
    // pictures that is after the first picture's presentation delay.
    uint64_t gap = frame.gapBefore;
    if (!m_audioStarted && !AudioOnly() && m_presentationDelay > 0)
        gap += static_cast<uint32_t>(m_presentationDelay);
    m_audioStarted = true;
    m_audioClock.AddGap(gap);
    // PCM is timed by its own sample count; other audio by the latest picture.
    const uint32_t sampleBytes = frame.codec == 16 || frame.codec == 7
                                     ? (frame.codec == 16 ? 2 : 1) * (frame.channels == 2 ? 2 : 1)
                                     : 0;
    if (sampleBytes == 0 || frame.sampleRate == 0)
        return m_lastVideoTime;
    m_audioClock.SetRate(frame.sampleRate);
    const uint32_t time = static_cast<uint32_t>(m_audioClock.NowMs());
    m_audioClock.Advance(frame.length / sampleBytes);
    m_audioEnd = static_cast<uint32_t>(m_audioClock.NowMs());
    return time;
}

// A codec without a wave format tag is skipped before any state changes.
void CAsfMuxer::InputAudio(const MuxFrame& frame)
{
    const uint16_t tag = WaveFormatTag(frame.codec);
    if (tag == 0)
        return;
    // Stored even if the frame is then dropped for want of a header: the first video key frame
    // describes the audio stream from these members. If no audio came before it, their initial
    // values are declared.
    m_formatTag = tag;
    m_audioCodec = frame.codec;
    m_channels = frame.channels;
    m_bitsPerSample = frame.bitsPerSample;
    m_sampleRate = frame.sampleRate;
    const bool startsAudioOnly = !m_headerWritten && (frame.flags & MUX_FRAME_AUDIO_ONLY) != 0;
    const uint32_t packets = PacketsFor(frame.length);
    const size_t headerBytes = startsAudioOnly ? kHeaderSize : 0;
    if ((!m_headerWritten && !startsAudioOnly) ||
        !ReserveWork(uint64_t{headerBytes} + uint64_t{packets} * kPacketSize)) {
        Append(Work(), 0);
        return;
    }
    uint8_t* dst = Work();
    uint32_t pos = 0;
    if (startsAudioOnly) {
        DescribeStreams(nullptr, frame.wallClock);
        pos += WriteHeaderBytes(dst);
    }
    const uint32_t time = AudioTime(frame);
    if (AudioOnly()) {
        // Without video every audio frame is a place to start playing.
        m_lastKeyPacket = static_cast<uint32_t>(m_packetCount);
        m_lastKeyPacketCount = static_cast<uint16_t>(packets);
        IndexUpTo(m_audioEnd);
    }
    pos += Packetise(dst + pos, frame.data, frame.length, 0x82, m_audioCounter, time, time);
    m_audioCounter += 1;
    m_packetCount += packets;
    Append(dst, pos);
}

// Each pass writes 28 bytes of packet header and 2048 of payload and padding. A 5000-byte frame
// gives pieces of 2048, 2048 and 904 at offsets 0, 2048 and 4096, the last padded with 1144 zeros.
// The caller must have reserved PacketsFor(length) packets at dst.
uint32_t CAsfMuxer::Packetise(uint8_t* dst, const uint8_t* data, uint32_t length, uint8_t streamByte,
                              uint32_t objectNumber, uint32_t sendTime, uint32_t presentationTime) const
{
    uint32_t pos = 0;
    for (uint32_t offset = 0; offset < length; offset += kPayloadMax) {
        const uint32_t piece = length - offset < kPayloadMax ? length - offset : kPayloadMax;
        // The flag bytes in this header tell an ASF reader how wide the later fields are, so a
        // field's width cannot change without them.
        pos += PutU8(dst + pos, 0x82);
        pos += PutU16LE(dst + pos, 0);
        pos += PutU8(dst + pos, 0x90);
        pos += PutU8(dst + pos, 0x5D);
        pos += PutU16LE(dst + pos, kPayloadMax - piece);
        pos += PutU32LE(dst + pos, sendTime);
        pos += PutU16LE(dst + pos, 0);
        pos += PutU8(dst + pos, streamByte);
        // The object number is one byte here and wraps from 255 to 0.
        pos += PutU8(dst + pos, objectNumber & 0xFF);
        pos += PutU32LE(dst + pos, offset);
        pos += PutU8(dst + pos, 8);
        // The whole frame's length, repeated in each packet, lets a reader tell from the offsets
        // when the frame is complete.
        pos += PutU32LE(dst + pos, length);
        pos += PutU32LE(dst + pos, presentationTime);
        std::memcpy(dst + pos, data + offset, piece);
        pos += piece;
        std::memset(dst + pos, 0, kPayloadMax - piece);
        pos += kPayloadMax - piece;
    }
    return pos;
}

// Writes exactly kHeaderSize bytes for either set of streams, which is what allows the trailer to
// overwrite the header in place. Before the trailer runs m_fileSize is 0, and the file form's
// counts and durations go out as zeros.
uint32_t CAsfMuxer::WriteHeaderBytes(uint8_t* dst) const
{
    uint32_t pos = PutObjectHead(dst, kHeaderGuid, kHeaderObjectSize);
    // The number of objects inside the header: file properties, extension, audio properties and,
    // if present, video properties.
    pos += PutU32LE(dst + pos, AudioOnly() ? 3 : 4);
    pos += PutU8(dst + pos, 1);
    pos += PutU8(dst + pos, 2);
    pos += WriteFileProperties(dst + pos);
    pos += WriteHeaderExtension(dst + pos);
    if (!AudioOnly())
        pos += WriteVideoProperties(dst + pos);
    pos += WriteAudioProperties(dst + pos);
    pos += WriteDataHeader(dst + pos);
    return pos;
}

uint32_t CAsfMuxer::WriteFileProperties(uint8_t* dst) const
{
    const bool stream = IsStream();
    // Milliseconds to 100 ns units: 2500 ms becomes 25000000.
    const uint64_t duration = static_cast<uint64_t>(m_videoTime > m_audioEnd ? m_videoTime : m_audioEnd) * 10000ull;
    uint32_t pos = PutObjectHead(dst, kFilePropertiesGuid, 104);
    pos += PutAsfGuid(dst + pos, kFileId);
    pos += PutU64LE(dst + pos, stream ? 1 : m_fileSize);
    // The stream form's header goes out with the first frame, whose date is
    // known by then; a broadcast has no creation time of its own to give.
    pos += PutU64LE(dst + pos, stream && !m_recordingDated ? 1 : m_creationDate);
    pos += PutU64LE(dst + pos, stream ? 1 : (m_fileSize ? m_packetCount : 0));
    pos += PutU64LE(dst + pos, stream ? 1 : (m_fileSize ? duration : 0));
    pos += PutU64LE(dst + pos, stream ? 1 : (m_fileSize ? duration : 0));
    pos += PutU64LE(dst + pos, 0);
    pos += PutU32LE(dst + pos, stream ? 3 : 2);
    // Smallest and largest packet size are equal, as ASF expects of fixed-size packets; Packetise
    // pads to keep this true.
    pos += PutU32LE(dst + pos, kPacketSize);
    pos += PutU32LE(dst + pos, kPacketSize);
    pos += PutU32LE(dst + pos, 1511712);
    return pos;
}

uint32_t CAsfMuxer::WriteHeaderExtension(uint8_t* dst) const
{
    // The extension shrinks by what the video properties take. With a 40-byte configuration those
    // are 169 bytes, leaving 634 - 169 - 116 = 349 here; without video it is 518.
    const uint32_t size = kHeaderExtensionBase - VideoPropertiesSize() - kAudioPropertiesSize;
    uint32_t pos = PutObjectHead(dst, kHeaderExtensionGuid, size);
    pos += PutAsfGuid(dst + pos, kReserved1Guid);
    pos += PutU16LE(dst + pos, 6);
    // The 46 bytes are this object's own fields up to and including this length.
    pos += PutU32LE(dst + pos, size - 46);

    pos += PutObjectHead(dst + pos, kLanguageListGuid, kLanguageListSize);
    pos += PutU16LE(dst + pos, 1);
    // Length in bytes of the name below: six UTF-16 units, counting the terminator.
    pos += PutU8(dst + pos, 12);
    for (const char c : {'z', 'h', '-', 'c', 'n', '\0'})
        pos += PutU16LE(dst + pos, static_cast<uint8_t>(c));

    // The video stream's extended properties; a recording without video has none.
    const uint32_t extended = AudioOnly() ? 0 : kExtStreamPropsSize;
    if (!AudioOnly()) {
        pos += PutObjectHead(dst + pos, kExtStreamPropsGuid, kExtStreamPropsSize);
        pos += PutU64LE(dst + pos, 0);
        pos += PutU64LE(dst + pos, 0);
        for (int i = 0; i < 7; ++i)
            pos += PutU32LE(dst + pos, 0);
        pos += PutU32LE(dst + pos, 2);
        pos += PutU16LE(dst + pos, 1);
        pos += PutU16LE(dst + pos, 0);
        // Average time per frame in 100 ns units.
        pos += PutU64LE(dst + pos, 10000000ull * m_desc.frameRatePer / m_desc.frameRate);
        pos += PutU16LE(dst + pos, 0);
        pos += PutU16LE(dst + pos, 0);
    }

    // Padding takes up the rest, 176 bytes for the 40-byte configuration. Even the largest
    // configuration, 64 bytes, leaves 152, well above the 24 the object head needs.
    const uint32_t padding = size - 46 - kLanguageListSize - extended;
    pos += PutObjectHead(dst + pos, kPaddingGuid, padding);
    std::memset(dst + pos, 0, padding - 24);
    return pos + padding - 24;
}

// The codec configuration follows a 40-byte bitmap header, so its length n enters three length
// fields as well as the object size. The 51 is 11 bytes of picture size, flag and format length
// plus those 40.
uint32_t CAsfMuxer::WriteVideoProperties(uint8_t* dst) const
{
    const uint32_t n = m_desc.codecPrivateLength;
    uint32_t pos = PutObjectHead(dst, kStreamPropsGuid, VideoPropertiesSize());
    pos += PutAsfGuid(dst + pos, kVideoMediaGuid);
    pos += PutAsfGuid(dst + pos, kNoErrorCorrectionGuid);
    pos += PutU64LE(dst + pos, 0);
    pos += PutU32LE(dst + pos, 51 + n);
    pos += PutU32LE(dst + pos, 0);
    pos += PutU16LE(dst + pos, 1);
    pos += PutU32LE(dst + pos, 0);
    pos += PutU32LE(dst + pos, m_desc.width);
    pos += PutU32LE(dst + pos, m_desc.height);
    pos += PutU8(dst + pos, 2);
    pos += PutU16LE(dst + pos, 40 + n);
    pos += PutU32LE(dst + pos, 40 + n);
    pos += PutU32LE(dst + pos, m_desc.width);
    pos += PutU32LE(dst + pos, m_desc.height);
    pos += PutU16LE(dst + pos, 1);
    pos += PutU16LE(dst + pos, 24);
    std::memcpy(dst + pos, VideoFourcc(m_desc.videoCodec), 4);
    pos += 4;
    for (int i = 0; i < 5; ++i)
        pos += PutU32LE(dst + pos, 0);
    std::memcpy(dst + pos, m_desc.codecPrivate, n);
    return pos + n;
}

// Written whether or not audio has arrived. The 30 covers the wave format, 18 bytes plus 12 extra
// zero bytes, and the 8 covers the error correction fields at the end; both must follow any change
// to those fields.
uint32_t CAsfMuxer::WriteAudioProperties(uint8_t* dst) const
{
    uint32_t pos = PutObjectHead(dst, kStreamPropsGuid, kAudioPropertiesSize);
    pos += PutAsfGuid(dst + pos, kAudioMediaGuid);
    pos += PutAsfGuid(dst + pos, kAudioSpreadGuid);
    pos += PutU64LE(dst + pos, 0);
    pos += PutU32LE(dst + pos, 30);
    pos += PutU32LE(dst + pos, 8);
    pos += PutU16LE(dst + pos, 2);
    pos += PutU32LE(dst + pos, 0);
    pos += PutU16LE(dst + pos, m_desc.formatTag);
    pos += PutU16LE(dst + pos, m_desc.channels);
    pos += PutU32LE(dst + pos, m_desc.sampleRate);
    pos += PutU32LE(dst + pos, static_cast<uint32_t>(static_cast<uint64_t>(m_desc.sampleRate) * m_desc.bitsPerSample / 8));
    pos += PutU16LE(dst + pos, 2);
    pos += PutU16LE(dst + pos, m_desc.bitsPerSample);
    pos += PutU16LE(dst + pos, 12);
    std::memset(dst + pos, 0, 12);
    pos += 12;
    pos += PutU8(dst + pos, 1);
    pos += PutU16LE(dst + pos, kPayloadMax);
    pos += PutU16LE(dst + pos, kPayloadMax);
    pos += PutU16LE(dst + pos, 1);
    pos += PutU8(dst + pos, 0);
    return pos;
}

// Before the trailer it declares no packets and a size of 50; afterwards three packets give 50 + 3
// * 2076 = 6278. The index lies outside this object and is not counted.
uint32_t CAsfMuxer::WriteDataHeader(uint8_t* dst) const
{
    const uint64_t packets = m_fileSize ? m_packetCount : 0;
    uint32_t pos = PutObjectHead(dst, kDataGuid, kDataHeaderSize + packets * kPacketSize);
    pos += PutAsfGuid(dst + pos, kFileId);
    pos += PutU64LE(dst + pos, packets);
    pos += PutU16LE(dst + pos, 0x0101);
    return pos;
}

// Appends the index and then replaces the header at the start of the output. The stream form needs
// neither.
int32_t CAsfMuxer::WriteTrailer(uint32_t, uint32_t)
{
    // Without a header there is no ASF file to finish: the output stays empty.
    if (IsStream() || !m_headerWritten)
        return MUX_OK;
    const size_t indexSize = kIndexHeaderSize + 6 * m_index.size();
    // One buffer serves both the index and the header, so it must hold the larger: 100 entries
    // take 656 bytes, less than the header's 818, while 200 take 1256.
    if (!ReserveWork(indexSize > kHeaderSize ? indexSize : kHeaderSize))
        return MUX_BAD_ARGUMENT;
    uint8_t* dst = Work();
    uint32_t pos = PutObjectHead(dst, kSimpleIndexGuid, indexSize);
    pos += PutAsfGuid(dst + pos, kFileId);
    // The interval between entries, one second in 100 ns units; it must agree with the step in
    // IndexUpTo.
    pos += PutU64LE(dst + pos, 10000000ull);
    pos += PutU32LE(dst + pos, 41960);
    pos += PutU32LE(dst + pos, static_cast<uint32_t>(m_index.size()));
    for (const IndexEntry& entry : m_index) {
        pos += PutU32LE(dst + pos, entry.packetNumber);
        pos += PutU16LE(dst + pos, entry.packetCount);
    }
    Append(dst, pos);
    // Taken after the index is appended, so the size includes it. A nonzero value also makes
    // WriteHeaderBytes put in the real counts and durations, so it must be set before that call.
    m_fileSize = m_position;
    Output(dst, WriteHeaderBytes(dst), 0);
    return MUX_OK;
}

// Yields null when memory runs out, instead of throwing.
CMuxerBase* CreateAsfMuxer(uint32_t type, const MuxParams* params)
{
    return new (std::nothrow) CAsfMuxer(type, params);
}
