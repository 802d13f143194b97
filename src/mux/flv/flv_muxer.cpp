/*
 * Turns H.264 video and PCM, AAC or MP3 audio into FLV tags. The first key frame, or audio flagged
 * as the only medium, can open the output: the file head and metadata are then built in front of
 * its own tag, with the AVC sequence header for video. Handlers reserve the work buffer, set the
 * medium's clock, stamp the tag from it, advance it and append the result. Totals gather in m_meta
 * on the way, and WriteTrailer writes the head and metadata again over the start of a file; the
 * stream form leaves them as first written.
 */
#include "mux/flv/flv_muxer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "mux/common/avc_config.h"
#include "mux/common/avc_nal.h"
#include "mux/common/byte_sink.h"
#include "media/audio_header.h"
#include "media/frame_info.h"
#include "mux/common/muxer_factory.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kTagAudio = 8;
constexpr uint8_t kTagVideo = 9;
constexpr uint8_t kTagScript = 18;
constexpr uint32_t kTagHeaderSize = 11;
// A tag header stores its data size in 24 bits.
constexpr uint32_t kMaxTagData = 0xFFFFFF;
// Frame type and codec byte, AVCPacketType and CompositionTime before the
// configuration record or the NAL units.
constexpr uint32_t kAvcPacketHeader = 5;
// The codec numbers FLV itself gives AVC video and little-endian linear PCM.
constexpr double kFlvVideoCodecAvc = 7;
constexpr double kFlvAudioCodecPcmLittleEndian = 3;
constexpr double kFlvAudioCodecMp3 = 2;
constexpr double kFlvAudioCodecAac = 10;
constexpr uint32_t kAacFrameSamples = 1024;
// Tag header, flags, AACPacketType, a two-byte AudioSpecificConfig and the
// previous-tag size.
constexpr uint32_t kAacSequenceTagSize = 11 + 2 + 2 + 4;

// The two-byte AudioSpecificConfig of an ADTS stream: object type, frequency
// index and channel configuration.
uint16_t AacAudioSpecificConfig(const AdtsHeader& adts)
{
    // Object type 2, frequency index 4 and 2 channels give 0x1000 + 0x0200 + 0x0010 = 0x1210.
    return static_cast<uint16_t>(((adts.audioObjectType & 0x1F) << 11) | ((adts.frequencyIndex & 0x0F) << 7) |
                                 ((adts.channels & 0x0F) << 3));
}

// An AAC tag: packetType 0 carries config, 1 the raw frame. FLV's flags byte
// for AAC always says 44 kHz, 16-bit stereo; the decoder reads the config.
uint32_t PutAacTag(uint8_t* dst, uint8_t packetType, const uint8_t* raw, uint32_t rawLength, uint16_t config,
                   uint32_t timeStamp)
{
    // Counts the flags byte and the packet type, then the config or the raw frame; a sequence
    // header is therefore 4 bytes of data.
    const uint32_t dataSize = 2 + (packetType == 0 ? 2 : rawLength);
    uint32_t pos = PutFlvTagHeader(dst, 8, dataSize, timeStamp);
    pos += PutU8(dst + pos, 0xAF);
    pos += PutU8(dst + pos, packetType);
    if (packetType == 0) {
        pos += PutU16BE(dst + pos, config);
    } else {
        std::memcpy(dst + pos, raw, rawLength);
        pos += rawLength;
    }
    // The size after a tag covers its header and data but not itself: a raw frame of 200 bytes has
    // 202 bytes of data and ends with 213.
    pos += PutU32BE(dst + pos, 11 + dataSize);
    return pos;
}

// An MP3 tag holding one frame.
uint32_t PutMp3Tag(uint8_t* dst, const uint8_t* data, const MpegAudioHeader& mpeg, uint32_t timeStamp)
{
    const uint32_t dataSize = 1 + mpeg.frameLength;
    // Sound format 2 in the high four bits, the rate code in the next two, then the 16-bit and
    // stereo flags. Stereo at 44100 Hz gives 0x20 + 0x0C + 0x02 + 0x01 = 0x2F.
    uint8_t flags = static_cast<uint8_t>(0x20 | (FlvSoundRateCode(mpeg.sampleRate) << 2));
    flags |= 0x02;
    if (mpeg.channels == 2)
        flags |= 0x01;
    uint32_t pos = PutFlvTagHeader(dst, 8, dataSize, timeStamp);
    pos += PutU8(dst + pos, flags);
    std::memcpy(dst + pos, data, mpeg.frameLength);
    pos += mpeg.frameLength;
    pos += PutU32BE(dst + pos, 11 + dataSize);
    return pos;
}

