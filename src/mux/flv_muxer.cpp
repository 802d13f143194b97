/*
 * Turns H.264 access units and PCM blocks into FLV tags, each built whole in the shared work
 * buffer and then appended. The first key frame opens the output with head, metadata and AVC
 * sequence header; audio arriving earlier is dropped. Video time comes from the count of frames
 * written, and audio time is the last picture's time plus the audio bytes since then, so the order
 * of input calls sets the timing. In the file form, WriteTrailer ends the video and puts the final
 * head and metadata over the first ones.
 */
#include "flv_muxer.h"

#include <cstring>
#include <new>

#include "avc_config.h"
#include "avc_nal.h"
#include "byte_sink.h"
#include "media/frame_info.h"
#include "muxer_factory.h"

namespace {

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;
// Type 1, data size 3, timestamp 3, extended timestamp 1 and stream ID 3 bytes. The size written
// after each tag counts these 11 as well as the data.
constexpr uint32_t kTagHeaderSize = 11;
// The data size field of a tag has 24 bits; larger payloads are refused before anything is
// written.
constexpr uint32_t kMaxTagData = 0xFFFFFF;
// Frame type and codec byte, AVCPacketType and CompositionTime before the
// configuration record or the NAL units.
constexpr uint32_t kAvcPacketHeader = 5;
// The codec numbers FLV itself gives AVC video and little-endian linear PCM.
constexpr double kFlvVideoCodecAvc = 7;
constexpr double kFlvAudioCodecPcmLittleEndian = 3;

// Each metadata key with its two-byte length prefix, in the order written.
constexpr const char* kMetaKeys[] = {
    "duration",      "width",           "height",          "videodatarate", "framerate", "videocodecid",
    "audiodatarate", "audiosamplerate", "audiosamplesize", "stereo",        "audiocodecid", "filesize",
};

// Script data names carry a 16-bit length and no terminating zero, so the strlen count is also the
// number of bytes copied.
uint32_t PutKey(uint8_t* dst, const char* key)
{
    const uint32_t length = static_cast<uint32_t>(std::strlen(key));
    uint32_t pos = PutU16BE(dst, length);
    std::memcpy(dst + pos, key, length);
    return pos + length;
}

// A number is marker 0 and an 8-byte big-endian double: "width" takes 2 + 5 + 1 + 8 = 16 bytes
// whatever its value, which lets the metadata be rewritten in place.
uint32_t PutNumber(uint8_t* dst, const char* key, double value)
{
    uint32_t pos = PutKey(dst, key);
    pos += PutU8(dst + pos, 0x00);
    pos += PutDoubleBE(dst + pos, value);
    return pos;
}

uint32_t PutBoolean(uint8_t* dst, const char* key, bool value)
{
    uint32_t pos = PutKey(dst, key);
    pos += PutU8(dst + pos, 0x01);
    pos += PutU8(dst + pos, value ? 1 : 0);
    return pos;
}

// Anything but 8 bits counts as 16 and anything but two channels as mono, so the result is 1, 2 or
// 4 and never zero as a divisor.
uint32_t SampleFrameBytes(const MuxFrame& frame)
{
    const uint32_t bytesPerSample = frame.bitsPerSample == 8 ? 1 : 2;
    return bytesPerSample * (frame.channels == 2 ? 2 : 1);
}

}  // namespace

uint8_t FlvSoundRateCode(uint32_t sampleRate)
{
    switch (sampleRate) {
    case 11000:
    case 11025:
        return 1;
    case 22000:
    case 22050:
        return 2;
    case 44000:
    case 44100:
        return 3;
    default:
        return 0;
    }
}

// dataSize leaves out the header itself and the 4-byte tag size that the caller must add after the
// data.
uint32_t PutFlvTagHeader(uint8_t* dst, uint8_t tagType, uint32_t dataSize, uint32_t timeStamp)
{
    uint32_t pos = PutU8(dst, tagType);
    pos += PutU24BE(dst + pos, dataSize);
    pos += PutU24BE(dst + pos, timeStamp & 0xFFFFFF);
    // The extended byte carries bits 24-31, so times past 4.6 hours do not wrap.
    pos += PutU8(dst + pos, timeStamp >> 24);
    // The stream ID, which FLV requires to be 0.
    pos += PutU24BE(dst + pos, 0);
    return pos;
}

