/*
 * Builds the stsd box and the sample entry inside it, which tells a reader how a track is coded.
 * CBox_stsd picks the entry from the track kind and codec and forwards samples to it; video
 * entries can then copy parameter sets or sequence headers from those samples into their
 * configuration box. Gathering data updates no sizes: Refresh works them out from the innermost
 * box outwards, so it has to run after the last AddSample and before WriteData. What WriteData
 * puts must match what Refresh counted. The Init methods here take effect once and return early
 * when repeated.
 */
#include "mux/mp4/mp4_boxes_entry.h"

#include <cstring>

#include "mux/common/avc_config.h"
#include "mux/common/avc_nal.h"
#include "mux/common/byte_sink.h"
#include "media/audio_header.h"
#include "media/frame_info.h"
#include "media/mpeg_video_headers.h"
#include "media/start_code.h"

namespace {

// Stream type bytes for esds: the type fills the upper six bits, then come a clear upstream bit
// and a reserved bit that is set. Visual is 4, so 4 << 2 | 1 = 0x11; audio is 5, which gives 0x15.
constexpr uint32_t kVisualStream = 0x11;
constexpr uint32_t kAudioStream = 0x15;

// A descriptor header: tag and a four-byte expandable size.
void PutDescriptor(CByteSink& out, uint32_t tag, uint32_t size)
{
    // Seven size bits go in each byte, highest first, and bit 7 says that another size byte
    // follows. Writing all four bytes even for small sizes keeps the header at five bytes, which
    // the sums in CBox_esds count on. A size of 300 becomes 80 80 82 2C.
    out.PutU8(tag);
    out.PutU8(0x80 | ((size >> 21) & 0x7F));
    out.PutU8(0x80 | ((size >> 14) & 0x7F));
    out.PutU8(0x80 | ((size >> 7) & 0x7F));
    out.PutU8(size & 0x7F);
}

}  // namespace

CBox_avcC::CBox_avcC() : CBox(BOX_AVCC)
{
    Refresh();
}

void CBox_avcC::AddSample(uint32_t, Mp4SampleParams* sample)
{
    // The sets are copied into the vectors and stay there between calls, so an SPS and a PPS may
    // come from different samples.
    const uint8_t* data = sample->data;
    size_t length = sample->length;
    size_t pos = 0;
    while (pos + 4 <= length) {
        size_t unitLength = (static_cast<size_t>(data[pos]) << 24) | (data[pos + 1] << 16) |
                            (data[pos + 2] << 8) | data[pos + 3];
        pos += 4;
        // pos has just passed the prefix and is at most length, so the subtraction cannot wrap. A
        // zero or overlong unit ends the walk, but sets found before it are kept.
        if (unitLength == 0 || unitLength > length - pos)
            break;
        // The low five bits of the first byte are the H.264 unit type: 0x67 gives 7, an SPS.
        uint8_t type = data[pos] & 0x1F;
        // The configuration record gives each parameter set a 16-bit length.
        if (type == AVC_NAL_SPS && unitLength <= 0xFFFF)
            m_sps.assign(data + pos, data + pos + unitLength);
        else if (type == AVC_NAL_PPS && unitLength <= 0xFFFF)
            m_pps.assign(data + pos, data + pos + unitLength);
        pos += unitLength;
    }
    TakeParameterSets();
}

void CBox_avcC::TakeParameterSets()
{
    // Takes effect once, when both sets are held. Four bytes are needed because the profile,
    // compatibility and level follow the unit's header byte: an SPS starting 67 64 00 28 gives
    // profile 100, compatibility 0 and level 40. Until then the defaults from the class stand.
    if (m_spsCount != 0 || m_ppsCount != 0 || m_sps.size() < 4 || m_pps.empty())
        return;
    m_spsCount = 1;
    m_ppsCount = 1;
    m_profile = m_sps[1];
    m_compatibility = m_sps[2];
    m_level = m_sps[3];
}

// Refresh and WriteData both go through here, so the size and the bytes come from the same values.
// The set pointers lead into m_sps and m_pps, so use the record before another AddSample can
// reassign them.
AvcConfigRecord CBox_avcC::Record() const
{
    // Until the configuration is fixed both length fields are written as zero.
    const bool fixed = m_spsCount != 0;
    AvcConfigRecord record{1,
                           m_profile,
                           m_compatibility,
                           m_level,
                           m_spsCount,
                           fixed ? m_sps.data() : nullptr,
                           static_cast<uint16_t>(fixed ? m_sps.size() : 0),
                           m_ppsCount,
                           fixed ? m_pps.data() : nullptr,
                           static_cast<uint16_t>(fixed ? m_pps.size() : 0)};
    SetAvcFormatFields(&record);
    return record;
}