// Each metadata key with its two-byte length prefix, in the order written.
constexpr const char* kMetaKeys[] = {
    "duration",      "width",           "height",          "videodatarate", "framerate", "videocodecid",
    "audiodatarate", "audiosamplerate", "audiosamplesize", "stereo",        "audiocodecid", "filesize",
};

uint32_t PutKey(uint8_t* dst, const char* key)
{
    // The stored length leaves out the terminating zero, which is not written either.
    const uint32_t length = static_cast<uint32_t>(std::strlen(key));
    uint32_t pos = PutU16BE(dst, length);
    std::memcpy(dst + pos, key, length);
    return pos + length;
}

uint32_t PutNumber(uint8_t* dst, const char* key, double value)
{
    uint32_t pos = PutKey(dst, key);
    // AMF type 0 is a number, an eight-byte big-endian double. The entry for "width" takes 2 + 5 +
    // 1 + 8 = 16 bytes whatever its value, so it can be rewritten in place.
    pos += PutU8(dst + pos, 0x00);
    pos += PutDoubleBE(dst + pos, value);
    return pos;
}

uint32_t PutBoolean(uint8_t* dst, const char* key, bool value)
{
    uint32_t pos = PutKey(dst, key);
    // AMF type 1 is a boolean, with one byte of value.
    pos += PutU8(dst + pos, 0x01);
    pos += PutU8(dst + pos, value ? 1 : 0);
    return pos;
}

uint32_t PutString(uint8_t* dst, const char* key, const char* value)
{
    const uint32_t length = static_cast<uint32_t>(std::strlen(value));
    uint32_t pos = PutKey(dst, key);
    // AMF type 2 is a string, with a two-byte length before its characters.
    pos += PutU8(dst + pos, 0x02);
    pos += PutU16BE(dst + pos, length);
    std::memcpy(dst + pos, value, length);
    return pos + length;
}

uint32_t SampleFrameBytes(const MuxFrame& frame)
{
    // A depth other than 8 counts as two bytes and a channel count other than 2 as mono. The
    // result is thus 1, 2 or 4 and can be divided by without a check.
    const uint32_t bytesPerSample = frame.bitsPerSample == 8 ? 1 : 2;
    return bytesPerSample * (frame.channels == 2 ? 2 : 1);
}

}  // namespace

// Gives the two-bit rate field of the audio flags byte. The rounded and the exact form of a rate
// share one code, and a rate not listed gets 0; the metadata carries the number itself.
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

bool FlvCarriesMp3Rate(uint32_t sampleRate)
{
    // SoundFormat 14 (MP3 at 8000 Hz) is reserved for internal use and
    // common readers refuse it: 8000 Hz MP3 goes in decoded, like other audio.
    return sampleRate == 11025 || sampleRate == 22050 || sampleRate == 44100;
}

// Writes 1 + 3 + 3 + 1 + 3 = 11 bytes and returns that count. dataSize leaves out both this header
// and the size field that follows the tag, and it must fit 24 bits.
uint32_t PutFlvTagHeader(uint8_t* dst, uint8_t tagType, uint32_t dataSize, uint32_t timeStamp)
{
    uint32_t pos = PutU8(dst, tagType);
    pos += PutU24BE(dst + pos, dataSize);
    // The low 24 bits go first and the high byte after them, so 0x01234567 is stored as 23 45 67
    // 01.
    pos += PutU24BE(dst + pos, timeStamp & 0xFFFFFF);
    // The extended byte carries bits 24-31, so times past 4.6 hours do not wrap.
    pos += PutU8(dst + pos, timeStamp >> 24);
    pos += PutU24BE(dst + pos, 0);
    return pos;
}

CFlvMuxer::CFlvMuxer(uint32_t type, const MuxParams* params) : CMuxerBase(type, params) {}

