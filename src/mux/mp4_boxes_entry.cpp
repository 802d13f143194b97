/*
 * Builds the sample description of a track: stsd holds one entry chosen by kind and codec, and the
 * entry holds the decoder configuration in an avcC or esds box. Init picks and fills the entry
 * once, AddSample passes samples down so that parameter sets or headers can be collected from
 * them, and Refresh recomputes sizes from the innermost box outwards. WriteData then has to
 * produce exactly the bytes Refresh counted, so a change to a layout must be made in both.
 */
#include "mux/mp4_boxes_entry.h"

#include <cstring>

#include "mux/byte_writer.h"
#include "media/audio_header.h"
#include "media/frame_info.h"

namespace {

// The stream type sits above two low bits, of which the last is reserved and set: visual is 4, so
// 4 << 2 | 1 is 0x11, and audio is 5, giving 0x15.
constexpr uint32_t kVisualStream = 0x11;
constexpr uint32_t kAudioStream = 0x15;

// A descriptor header: tag and a four-byte expandable size.
uint32_t PutDescriptor(uint8_t* buffer, uint32_t tag, uint32_t size)
{
    // Seven bits go in each size byte, and a set top bit says another follows. Size 300 becomes 80
    // 80 82 2C. Using four bytes even for small sizes keeps the header at five bytes, which the
    // size sums below count on.
    uint32_t pos = PutU8(buffer, tag);
    pos += PutU8(buffer + pos, 0x80 | ((size >> 21) & 0x7F));
    pos += PutU8(buffer + pos, 0x80 | ((size >> 14) & 0x7F));
    pos += PutU8(buffer + pos, 0x80 | ((size >> 7) & 0x7F));
    pos += PutU8(buffer + pos, size & 0x7F);
    return pos;
}

bool IsStartCode(const uint8_t* p, uint8_t code)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

// Position of the first 00 00 01 xx with xx one of codes, at or after from.
size_t FindCode(const uint8_t* data, size_t length, size_t from, const uint8_t* codes, size_t codeCount)
{
    // The bound keeps the four-byte comparison inside the data. A result equal to length means
    // nothing was found.
    for (size_t i = from; i + 4 <= length; ++i) {
        for (size_t c = 0; c < codeCount; ++c) {
            if (IsStartCode(data + i, codes[c]))
                return i;
        }
    }
    return length;
}

}  // namespace

CBox_avcC::CBox_avcC() : CBox(BOX_AVCC)
{
    Refresh();
}

void CBox_avcC::AddSample(uint32_t, Mp4SampleParams* sample)
{
    const uint8_t* data = sample->data;
    size_t length = sample->length;
    size_t pos = 0;
    // The sample must already be in length-prefixed form, not with start codes. A zero length or
    // one that runs past the end stops the walk, but sets found before it are kept.
    while (pos + 4 <= length) {
        size_t unitLength = (static_cast<size_t>(data[pos]) << 24) | (data[pos + 1] << 16) |
                            (data[pos + 2] << 8) | data[pos + 3];
        pos += 4;
        if (unitLength == 0 || unitLength > length - pos)
            break;
        // The low five bits of an H.264 unit's first byte are its type: 7 is a sequence parameter
        // set, 8 a picture parameter set.
        uint8_t type = data[pos] & 0x1F;
        // The configuration record gives each parameter set a 16-bit length.
        if (type == 7 && unitLength <= 0xFFFF)
            m_sps.assign(data + pos, data + pos + unitLength);
        else if (type == 8 && unitLength <= 0xFFFF)
            m_pps.assign(data + pos, data + pos + unitLength);
        pos += unitLength;
    }
    TakeParameterSets();
}

void CBox_avcC::TakeParameterSets()
{
    // The two sets may arrive in different samples, so nothing is counted until both are there.
    // Four bytes are needed because profile, compatibility and level are read from bytes 1 to 3.
    if (m_spsCount != 0 || m_ppsCount != 0 || m_sps.size() < 4 || m_pps.empty())
        return;
    m_spsCount = 1;
    m_ppsCount = 1;
    m_profile = m_sps[1];
    m_compatibility = m_sps[2];
    m_level = m_sps[3];
}