void CBox_avcC::Refresh()
{
    m_contentSize = AvcConfigSize(Record());
    UpdateSize();
}

uint32_t CBox_avcC::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    PutAvcConfig(out, Record());
    return CheckWritten(out, start, "CBox_avcC::WriteData error!\n");
}

CBox_hvcC::CBox_hvcC() : CBox(BOX_HVCC)
{
    Refresh();
}

void CBox_hvcC::AddSample(uint32_t, Mp4SampleParams* sample)
{
    const uint8_t* data = sample->data;
    const size_t length = sample->length;
    size_t pos = 0;
    while (pos + 4 <= length) {
        const size_t unitLength = (static_cast<size_t>(data[pos]) << 24) | (data[pos + 1] << 16) |
                                  (data[pos + 2] << 8) | data[pos + 3];
        pos += 4;
        if (unitLength == 0 || unitLength > length - pos)
            break;
        // Unlike CBox_avcC there is no type test here: every unit, picture data included, is
        // handed to m_config.
        m_config.AddUnit(data + pos, unitLength);
        pos += unitLength;
    }
}

void CBox_hvcC::Refresh()
{
    m_contentSize = m_config.Size();
    UpdateSize();
}

uint32_t CBox_hvcC::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    // CBox_hvc1::Refresh picks hvc1 or hev1 from the same Changed() state, which keeps this
    // argument and the entry type in step.
    m_config.Put(out, !m_config.Changed());
    return CheckWritten(out, start, "CBox_hvcC::WriteData error!\n");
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
    // Replaces any earlier configuration. The box size is out of date until the next Refresh.
    m_specific.assign(data, data + length);
}

uint32_t CBox_esds::DecoderConfigSize() const
{
    // The fixed fields take 1 + 1 + 3 + 4 + 4 = 13 bytes. A configuration adds a five-byte
    // descriptor header and its own length, so two bytes of AAC configuration give 13 + 5 + 2 =
    // 20.
    uint32_t size = 13;
    if (!m_specific.empty())
        size += 5 + static_cast<uint32_t>(m_specific.size());
    return size;
}

void CBox_esds::Refresh()
{
    // The 14 bytes are the ES ID and its flags byte (3), the header of the decoder configuration
    // (5) and the closing 0x06 descriptor (6). The 9 are the version and flags word (4) and the
    // outer descriptor header (5). A decoder configuration of 20 bytes gives 43.
    m_contentSize = DecoderConfigSize() + 14 + 9;
    UpdateSize();
}

uint32_t CBox_esds::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    uint32_t configSize = DecoderConfigSize();
    out.PutU32BE(0);
    // A descriptor's size leaves out its own five-byte header but includes the descriptors nested
    // in it, so this one spans everything to the end of the box.
    PutDescriptor(out, 0x03, configSize + 14);
    out.PutU16BE(m_esId);
    // The top three bits are clear, so no optional fields come between this byte and the next
    // descriptor.
    out.PutU8(0x10);
    PutDescriptor(out, 0x04, configSize);
    out.PutU8(m_objectType);
    out.PutU8(m_streamType);
    out.PutU24BE(0);
    out.PutU32BE(0);
    out.PutU32BE(0);
    if (!m_specific.empty()) {
        PutDescriptor(out, 0x05, static_cast<uint32_t>(m_specific.size()));
        out.PutBytes(m_specific.data(), m_specific.size());
    }
    PutDescriptor(out, 0x06, 1);
    out.PutU8(2);
    return CheckWritten(out, start, "CBox_esds::WriteData error!\n");
}

void CVisualEntry::Init(uint32_t, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    // The entry stores both dimensions in 16 bits.
    m_width = params.width & 0xFFFF;
    m_height = params.height & 0xFFFF;
}

void CVisualEntry::WriteVisualFields(CByteSink& out) const
{
    // These fields come to 78 bytes, the constant that the Refresh of each visual entry adds to
    // its child's size. Change the two together.
    out.PutZeros(6);
    out.PutU16BE(1);
    out.PutZeros(16);
    out.PutU16BE(m_width);
    out.PutU16BE(m_height);
    // Horizontal and vertical resolution in 16.16 fixed point: 0x0048 is 72 dots per inch.
    out.PutU32BE(0x00480000);
    out.PutU32BE(0x00480000);
    out.PutU32BE(0);
    out.PutU16BE(1);
    out.PutZeros(32);
    out.PutU16BE(0x0018);
    out.PutU16BE(0xFFFF);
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
    // The child goes first, because GetSize would otherwise return its size from before the latest
    // samples.
    m_avcC->Refresh();
    m_contentSize = 78 + m_avcC->GetSize();
    UpdateSize();
}