// Copies the parameter sets, because the units point into a payload that belongs to the caller.
// Where a payload has several sets of one type the last one stays, and a set longer than
// kMaxParameterSet is passed over.
void CFlvMuxer::CaptureParameterSets(const CNalUnitList& units)
{
    for (const NalUnitRef& unit : units.Units()) {
        const uint8_t type = NalType(unit);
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
    // Holds once at most, when both kinds of set have arrived, since the body sets the counts
    // tested here.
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
    // The FLV header is 9 bytes long. The zero after it stands for the size of the tag before the
    // first one, so this function writes 13 bytes.
    pos += PutU32BE(dst + pos, 9);
    pos += PutU32BE(dst + pos, 0);
    return pos;
}

uint32_t CFlvMuxer::MetaDataSize() const
{
    // The date is settled in WriteStart before the first metadata tag is sized, so the tag
    // WriteTrailer writes has the length of the one it replaces.
    return kMetaDataSize + (m_meta.creationdate[0] != '\0' ? kDateEntrySize : 0);
}

uint32_t CFlvMuxer::WriteMetaTag(uint8_t* dst) const
{
    const bool dated = m_meta.creationdate[0] != '\0';
    uint32_t pos = PutFlvTagHeader(dst, kTagScript, MetaDataSize(), 0);
    pos += PutU8(dst + pos, 0x02);
    // PutKey serves for this string value too, as an AMF string has the same two-byte length after
    // its type byte.
    pos += PutKey(dst + pos, "onMetaData");
    pos += PutU8(dst + pos, 0x08);
    // The entry count of the AMF array: nine numbers, stereo, audiocodecid and filesize make 12,
    // and the date makes 13.
    pos += PutU32BE(dst + pos, dated ? 13 : 12);
    // Paired by index with the first nine kMetaKeys, so both lists must keep the same order. The
    // two zeros are the video and audio data rates, which are not worked out.
    const double values[] = {m_meta.duration,     m_meta.width,     m_meta.height,
                             0.0,                 m_meta.framerate, m_meta.videocodecid,
                             0.0,                 m_meta.audiosamplerate, m_meta.audiosamplesize};
    for (uint32_t i = 0; i < 9; ++i)
        pos += PutNumber(dst + pos, kMetaKeys[i], values[i]);
    pos += PutBoolean(dst + pos, kMetaKeys[9], m_meta.stereo);
    pos += PutNumber(dst + pos, kMetaKeys[10], m_meta.audiocodecid);
    pos += PutNumber(dst + pos, kMetaKeys[11], m_meta.filesize);
    if (dated)
        pos += PutString(dst + pos, "creationdate", m_meta.creationdate);
    // An empty key (00 00) and the type byte 9 close the array.
    pos += PutU24BE(dst + pos, 9);
    pos += PutU32BE(dst + pos, kTagHeaderSize + MetaDataSize());
    return pos;
}

AvcConfigRecord CFlvMuxer::AvcRecord() const
{
    // Before the configuration is fixed the kept parameter sets are written
    // with zero counts.
    AvcConfigRecord record{m_avc.configurationVersion,
                           m_avc.profileIndication,
                           m_avc.profileCompatibility,
                           m_avc.levelIndication,
                           m_avc.numSps,
                           m_avc.sps,
                           m_avc.spsLength,
                           m_avc.numPps,
                           m_avc.pps,
                           m_avc.ppsLength};
    // Worked out from the kept SPS on each call, so SequenceHeaderTagSize and
    // WriteSequenceHeaderTag agree as long as no parameter set is captured between them. The
    // record points into m_avc and is meant for use at once.
    SetAvcFormatFields(&record);
    return record;
}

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
    // Frame type 1 (key) and codec 7 (AVC); the packet type 0 after it marks a configuration
    // record.
    pos += PutU8(dst + pos, 0x17);
    pos += PutU8(dst + pos, 0);
    pos += PutU24BE(dst + pos, 0);
    // The sink's room is exactly the computed size, so the record cannot run into the tag size
    // written after it.
    CByteSink config(dst + pos, configSize);
    PutAvcConfig(config, record);
    pos += configSize;
    pos += PutU32BE(dst + pos, kTagHeaderSize + dataSize);
    return pos;
}