void CBox_avcC::Refresh()
{
    // Without parameter sets both length fields are written as zero.
    m_contentSize = 11;
    // The 11 bytes are six leading ones, two length fields of two bytes and the picture set count.
    // Sets of 20 and 4 bytes make 35, a box of 43.
    if (m_spsCount)
        m_contentSize += static_cast<uint32_t>(m_sps.size() + m_pps.size());
    UpdateSize();
}

uint32_t CBox_avcC::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU8(buffer, 1);
    pos += PutU8(buffer + pos, m_profile);
    pos += PutU8(buffer + pos, m_compatibility);
    pos += PutU8(buffer + pos, m_level);
    // Six reserved one bits, then 3, meaning length prefixes of four bytes, the size AddSample
    // reads.
    pos += PutU8(buffer + pos, 0xFF);
    // The top three bits are reserved ones; the count takes the low five.
    pos += PutU8(buffer + pos, 0xE0 | m_spsCount);
    if (m_spsCount) {
        pos += PutU16BE(buffer + pos, static_cast<uint32_t>(m_sps.size()));
        std::memcpy(buffer + pos, m_sps.data(), m_sps.size());
        pos += static_cast<uint32_t>(m_sps.size());
    } else {
        pos += PutU16BE(buffer + pos, 0);
    }
    pos += PutU8(buffer + pos, m_ppsCount);
    if (m_ppsCount) {
        pos += PutU16BE(buffer + pos, static_cast<uint32_t>(m_pps.size()));
        std::memcpy(buffer + pos, m_pps.data(), m_pps.size());
        pos += static_cast<uint32_t>(m_pps.size());
    } else {
        pos += PutU16BE(buffer + pos, 0);
    }
    return CheckWritten(pos, "CBox_avcC::WriteData error!\n");
}

CBox_esds::CBox_esds() : CBox(BOX_ESDS)
{
    Refresh();
}

void CBox_esds::Setup(uint32_t esId, uint32_t objectType, uint32_t streamType)
{
    m_esId = esId;
    m_objectType = objectType;
    m_streamType = streamType;
}

void CBox_esds::SetDecoderSpecific(const uint8_t* data, uint32_t length)
{
    // Replaces any earlier data, so the size is stale until the next Refresh.
    m_specific.assign(data, data + length);
}

uint32_t CBox_esds::DecoderConfigSize() const
{
    // One byte each for object type and stream type, three for buffer size and four for each of
    // two bit rates; the optional data adds its own five-byte header.
    uint32_t size = 13;
    if (!m_specific.empty())
        size += 5 + static_cast<uint32_t>(m_specific.size());
    return size;
}

void CBox_esds::Refresh()
{
    // The 14 bytes are the ES ID and flags (3), the decoder config header (5) and the closing
    // descriptor (6). The 9 are version and flags (4) and the outer header (5). Two specific bytes
    // give 20 + 23 = 43.
    m_contentSize = DecoderConfigSize() + 14 + 9;
    UpdateSize();
}

uint32_t CBox_esds::WriteData(uint8_t* buffer)
{
    uint32_t configSize = DecoderConfigSize();
    uint32_t pos = PutU32BE(buffer, 0);
    // A descriptor's size leaves out its own header, so this is the whole content less 9.
    pos += PutDescriptor(buffer + pos, 0x03, configSize + 14);
    pos += PutU16BE(buffer + pos, m_esId);
    // The three top flag bits are clear, so no optional field follows before the next descriptor.
    pos += PutU8(buffer + pos, 0x10);
    pos += PutDescriptor(buffer + pos, 0x04, configSize);
    pos += PutU8(buffer + pos, m_objectType);
    pos += PutU8(buffer + pos, m_streamType);
    pos += PutU24BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutU32BE(buffer + pos, 0);
    if (!m_specific.empty()) {
        pos += PutDescriptor(buffer + pos, 0x05, static_cast<uint32_t>(m_specific.size()));
        std::memcpy(buffer + pos, m_specific.data(), m_specific.size());
        pos += static_cast<uint32_t>(m_specific.size());
    }
    pos += PutDescriptor(buffer + pos, 0x06, 1);
    // The predefined value 2 is the one reserved for MP4 files.
    pos += PutU8(buffer + pos, 2);
    return CheckWritten(pos, "CBox_esds::WriteData error!\n");
}