CFlvMuxer::CFlvMuxer(uint32_t type, const MuxParams* params) : CMuxerBase(type, params) {}

// Computed from the total count instead of adding up rounded steps, so the error stays below 1 ms:
// at 30 frames per second the times run 0, 33, 66, 100.
uint32_t CFlvMuxer::VideoTime(uint64_t frameCount) const
{
    return static_cast<uint32_t>(frameCount * 1000 / m_frameRate);
}

void CFlvMuxer::CaptureParameterSets(const uint8_t* data, uint32_t length)
{
    CAnnexBReader reader(data, length);
    NalUnitRef unit;
    while (reader.Next(&unit)) {
        const uint8_t type = NalType(unit);
        // Sets longer than the 255-byte arrays are skipped, which keeps the copies below within
        // bounds.
        if ((type != AVC_NAL_SPS && type != AVC_NAL_PPS) || unit.length > kMaxParameterSet)
            continue;
        if (type == AVC_NAL_SPS) {
            std::memcpy(m_avc.sps, unit.data, unit.length);
            m_avc.spsLength = static_cast<uint16_t>(unit.length);
        } else {
            std::memcpy(m_avc.pps, unit.data, unit.length);
            m_avc.ppsLength = static_cast<uint16_t>(unit.length);
        }
    }
    // Runs once, when both sets have been seen, possibly in different frames; the counts then stay
    // 1. Bytes 1 to 3 of an SPS, after the NAL header, are profile, compatibility flags and level.
    if (m_avc.numSps == 0 && m_avc.numPps == 0 && m_avc.spsLength > 0 && m_avc.ppsLength > 0) {
        m_avc.configurationVersion = 1;
        m_avc.profileIndication = m_avc.sps[1];
        m_avc.profileCompatibility = m_avc.sps[2];
        m_avc.levelIndication = m_avc.sps[3];
        m_avc.numSps = 1;
        m_avc.numPps = 1;
    }
}

uint32_t CFlvMuxer::WriteHead(uint8_t* dst) const
{
    uint32_t pos = PutU8(dst, 'F');
    pos += PutU8(dst + pos, 'L');
    pos += PutU8(dst + pos, 'V');
    pos += PutU8(dst + pos, 1);
    pos += PutU8(dst + pos, m_flags);
    // The header's own length, 9 bytes, followed by the zero size of the tag before the first one:
    // 13 bytes in all, as kHeadSize says.
    pos += PutU32BE(dst + pos, 9);
    pos += PutU32BE(dst + pos, 0);
    return pos;
}

// The bytes written must add up to kMetaDataSize, since the tag header states that size beforehand
// and WriteTrailer overwrites this tag. Adding or renaming a key changes the sum: 18 bytes up to
// the entry count, 247 for the twelve entries and 3 for the end marker give 268.
uint32_t CFlvMuxer::WriteMetaTag(uint8_t* dst) const
{
    uint32_t pos = PutFlvTagHeader(dst, kTagScript, kMetaDataSize, 0);
    pos += PutU8(dst + pos, 0x02);
    pos += PutKey(dst + pos, "onMetaData");
    pos += PutU8(dst + pos, 0x08);
    pos += PutU32BE(dst + pos, 12);
    // In the order of the first nine kMetaKeys; the two zeros are the video and audio data rates,
    // which are not measured.
    const double values[] = {m_meta.duration,     m_meta.width,     m_meta.height,
                             0.0,                 m_meta.framerate, m_meta.videocodecid,
                             0.0,                 m_meta.audiosamplerate, m_meta.audiosamplesize};
    for (uint32_t i = 0; i < 9; ++i)
        pos += PutNumber(dst + pos, kMetaKeys[i], values[i]);
    pos += PutBoolean(dst + pos, kMetaKeys[9], m_meta.stereo);
    pos += PutNumber(dst + pos, kMetaKeys[10], m_meta.audiocodecid);
    pos += PutNumber(dst + pos, kMetaKeys[11], m_meta.filesize);
    // An empty name and marker 9 close the array.
    pos += PutU24BE(dst + pos, 9);
    pos += PutU32BE(dst + pos, kTagHeaderSize + kMetaDataSize);
    return pos;
}

AvcConfigRecord CFlvMuxer::AvcRecord() const
{
    // Before the configuration is fixed the kept parameter sets are written
    // with zero counts.
    return AvcConfigRecord{m_avc.configurationVersion,
                           m_avc.profileIndication,
                           m_avc.profileCompatibility,
                           m_avc.levelIndication,
                           m_avc.numSps,
                           m_avc.sps,
                           m_avc.spsLength,
                           m_avc.numPps,
                           m_avc.pps,
                           m_avc.ppsLength};
}