// Puts the opening bytes at dst and returns their length. The caller fills in the metadata fields
// first, because the tag is built from them here.
uint32_t CFlvMuxer::WriteStart(uint8_t* dst, bool video, uint32_t wallClock)
{
    // The date is known before anything is written, so the stream form carries it too.
    vt::CalendarTime utc;
    char text[40];
    // The entry's size is counted as a constant, so a text of another length, such as one with a
    // five-digit year, is left out along with a zero or unconvertible clock.
    if (wallClock != 0 && vt::ToUtcTime(wallClock, &utc) &&
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.year, utc.month, utc.day, utc.hour,
                      utc.minute, utc.second) == static_cast<int>(kDateTextLength))
        std::memcpy(m_meta.creationdate, text, kDateTextLength + 1);
    if (video) {
        m_hasVideo = true;
        // Bit 0 announces video and bit 2 audio. A stream's head is not written again, so it
        // announces both at once; a file says video alone until WriteTrailer knows what came.
        m_flags = IsStream() ? 5 : 1;
    } else {
        m_flags = 4;
    }
    uint32_t pos = WriteHead(dst);
    pos += WriteMetaTag(dst + pos);
    if (video)
        pos += WriteSequenceHeaderTag(dst + pos);
    return pos;
}

void CFlvMuxer::UpdateDuration()
{
    // A clock gives the time of the next unit, so the end includes the last frame's own length. A
    // medium that has not begun counts as 0.
    const double videoEnd = m_hasVideo ? m_videoClock.NowSeconds() : 0;
    const double audioEnd = m_hasAudio ? m_audioClock.NowSeconds() : 0;
    m_meta.duration = videoEnd > audioEnd ? videoEnd : audioEnd;
}

void CFlvMuxer::InputVideo(const MuxFrame& frame)
{
    if (AudioOnly() || !IsH264Encoding(frame.codec))
        return;
    m_units.Scan(frame.data, frame.length);
    // Done before the key frame test, so that parameter sets arriving ahead of the first key frame
    // are kept for its sequence header.
    CaptureParameterSets(m_units);
    const bool key = frame.frameKind == VIDEO_INTRA;
    if (!m_hasVideo && !key)
        return;
    const size_t units = m_units.LengthPrefixedSize(nullptr);
    // A payload without a single NAL unit carries no picture.
    if (units == 0 || units + kAvcPacketHeader > kMaxTagData)
        return;
    // Room for the opening bytes is needed just once. It counts the date entry whether or not a
    // date gets written, so the sum is an upper bound.
    const size_t headBytes = m_hasVideo ? 0 : kHeadSize + kMetaTagSize + kDateEntrySize + SequenceHeaderTagSize();
    if (!ReserveWork(headBytes + kTagHeaderSize + kAvcPacketHeader + units + 4))
        return;
    // Taken after ReserveWork, which may have moved the buffer.
    uint8_t* dst = Work();
    uint32_t pos = 0;
    if (!m_hasVideo) {
        if (frame.frameRateNum != 0 && frame.frameRateDen != 0)
            m_videoClock.SetRate(frame.frameRateNum, frame.frameRateDen);
        else
            m_videoClock.SetRate(frame.frameRate != 0 ? frame.frameRate : kDefaultFrameRate);
        // Kept for StartAudioClock, which delays the first audio by as much as the first picture
        // is delayed.
        m_presentationDelay = frame.compositionOffset;
        m_meta.videocodecid = kFlvVideoCodecAvc;
        m_meta.framerate = static_cast<double>(m_videoClock.RateNum()) / m_videoClock.RateDen();
        m_meta.width = frame.width;
        m_meta.height = frame.height;
        pos += WriteStart(dst, true, frame.wallClock);
    } else if (!(frame.flags & MUX_FRAME_TIMED)) {
        // A timed frame's gap is already in its decodeTime and would count twice if added here.
        m_videoClock.AddGap(frame.gapBefore);
    }
    if (frame.flags & MUX_FRAME_TIMED)
        m_videoClock.PlaceAt(frame.decodeTime);
    m_lastVideoTime = static_cast<uint32_t>(m_videoClock.NowMs());
    // CompositionTime is a signed 24-bit field.
    const int64_t shown = static_cast<int64_t>(m_videoClock.NowMs(frame.compositionOffset));
    // The difference of two truncated times, so that decoding time plus offset gives the truncated
    // presentation time. At 30 frames a second the frame at index 2 stands at 66 ms; shown two
    // frame periods later it is due at 133, so 67 is stored, where converting the offset alone
    // would give 66.
    const int32_t compositionTime = static_cast<int32_t>(shown - m_lastVideoTime);
    const uint32_t dataSize = static_cast<uint32_t>(kAvcPacketHeader + units);
    pos += PutFlvTagHeader(dst + pos, kTagVideo, dataSize, m_lastVideoTime);
    // The high four bits are 1 for a key frame and 2 for an inter frame; the low four are AVC's
    // codec number 7. Packet type 1 then announces NAL units.
    pos += PutU8(dst + pos, key ? 0x17 : 0x27);
    pos += PutU8(dst + pos, 1);
    // The mask keeps the two's complement form: -40 is stored as FF FF D8.
    pos += PutU24BE(dst + pos, static_cast<uint32_t>(compositionTime) & 0xFFFFFF);
    pos += static_cast<uint32_t>(m_units.WriteLengthPrefixed(nullptr, dst + pos));
    pos += PutU32BE(dst + pos, kTagHeaderSize + dataSize);
    const uint32_t written = Append(dst, pos);
    m_videoFrameCount += 1;
    // Comes after the frame's time was read and before UpdateDuration, so the tag has the frame's
    // start and the duration its end.
    m_videoClock.Advance(1);
    UpdateDuration();
    m_meta.filesize += written;
}

