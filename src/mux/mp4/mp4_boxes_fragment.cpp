/*
 * Writes the leaf boxes of fragmented MP4, those that announce fragments in the moov and those
 * that describe one fragment. Most have a fixed size, set once in the constructor. CBox_trun is
 * the exception: its constructor looks through the samples to decide which fields an entry has,
 * and Flags, Refresh and WriteData all follow that decision, so they must be changed together.
 */
#include "mux/mp4/mp4_boxes_fragment.h"

#include "mux/common/byte_sink.h"

namespace {

constexpr uint32_t kTfhdDefaultBaseIsMoof = 0x020000;
constexpr uint32_t kTrunDataOffset = 0x000001;
constexpr uint32_t kTrunDuration = 0x000100;
constexpr uint32_t kTrunSize = 0x000200;
constexpr uint32_t kTrunFlags = 0x000400;
constexpr uint32_t kTrunCompositionOffset = 0x000800;

// Version and 24-bit flags of a full box.
void PutFullBoxHeader(CByteSink& out, uint32_t version, uint32_t flags)
{
    // The version takes the top byte: version 1 with flags 0xF01 gives 0x01000F01.
    out.PutU32BE(version << 24 | (flags & 0xFFFFFF));
}

}  // namespace

CBox_mehd::CBox_mehd(uint64_t duration) : CBox(BOX_MEHD), m_duration(duration)
{
    m_contentSize = 12;
    UpdateSize();
}

uint32_t CBox_mehd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    // Version 1 makes the duration eight bytes wide. It starts after the 8-byte box header and
    // this word, at the 12 that kDurationAt names.
    PutFullBoxHeader(out, 1, 0);
    out.PutU64BE(m_duration);
    return CheckWritten(out, start, "CBox_mehd:WriteData error!\n");
}

CBox_trex::CBox_trex(uint32_t trackId, uint32_t defaultSampleFlags)
    : CBox(BOX_TREX), m_trackId(trackId), m_defaultSampleFlags(defaultSampleFlags)
{
    m_contentSize = 24;
    UpdateSize();
}

uint32_t CBox_trex::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    PutFullBoxHeader(out, 0, 0);
    out.PutU32BE(m_trackId);
    // Sample description 1; duration and size are given in every run.
    out.PutU32BE(1);
    out.PutU32BE(0);
    out.PutU32BE(0);
    // Applies to the samples of runs that carry no flags of their own.
    out.PutU32BE(m_defaultSampleFlags);
    return CheckWritten(out, start, "CBox_trex:WriteData error!\n");
}

CBox_mfhd::CBox_mfhd(uint32_t sequenceNumber) : CBox(BOX_MFHD), m_sequenceNumber(sequenceNumber)
{
    m_contentSize = 8;
    UpdateSize();
}

uint32_t CBox_mfhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    PutFullBoxHeader(out, 0, 0);
    out.PutU32BE(m_sequenceNumber);
    return CheckWritten(out, start, "CBox_mfhd:WriteData error!\n");
}

CBox_tfhd::CBox_tfhd(uint32_t trackId) : CBox(BOX_TFHD), m_trackId(trackId)
{
    // No optional field is flagged, so only the version and flags word and the track ID follow.
    m_contentSize = 8;
    UpdateSize();
}

uint32_t CBox_tfhd::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    PutFullBoxHeader(out, 0, kTfhdDefaultBaseIsMoof);
    out.PutU32BE(m_trackId);
    return CheckWritten(out, start, "CBox_tfhd:WriteData error!\n");
}

CBox_tfdt::CBox_tfdt(uint64_t baseMediaDecodeTime) : CBox(BOX_TFDT), m_time(baseMediaDecodeTime)
{
    m_contentSize = 12;
    UpdateSize();
}

uint32_t CBox_tfdt::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    PutFullBoxHeader(out, 1, 0);
    out.PutU64BE(m_time);
    return CheckWritten(out, start, "CBox_tfdt:WriteData error!\n");
}

CBox_trun::CBox_trun(std::vector<Fmp4SampleEntry> samples, bool perSampleFlags)
    : CBox(BOX_TRUN), m_samples(std::move(samples)), m_perSampleFlags(perSampleFlags)
{
    // The flag holds for the whole run: one sample with an offset makes every entry carry one,
    // zeros included. The loop reads m_samples because the parameter has been moved from.
    for (const Fmp4SampleEntry& sample : m_samples)
        m_offsets = m_offsets || sample.compositionOffset != 0;
    Refresh();
}

uint32_t CBox_trun::Flags() const
{
    // 0x301 at the least, 0xF01 with both optional fields.
    return kTrunDataOffset | kTrunDuration | kTrunSize | (m_perSampleFlags ? kTrunFlags : 0) |
           (m_offsets ? kTrunCompositionOffset : 0);
}

void CBox_trun::Refresh()
{
    // Each entry has a duration and a size, plus four bytes for each optional field. The 12 are
    // the version and flags, the sample count and the data offset. Three samples with both fields
    // take 12 + 3 * 16 = 60 bytes.
    const uint32_t entry = 8 + (m_perSampleFlags ? 4 : 0) + (m_offsets ? 4 : 0);
    m_contentSize = 12 + entry * static_cast<uint32_t>(m_samples.size());
    UpdateSize();
}

uint32_t CBox_trun::WriteData(CByteSink& out)
{
    const size_t start = out.Position();
    // Version 1: the offsets are signed.
    PutFullBoxHeader(out, m_offsets ? 1 : 0, Flags());
    out.PutU32BE(static_cast<uint32_t>(m_samples.size()));
    // Still 0 unless SetDataOffset was called before writing.
    out.PutU32BE(m_dataOffset);
    for (const Fmp4SampleEntry& sample : m_samples) {
        // The fields must stand in this order, as a reader finds them from the flags alone.
        out.PutU32BE(sample.duration);
        out.PutU32BE(sample.size);
        if (m_perSampleFlags)
            out.PutU32BE(sample.flags);
        // A negative offset keeps its bit pattern: -1000 is written as 0xFFFFFC18, which version 1
        // reads as signed.
        if (m_offsets)
            out.PutU32BE(static_cast<uint32_t>(sample.compositionOffset));
    }
    return CheckWritten(out, start, "CBox_trun:WriteData error!\n");
}