uint32_t CBox_avc1::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteVisualFields(out);
    WriteChild(m_avcC.get(), out);
    return CheckWritten(out, start, "CBox_avc1::WriteData error!\n");
}

CBox_hvc1::CBox_hvc1() : CVisualEntry(BOX_HVC1), m_hvcC(new CBox_hvcC)
{
    Refresh();
}

void CBox_hvc1::AddSample(uint32_t kind, Mp4SampleParams* sample)
{
    m_hvcC->AddSample(kind, sample);
}

void CBox_hvc1::Refresh()
{
    m_hvcC->Refresh();
    // The type can change as samples arrive, so the header is right only after a Refresh that
    // follows the last sample. Both types have the same layout, and the size sum below holds for
    // either.
    m_header.type = m_hvcC->SetsChanged() ? BOX_HEV1 : BOX_HVC1;
    m_contentSize = 78 + m_hvcC->GetSize();
    UpdateSize();
}

uint32_t CBox_hvc1::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteVisualFields(out);
    WriteChild(m_hvcC.get(), out);
    return CheckWritten(out, start, "CBox_hvc1::WriteData error!\n");
}

CBox_mp4v::CBox_mp4v() : CVisualEntry(BOX_MP4V), m_esds(new CBox_esds)
{
    Refresh();
}

void CBox_mp4v::Init(uint32_t kind, const Mp4TrackParams& params)
{
    // Tested before the base call, since CVisualEntry::Init sets the same flag.
    if (m_initialised)
        return;
    CVisualEntry::Init(kind, params);
    m_codec = params.codec;
    uint32_t objectType = 0x20;
    if (m_codec == ENC_RECORDER_JPEG)
        objectType = 0x6C;
    else if (m_codec == ENC_MPEG1_VIDEO)
        objectType = 0x6A;
    else if (m_codec == ENC_MPEG2_VIDEO)
        objectType = 0x61;  // Main profile until the first sequence header tells
    m_esds->Setup(MP4_TRACK_VIDEO, objectType, kVisualStream);
}

// MPEG-1 and MPEG-2 video: the sequence header and its extensions of the
// first key frame are the configuration, and its profile names the object
// type. They stay in the samples too, where a decoder that joins later finds
// them.
void CBox_mp4v::TakeMpegVideoConfig(const Mp4SampleParams& sample)
{
    // Once a configuration is taken, later key frames leave it alone.
    if (m_mpegConfigured || sample.frameKind != VIDEO_INTRA)
        return;
    size_t begin = 0;
    size_t end = 0;
    if (!FindMpegSequenceHeaders(sample.data, sample.length, &begin, &end))
        return;
    MpegVideoFrameFacts facts;
    // Only the header span is parsed. If it is damaged or has no sequence header, m_mpegConfigured
    // stays false and the next key frame gets a try.
    if (ReadMpegVideoFrame(sample.data + begin, end - begin, &facts) == MPEG_VIDEO_DAMAGED || !facts.hasSequence)
        return;
    m_mpegConfigured = true;
    m_esds->Setup(MP4_TRACK_VIDEO, MpegVideoObjectType(facts.sequence), kVisualStream);
    m_esds->SetDecoderSpecific(sample.data + begin, static_cast<uint32_t>(end - begin));
}

void CBox_mp4v::AddSample(uint32_t, Mp4SampleParams* sample)
{
    if (IsMpegVideoEncoding(m_codec)) {
        TakeMpegVideoConfig(*sample);
        return;
    }
    if (m_codec != ENC_MPEG4 || sample->frameKind != VIDEO_INTRA)
        return;
    static const uint8_t kConfigStarts[] = {0xB0, 0xB5};
    // A group-of-VOP header belongs to the picture data, not to the configuration.
    static const uint8_t kPictureStarts[] = {0xB6, 0xB3};
    const uint8_t* data = sample->data;
    size_t length = sample->length;
    // A result at or past length means that no such start code was found.
    size_t begin = FindStartCodeOfAny(data, length, 0, kConfigStarts, 2);
    if (begin >= length)
        return;
    // The search starts behind the four bytes of the first start code. Without a picture after the
    // headers their end is unknown, so nothing is taken.
    size_t end = FindStartCodeOfAny(data, length, begin + 4, kPictureStarts, 2);
    if (end >= length)
        return;
    m_esds->SetDecoderSpecific(data + begin, static_cast<uint32_t>(end - begin));
    // Headers after other leading bytes stay in the sample; cutting from the
    // front would remove the wrong bytes.
    if (begin == 0) {
        // Changes the caller's sample in place, so a size read from it afterwards counts the
        // picture data only. With 45 header bytes, a sample of 1000 bytes starts 45 bytes later
        // and has 955 left.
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

uint32_t CBox_mp4v::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    WriteVisualFields(out);
    WriteChild(m_esds.get(), out);
    return CheckWritten(out, start, "CBox_mp4v:WriteData error!\n");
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
        // MPEG audio needs no decoder-specific data, so the esds goes without that descriptor.
        m_esds->Setup(MP4_TRACK_AUDIO, mpeg1 ? 0x6B : 0x69, kAudioStream);
        return;
    }
    m_esds->Setup(MP4_TRACK_AUDIO, 0x40, kAudioStream);
    int32_t index = AacFrequencyIndex(params.sampleRate);
    // A rate without a table index cannot be put in the two-byte form; the esds is then written
    // without a configuration.
    if (index < 0)
        return;
    uint32_t objectType = params.audioObjectType ? params.audioObjectType : 2;
    // Five bits of object type, four of frequency index, four of channels and three zero bits.
    // Object type 2 at 44100 Hz (index 4) in stereo is 0x1000 | 0x200 | 0x10 = 0x1210.
    uint32_t config = (objectType & 0x1F) << 11 | static_cast<uint32_t>(index) << 7 | (params.channels & 15) << 3;
    uint8_t bytes[2];
    PutU16BE(bytes, config);
    m_esds->SetDecoderSpecific(bytes, 2);
}