void CFlvMuxer::InputAudio(const MuxFrame& frame)
{
    if (frame.codec == ENC_PCM8 || frame.codec == ENC_PCM16)
        InputPcm(frame);
    else if (frame.codec == ENC_AAC)
        InputAac(frame);
    else if (frame.codec == ENC_MPEG_AUDIO)
        InputMp3(frame);
}

// The common entry of the three audio handlers. It refuses audio that comes before the output has
// begun, unless the frame is flagged as audio-only, and reserves tagBytes, the caller's upper
// bound, plus any opening bytes. On success pos tells how much of the work buffer is already
// filled. It must run before StartAudioClock, which sets the m_hasAudio that it reads.
bool CFlvMuxer::BeginAudio(const MuxFrame& frame, uint64_t tagBytes, const AudioMeta& meta, uint32_t* pos)
{
    const bool startsAudioOnly = !m_hasVideo && !m_hasAudio && (frame.flags & MUX_FRAME_AUDIO_ONLY) != 0;
    if (!m_hasVideo && !m_hasAudio && !startsAudioOnly)
        return false;
    const uint32_t startBytes = startsAudioOnly ? kHeadSize + kMetaTagSize + kDateEntrySize : 0;
    if (!ReserveWork(uint64_t{startBytes} + tagBytes))
        return false;
    // The metadata describes the audio already when the audio starts the file.
    m_meta.audiocodecid = meta.codecId;
    m_meta.audiosamplerate = meta.sampleRate;
    m_meta.audiosamplesize = meta.bitsPerSample;
    if (meta.channels == 1)
        m_meta.stereo = false;
    else if (meta.channels == 2)
        m_meta.stereo = true;
    *pos = startsAudioOnly ? WriteStart(Work(), false, frame.wallClock) : 0;
    return true;
}

void CFlvMuxer::StartAudioClock(const MuxFrame& frame)
{
    // Later frames add just their own lost time; the first one also sets where the audio begins.
    uint64_t gap = frame.gapBefore;
    if (!m_hasAudio) {
        // With reordered pictures audio starts after the first picture's
        // presentation delay.
        if (m_hasVideo && m_presentationDelay > 0)
            gap += static_cast<uint32_t>(m_presentationDelay);
        // Read on the first audio frame alone, as the field has this meaning only there.
        m_primingLeft = frame.primingSamples;
    }
    m_hasAudio = true;
    m_audioClock.AddGap(gap);
}

// Expects the audio clock to be past the tags in dst already, since the duration is taken from it.
void CFlvMuxer::FinishAudioTags(uint8_t* dst, uint32_t pos)
{
    const uint32_t written = Append(dst, pos);
    UpdateDuration();
    m_meta.filesize += written;
}