void CVisualEntry::Init(uint32_t, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The entry stores each dimension in 16 bits.
    m_width = params.width & 0xFFFF;
    m_height = params.height & 0xFFFF;
}

uint32_t CVisualEntry::WriteVisualFields(uint8_t* buffer) const
{
    // The fields up to the child box take 78 bytes, the constant both video entries add in
    // Refresh. The first 8 are six reserved bytes and the data reference index, which is 1 for the
    // sole dref entry.
    std::memset(buffer, 0, 6);
    uint32_t pos = 6;
    pos += PutU16BE(buffer + pos, 1);
    std::memset(buffer + pos, 0, 16);
    pos += 16;
    pos += PutU16BE(buffer + pos, m_width);
    pos += PutU16BE(buffer + pos, m_height);
    // 72 dots per inch in 16.16 fixed point, across and then down.
    pos += PutU32BE(buffer + pos, 0x00480000);
    pos += PutU32BE(buffer + pos, 0x00480000);
    pos += PutU32BE(buffer + pos, 0);
    pos += PutU16BE(buffer + pos, 1);
    std::memset(buffer + pos, 0, 32);
    pos += 32;
    // A depth of 24 bits, then the field the format fixes at -1.
    pos += PutU16BE(buffer + pos, 0x0018);
    pos += PutU16BE(buffer + pos, 0xFFFF);
    return pos;
}

CBox_avc1::CBox_avc1() : CVisualEntry(BOX_AVC1), m_avcC(new CBox_avcC)
{
    Refresh();
}

void CBox_avc1::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    m_avcC->AddSample(kind, sample);
}

void CBox_avc1::Refresh()
{
    m_avcC->Refresh();
    m_contentSize = 78 + m_avcC->GetSize();
    UpdateSize();
}