void CBox_mp4a::Refresh()
{
    m_esds->Refresh();
    // The audio sample entry fields that WriteData puts before the esds take 28 bytes.
    m_contentSize = 28 + m_esds->GetSize();
    UpdateSize();
}

uint32_t CBox_mp4a::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutZeros(6);
    out.PutU16BE(1);
    out.PutZeros(8);
    out.PutU16BE(m_channels);
    out.PutU16BE(m_bitsPerSample);
    out.PutU16BE(0);
    out.PutU16BE(0);
    // 16.16 fixed point with the rate in the upper half: 44100 becomes 0xAC440000.
    out.PutU32BE((m_sampleRate & 0xFFFF) << 16);
    WriteChild(m_esds.get(), out);
    return CheckWritten(out, start, "CBox_mp4a:WriteData error!\n");
}

CBox_ac3::CBox_ac3() : CBox(BOX_AC3)
{
    Refresh();
}

void CBox_ac3::Init(uint32_t, const Mp4TrackParams& params)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_channels = params.channels;
    m_sampleRate = params.sampleRate;
    m_specific = params.ac3Specific;
}

// The audio sample entry fields (28 bytes) and an 11-byte dac3 box.
void CBox_ac3::Refresh()
{
    m_contentSize = 28 + 11;
    UpdateSize();
}

uint32_t CBox_ac3::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutZeros(6);
    out.PutU16BE(1);
    out.PutZeros(8);
    out.PutU16BE(m_channels);
    out.PutU16BE(16);
    out.PutU16BE(0);
    out.PutU16BE(0);
    out.PutU32BE((m_sampleRate & 0xFFFF) << 16);
    // The dac3 box is written by hand, not as a child: 4 bytes of size, 4 of type and 3 of content
    // make the 11 that Refresh adds.
    out.PutU32BE(11);
    out.PutBytes(Mp4BoxFourCc(BOX_DAC3), 4);
    out.PutU24BE(m_specific);
    return CheckWritten(out, start, "CBox_ac3:WriteData error!\n");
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
    // AC-3 has to be tested first, as the next branch takes all other audio. Any kind but audio is
    // matched as video, and a codec that fits no branch leaves m_entry null.
    if (kind == MP4_TRACK_AUDIO && params.codec == ENC_AC3) {
        m_entry.reset(new CBox_ac3);
    } else if (kind == MP4_TRACK_AUDIO) {
        m_entry.reset(new CBox_mp4a);
    } else if (params.codec == ENC_MPEG4 || params.codec == ENC_RECORDER_JPEG || IsMpegVideoEncoding(params.codec)) {
        m_entry.reset(new CBox_mp4v);
    } else if (IsH264Encoding(params.codec)) {
        m_entry.reset(new CBox_avc1);
    } else if (params.codec == ENC_H265) {
        m_entry.reset(new CBox_hvc1);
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
    // The version and flags word and the entry count.
    m_contentSize = 8;
    if (m_entry) {
        m_entry->Refresh();
        m_contentSize += m_entry->GetSize();
    }
    UpdateSize();
}

uint32_t CBox_stsd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    out.PutU32BE(0);
    // The count follows the same test as Refresh, so a track without an entry yields a valid,
    // empty list of eight content bytes.
    out.PutU32BE(m_entry ? 1 : 0);
    WriteChild(m_entry.get(), out);
    return CheckWritten(out, start, "CBox_stsd:WriteData error!\n");
}