void CFlvMuxer::InputPcm(const MuxFrame& frame)
{
    uint32_t pos = 0;
    const AudioMeta meta{kFlvAudioCodecPcmLittleEndian, frame.sampleRate, frame.bitsPerSample, frame.channels};
    // The flags byte adds one to the payload, so a length of 0xFFFFFE is the largest whose data
    // size still fits 24 bits.
    if (frame.sampleRate == 0 || frame.length >= kMaxTagData ||
        !BeginAudio(frame, uint64_t{kTagHeaderSize} + 1 + frame.length + 4, meta, &pos))
        return;
    uint8_t* dst = Work();
    // PCM has no priming: what is not to be played never reaches the muxer.
    StartAudioClock(frame);
    // Sound format 3 is little-endian PCM. 16-bit stereo at 44100 Hz gives 0x30 + 0x0C + 0x02 +
    // 0x01 = 0x3F.
    uint8_t flags = static_cast<uint8_t>(0x30 | (FlvSoundRateCode(frame.sampleRate) << 2));
    if (frame.bitsPerSample == 16)
        flags |= 0x02;
    if (frame.channels == 2)
        flags |= 0x01;
    // Timed by its own sample count, never by the pictures around it; the
    // real size of a sample frame keeps 8-bit or stereo audio in place too.
    m_audioClock.SetRate(frame.sampleRate);
    m_audioTime = static_cast<uint32_t>(m_audioClock.NowMs());
    // Moves the clock after the tag's time was read. 1920 bytes of 16-bit mono are 960 samples, so
    // at 8000 Hz the next tag stands 120 ms later.
    m_audioClock.Advance(frame.length / SampleFrameBytes(frame));

    const uint32_t dataSize = 1 + frame.length;
    pos += PutFlvTagHeader(dst + pos, kTagAudio, dataSize, m_audioTime);
    pos += PutU8(dst + pos, flags);
    std::memcpy(dst + pos, frame.data, frame.length);
    pos += frame.length;
    pos += PutU32BE(dst + pos, kTagHeaderSize + dataSize);
    FinishAudioTags(dst, pos);
}

// True when the coming frame is all priming and is to be left out. With 2112 samples to drop, two
// AAC frames of 1024 go, 64 remain and the third frame is kept. The callers skip a dropped frame
// without advancing the clock, so the first kept one takes the start time.
bool CFlvMuxer::DropPriming(uint32_t frameSamples)
{
    // Only whole frames can be left out; a remainder shorter than a frame plays.
    if (m_primingLeft < frameSamples)
        return false;
    m_primingLeft -= frameSamples;
    return true;
}

void CFlvMuxer::InputAac(const MuxFrame& frame)
{
    AdtsHeader adts{};
    uint32_t first = 0;
    // The first header is looked for ahead of the loop because BeginAudio needs its rate and
    // channels for the metadata.
    while (first < frame.length && !ReadAdtsHeader(frame.data + first, frame.length - first, &adts))
        ++first;
    if (first == frame.length || adts.sampleRate == 0)
        return;
    uint32_t pos = 0;
    // An ADTS frame of n bytes becomes a tag of at most 17 + n bytes, and
    // one sequence header may come first.
    const uint64_t most = uint64_t{frame.length} * 3 + kAacSequenceTagSize;
    if (!BeginAudio(frame, most, AudioMeta{kFlvAudioCodecAac, adts.sampleRate, 16, adts.channels}, &pos))
        return;
    StartAudioClock(frame);
    uint8_t* dst = Work();
    const uint32_t start = pos;
    for (uint32_t at = 0; at < frame.length;) {
        if (!ReadAdtsHeader(frame.data + at, frame.length - at, &adts) || adts.frameLength > frame.length - at ||
            adts.sampleRate == 0) {
            // What is not a complete ADTS frame is stepped over a byte at a time until a header
            // fits again.
            ++at;
            continue;
        }
        const uint8_t* raw = frame.data + at + adts.headerLength;
        const uint32_t rawLength = adts.frameLength - adts.headerLength;
        at += adts.frameLength;
        // The position is past the frame already, so dropping it needs nothing more. Standing
        // before the config test, this also keeps dropped frames from causing a sequence header.
        if (DropPriming(kAacFrameSamples))
            continue;
        const uint16_t config = AacAudioSpecificConfig(adts);
        // A decoder reads the raw frames by the last config it got, so a changed one has to go out
        // before the frame that uses it.
        if (config != m_aacConfig) {
            m_aacConfig = config;
            pos += PutAacTag(dst + pos, 0, nullptr, 0, config,
                             static_cast<uint32_t>(m_audioClock.NowMs()));
        }
        m_audioClock.SetRate(adts.sampleRate);
        m_audioTime = static_cast<uint32_t>(m_audioClock.NowMs());
        // Times come from the running sample count, not from added-up rounded steps: at 44100 Hz
        // the tags stand at 0, 23, 46, 69 and 92 ms.
        m_audioClock.Advance(kAacFrameSamples);
        pos += PutAacTag(dst + pos, 1, raw, rawLength, 0, m_audioTime);
    }
    if (pos > start)
        FinishAudioTags(dst, pos);
}