// Has to agree with what WriteSequenceHeaderTag puts out, because InputVideo reserves the buffer
// by it; both take the size from the same record.
uint32_t CFlvMuxer::SequenceHeaderTagSize() const
{
    return kTagHeaderSize + kAvcPacketHeader + AvcConfigSize(AvcRecord()) + 4;
}

uint32_t CFlvMuxer::WriteSequenceHeaderTag(uint8_t* dst) const
{
    const AvcConfigRecord record = AvcRecord();
    const uint32_t configSize = AvcConfigSize(record);
    const uint32_t dataSize = kAvcPacketHeader + configSize;
    uint32_t pos = PutFlvTagHeader(dst, kTagVideo, dataSize, 0);
    // Key frame with codec 7 (AVC); the packet type 0 after it marks a configuration record
    // instead of pictures.
    pos += PutU8(dst + pos, 0x17);
    pos += PutU8(dst + pos, 0);
    pos += PutU24BE(dst + pos, 0);
    CByteSink config(dst + pos, configSize);
    PutAvcConfig(config, record);
    pos += configSize;
    pos += PutU32BE(dst + pos, kTagHeaderSize + dataSize);
    return pos;
}

void CFlvMuxer::InputVideo(const MuxFrame& frame)
{
    if (!IsH264Encoding(frame.codec))
        return;
    // Done before the key frame test, so parameter sets sent ahead of the first key frame are kept
    // for the sequence header.
    CaptureParameterSets(frame.data, frame.length);
    const bool key = frame.frameKind == VIDEO_INTRA;
    if (!m_hasVideo && !key)
        return;
    // Measured before writing because the tag header states the size first; WriteLengthPrefixed
    // below must produce exactly this many bytes.
    const size_t units = LengthPrefixedSize(frame.data, frame.length, nullptr);
    // A payload without a single NAL unit carries no picture.
    if (units == 0 || units + kAvcPacketHeader > kMaxTagData)
        return;
    const size_t headBytes = m_hasVideo ? 0 : kHeadSize + kMetaTagSize + SequenceHeaderTagSize();
    // No state but the parameter sets has changed yet, so after a failure here the next key frame
    // can still start the output.
    if (!ReserveWork(headBytes + kTagHeaderSize + kAvcPacketHeader + units + 4))
        return;
    uint8_t* dst = Work();
    uint32_t pos = 0;
    if (!m_hasVideo) {
        m_frameRate = frame.frameRate != 0 ? frame.frameRate : kDefaultFrameRate;
        m_meta.videocodecid = kFlvVideoCodecAvc;
        m_meta.framerate = m_frameRate;
        m_meta.width = frame.width;
        m_meta.height = frame.height;
        m_hasVideo = true;
        // Bit 0 announces video and bit 2 audio. A stream's head is never rewritten, so it
        // announces both at once; a file starts with video only and gets its final flags in
        // WriteTrailer.
        m_flags = IsStream() ? 5 : 1;
        pos += WriteHead(dst);
        pos += WriteMetaTag(dst + pos);
        pos += WriteSequenceHeaderTag(dst + pos);
    }
    // Taken before the count goes up, so the first picture is at 0.
    m_lastVideoTime = VideoTime(m_videoFrameCount);
    const uint32_t dataSize = static_cast<uint32_t>(kAvcPacketHeader + units);
    pos += PutFlvTagHeader(dst + pos, kTagVideo, dataSize, m_lastVideoTime);
    pos += PutU8(dst + pos, key ? 0x17 : 0x27);
    pos += PutU8(dst + pos, 1);
    pos += PutU24BE(dst + pos, 0);
    pos += static_cast<uint32_t>(WriteLengthPrefixed(frame.data, frame.length, nullptr, dst + pos));
    pos += PutU32BE(dst + pos, kTagHeaderSize + dataSize);
    const uint32_t written = Append(dst, pos);
    m_videoFrameCount += 1;
    // Audio is timed anew from each picture.
    m_audioBytesSinceVideo = 0;
    m_meta.duration = static_cast<double>(m_videoFrameCount) / m_frameRate;
    m_meta.filesize += written;
}