uint32_t CBox_avc1::WriteData(uint8_t* buffer)
{
    uint32_t pos = WriteVisualFields(buffer);
    WriteChild(m_avcC.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_avc1::WriteData error!\n");
}

CBox_mp4v::CBox_mp4v() : CVisualEntry(BOX_MP4V), m_esds(new CBox_esds)
{
    Refresh();
}

void CBox_mp4v::Init(uint32_t kind, const Mp4TrackParams& params)
{
    // The flag is shared with the base class, whose Init sets it. Testing it after that call would
    // skip the codec and esds setup each time.
    if (m_initialised)
        return;
    CVisualEntry::Init(kind, params);
    m_codec = params.codec;
    // Object type 0x6C is JPEG and 0x20 is MPEG-4 visual.
    m_esds->Setup(MP4_TRACK_VIDEO, m_codec == ENC_RECORDER_JPEG ? 0x6C : 0x20, kVisualStream);
}

void CBox_mp4v::AddSample(uint32_t, Mp4SampleParams* sample)
{
    if (m_codec != ENC_MPEG4 || sample->frameKind != 0)
        return;
    static const uint8_t kConfigStarts[] = {0xB0, 0xB5};
    // A group-of-VOP header belongs to the picture data, not to the configuration.
    static const uint8_t kPictureStarts[] = {0xB6, 0xB3};
    const uint8_t* data = sample->data;
    size_t length = sample->length;
    size_t begin = FindCode(data, length, 0, kConfigStarts, 2);
    if (begin >= length)
        return;
    // The search resumes after the first code, and the configuration runs up to the picture start.
    // Without a picture start the sample is left alone.
    size_t end = FindCode(data, length, begin + 4, kPictureStarts, 2);
    if (end >= length)
        return;
    m_esds->SetDecoderSpecific(data + begin, static_cast<uint32_t>(end - begin));
    // Headers after other leading bytes stay in the sample; cutting from the
    // front would remove the wrong bytes.
    if (begin == 0) {
        // This changes the caller's own parameters: with the picture at offset 40, the sample now
        // starts 40 bytes later and is 40 shorter.
        sample->data += end;
        sample->length -= static_cast<uint32_t>(end);
    }
}

void CBox_mp4v::Refresh()
{
    m_esds->Refresh();
    m_contentSize = 78 + m_esds->GetSize();
    UpdateSize();
}

uint32_t CBox_mp4v::WriteData(uint8_t* buffer)
{
    uint32_t pos = WriteVisualFields(buffer);
    WriteChild(m_esds.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_mp4v:WriteData error!\n");
}

CBox_mp4a::CBox_mp4a() : CBox(BOX_MP4A), m_esds(new CBox_esds)
{
    Refresh();
}

void CBox_mp4a::Init(uint32_t, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_channels = params.channels;
    m_bitsPerSample = params.bitsPerSample ? params.bitsPerSample : 16;
    m_sampleRate = params.sampleRate;
    if (params.codec == ENC_MPEG_AUDIO) {
        // MPEG-1 audio (ISO/IEC 11172-3) has its own object type; the lower
        // rates are those of MPEG-2 (ISO/IEC 13818-3).
        const bool mpeg1 = params.sampleRate == 32000 || params.sampleRate == 44100 || params.sampleRate == 48000;
        // 44100 Hz gives 0x6B and 22050 Hz gives 0x69. This audio needs no decoder-specific data,
        // so the branch ends here.
        m_esds->Setup(MP4_TRACK_AUDIO, mpeg1 ? 0x6B : 0x69, kAudioStream);
        return;
    }
    m_esds->Setup(MP4_TRACK_AUDIO, 0x40, kAudioStream);
    int32_t index = AacFrequencyIndex(params.sampleRate);
    // A rate without an index leaves the esds box with no decoder-specific data.
    if (index < 0)
        return;
    uint32_t objectType = params.audioObjectType ? params.audioObjectType : 2;
    // Five bits of object type, four of frequency index, four of channels and three zero bits.
    // Type 2, index 4 and 2 channels give 0x1210.
    uint32_t config = (objectType & 0x1F) << 11 | static_cast<uint32_t>(index) << 7 | (params.channels & 15) << 3;
    uint8_t bytes[2];
    PutU16BE(bytes, config);
    m_esds->SetDecoderSpecific(bytes, 2);
}

void CBox_mp4a::Refresh()
{
    m_esds->Refresh();
    // The 28 bytes are the fixed fields that WriteData puts before the esds child.
    m_contentSize = 28 + m_esds->GetSize();
    UpdateSize();
}

uint32_t CBox_mp4a::WriteData(uint8_t* buffer)
{
    std::memset(buffer, 0, 6);
    uint32_t pos = 6;
    pos += PutU16BE(buffer + pos, 1);
    std::memset(buffer + pos, 0, 8);
    pos += 8;
    pos += PutU16BE(buffer + pos, m_channels);
    pos += PutU16BE(buffer + pos, m_bitsPerSample);
    pos += PutU16BE(buffer + pos, 0);
    pos += PutU16BE(buffer + pos, 0);
    // The rate is 16.16 fixed point, so 44100 is written as 0xAC440000.
    pos += PutU32BE(buffer + pos, (m_sampleRate & 0xFFFF) << 16);
    WriteChild(m_esds.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_mp4a:WriteData error!\n");
}

CBox_stsd::CBox_stsd() : CBox(BOX_STSD)
{
    Refresh();
}

void CBox_stsd::Init(uint32_t kind, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (kind == MP4_TRACK_AUDIO) {
        m_entry.reset(new CBox_mp4a);
    } else if (params.codec == ENC_MPEG4 || params.codec == ENC_RECORDER_JPEG) {
        // A codec matched by no branch leaves the entry null: samples are then ignored and the box
        // is written with an entry count of 0.
        m_entry.reset(new CBox_mp4v);
    } else if (params.codec == ENC_RECORDER_H264 || params.codec == ENC_H264) {
        m_entry.reset(new CBox_avc1);
    }
    if (m_entry)
        m_entry->Init(kind, params);
    Refresh();
}

void CBox_stsd::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    if (m_entry)
        m_entry->AddSample(kind, sample);
}

void CBox_stsd::Refresh()
{
    // Version with flags, then the entry count. The entry is refreshed before its size is read, or
    // the sum would use an old one.
    m_contentSize = 8;
    if (m_entry) {
        m_entry->Refresh();
        m_contentSize += m_entry->GetSize();
    }
    UpdateSize();
}

uint32_t CBox_stsd::WriteData(uint8_t* buffer)
{
    uint32_t pos = PutU32BE(buffer, 0);
    pos += PutU32BE(buffer + pos, m_entry ? 1 : 0);
    WriteChild(m_entry.get(), buffer, &pos);
    return CheckWritten(pos, "CBox_stsd:WriteData error!\n");
}