void CFlvMuxer::InputMp3(const MuxFrame& frame)
{
    MpegAudioHeader mpeg{};
    uint32_t first = 0;
    while (first < frame.length && !ReadMpegAudioHeader(frame.data + first, frame.length - first, &mpeg))
        ++first;
    if (first == frame.length)
        return;
    uint32_t pos = 0;
    // An MP3 frame is at least 24 bytes and grows by 16 in its tag.
    const uint64_t most = uint64_t{frame.length} * 2 + 16;
    if (!BeginAudio(frame, most, AudioMeta{kFlvAudioCodecMp3, mpeg.sampleRate, 16, mpeg.channels}, &pos))
        return;
    StartAudioClock(frame);
    uint8_t* dst = Work();
    const uint32_t start = pos;
    for (uint32_t at = 0; at < frame.length;) {
        // Takes whole Layer III frames at a rate FLV can state. The lower limit on frameLength
        // ensures that an accepted frame moves the position on.
        if (!ReadMpegAudioHeader(frame.data + at, frame.length - at, &mpeg) || mpeg.frameLength < 4 ||
            mpeg.frameLength > frame.length - at || mpeg.layer != 3 || !FlvCarriesMp3Rate(mpeg.sampleRate)) {
            ++at;
            continue;
        }
        const uint8_t* data = frame.data + at;
        at += mpeg.frameLength;
        if (DropPriming(mpeg.frameSamples))
            continue;
        // Set for each frame, since the rate may change inside a payload; the clock then goes on
        // from the time it has reached.
        m_audioClock.SetRate(mpeg.sampleRate);
        m_audioTime = static_cast<uint32_t>(m_audioClock.NowMs());
        m_audioClock.Advance(mpeg.frameSamples);
        pos += PutMp3Tag(dst + pos, data, mpeg, m_audioTime);
    }
    if (pos > start)
        FinishAudioTags(dst, pos);
}

int32_t CFlvMuxer::WriteTrailer(uint32_t, uint32_t)
{
    // Without a key frame or audio there is no head to finish: the output
    // stays empty.
    if (IsStream() || (!m_hasVideo && !m_hasAudio))
        return MUX_OK;
    // Room for the head and metadata also covers the 20-byte closing tag, which is built and
    // appended first in the same buffer.
    if (!ReserveWork(kHeadSize + kMetaTagSize + kDateEntrySize))
        return MUX_BAD_ARGUMENT;
    uint8_t* dst = Work();
    uint32_t pos = 0;
    if (m_hasVideo) {
        pos = PutFlvTagHeader(dst, kTagVideo, kAvcPacketHeader, static_cast<uint32_t>(m_videoClock.NowMs()));
        pos += PutU8(dst + pos, 0x17);
        // Packet type 2 marks the end of the AVC sequence; its tag is stamped with the end of the
        // last picture.
        pos += PutU8(dst + pos, 2);
        pos += PutU24BE(dst + pos, 0);
        pos += PutU32BE(dst + pos, kTagHeaderSize + kAvcPacketHeader);
        // Added before the metadata is written again, so that filesize includes this tag.
        m_meta.filesize += Append(dst, pos);
    }
    // By now it is known which media came: 5 for both, 4 for audio alone, 1 for video alone.
    m_flags = static_cast<uint8_t>((m_hasAudio ? 4 : 0) + (m_hasVideo ? 1 : 0));
    pos = WriteHead(dst);
    pos += WriteMetaTag(dst + pos);
    // Goes to offset 0 through Output, not Append, so the opening bytes are replaced and the write
    // position stays at the end.
    Output(dst, pos, 0);
    return MUX_OK;
}

uint64_t CFlvMuxer::DurationMs() const
{
    // The later end of the two media, as in UpdateDuration, but in whole milliseconds and usable
    // while recording.
    const uint64_t video = m_hasVideo ? m_videoClock.NowMs() : 0;
    const uint64_t audio = m_hasAudio ? m_audioClock.NowMs() : 0;
    return video > audio ? video : audio;
}

CMuxerBase* CreateFlvMuxer(uint32_t type, const MuxParams* params)
{
    // A failed allocation gives null, which Mux_Create passes on to its caller.
    return new (std::nothrow) CFlvMuxer(type, params);
}