void CFlvMuxer::InputAudio(const MuxFrame& frame)
{
    if (frame.codec != ENC_PCM8 && frame.codec != ENC_PCM16)
        return;
    // The flags byte adds one to the data, so the length must stay below the limit. A zero rate
    // would make the divisor further down zero.
    if (!m_hasVideo || frame.sampleRate == 0 || frame.length >= kMaxTagData)
        return;
    if (!ReserveWork(uint64_t{kTagHeaderSize} + 1 + frame.length + 4))
        return;
    m_hasAudio = true;
    m_meta.audiocodecid = kFlvAudioCodecPcmLittleEndian;
    m_meta.audiosamplerate = frame.sampleRate;
    m_meta.audiosamplesize = frame.bitsPerSample;
    if (frame.channels == 1)
        m_meta.stereo = false;
    else if (frame.channels == 2)
        m_meta.stereo = true;
    // Format 3 in the high bits, then rate code, sample size and channel bits: 16-bit mono at
    // 11025 Hz gives 0x30 + 0x04 + 0x02 = 0x36.
    uint8_t flags = static_cast<uint8_t>(0x30 | (FlvSoundRateCode(frame.sampleRate) << 2));
    if (frame.bitsPerSample == 16)
        flags |= 0x02;
    if (frame.channels == 2)
        flags |= 0x01;
    // Timed by the real size of a sample frame, so that 8-bit or stereo audio
    // from other callers keeps its place; the writers' 16-bit mono is 2 bytes.
    const uint64_t bytesPerSecond = static_cast<uint64_t>(SampleFrameBytes(frame)) * frame.sampleRate;
    // The bytes counted are those before this block, so this is its start: at 8000 Hz, 16-bit
    // mono, 320 earlier bytes put it 320 * 1000 / 16000 = 20 ms after the picture.
    m_audioTime = m_lastVideoTime + static_cast<uint32_t>(m_audioBytesSinceVideo * 1000 / bytesPerSecond);

    uint8_t* dst = Work();
    const uint32_t dataSize = 1 + frame.length;
    uint32_t pos = PutFlvTagHeader(dst, kTagAudio, dataSize, m_audioTime);
    pos += PutU8(dst + pos, flags);
    std::memcpy(dst + pos, frame.data, frame.length);
    pos += frame.length;
    pos += PutU32BE(dst + pos, kTagHeaderSize + dataSize);
    const uint32_t written = Append(dst, pos);
    m_audioBytesSinceVideo += frame.length;
    m_meta.filesize += written;
}

int32_t CFlvMuxer::WriteTrailer(uint32_t, uint32_t)
{
    // Without a key frame there is no head to finish: the output stays empty.
    if (IsStream() || !m_hasVideo)
        return MUX_OK;
    if (!ReserveWork(kHeadSize + kMetaTagSize))
        return MUX_BAD_ARGUMENT;
    uint8_t* dst = Work();
    // An AVC end of sequence tag (packet type 2) without data. The count is now one past the last
    // picture, so 75 frames at 25 per second end at 3000 ms, while the last began at 2960.
    uint32_t pos = PutFlvTagHeader(dst, kTagVideo, kAvcPacketHeader, VideoTime(m_videoFrameCount));
    pos += PutU8(dst + pos, 0x17);
    pos += PutU8(dst + pos, 2);
    pos += PutU24BE(dst + pos, 0);
    pos += PutU32BE(dst + pos, kTagHeaderSize + kAvcPacketHeader);
    // Added before the metadata is written again, so that filesize includes this tag; the rewrite
    // replaces bytes already counted.
    m_meta.filesize += Append(dst, pos);

    m_flags = static_cast<uint8_t>((m_hasAudio ? 4 : 0) + 1);
    pos = WriteHead(dst);
    pos += WriteMetaTag(dst + pos);
    Output(dst, pos, 0);
    return MUX_OK;
}

// The end of the last picture or the start of the last audio tag, whichever is later; 0 before the
// first key frame.
uint64_t CFlvMuxer::DurationMs() const
{
    const uint64_t video = m_hasVideo ? VideoTime(m_videoFrameCount) : 0;
    return video > m_audioTime ? video : m_audioTime;
}

CMuxerBase* CreateFlvMuxer(uint32_t type, const MuxParams* params)
{
    // Gives null when the allocation fails, so the result needs a check before use.
    return new (std::nothrow) CFlvMuxer(type, params);
}
