/*
 * Builds the leaf boxes of fragmented MP4 as finished byte strings. Each function chains fields in
 * file order through CContent, whose Box call hands the collected bytes to a new CFragLeaf. Fields
 * are big-endian, and optional ones must agree with the version and flags written first, since a
 * reader derives the layout from those.
 */
#include "mux/mp4/fmp4_boxes.h"

#include <cstring>

namespace {

// Builds a box's content front to back.
class CContent {
public:
    CContent& U8(uint32_t v)
    {
        m_bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    CContent& U32(uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.push_back(static_cast<uint8_t>(v >> shift));
        return *this;
    }
    CContent& U64(uint64_t v) { return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v)); }
    CContent& FourCc(const char* code)
    {
        // Copies exactly four bytes without a terminator, so code must have at least four
        // characters.
        m_bytes.insert(m_bytes.end(), code, code + 4);
        return *this;
    }
    // Version and 24-bit flags of a full box.
    CContent& Full(uint32_t version, uint32_t flags) { return U32(version << 24 | (flags & 0xFFFFFF)); }
    // Moves the bytes out, so this must be the last call on a builder.
    std::unique_ptr<CFragLeaf> Box(const char* fourCc) { return std::unique_ptr<CFragLeaf>(new CFragLeaf(fourCc, std::move(m_bytes))); }

private:
    std::vector<uint8_t> m_bytes;
};

constexpr uint32_t kTfhdDefaultBaseIsMoof = 0x020000;
// The per-sample bits rise in the order MakeTrun writes their fields: duration, size, flags,
// offset.
constexpr uint32_t kTrunDataOffset = 0x000001;
constexpr uint32_t kTrunDuration = 0x000100;
constexpr uint32_t kTrunSize = 0x000200;
constexpr uint32_t kTrunFlags = 0x000400;
constexpr uint32_t kTrunCompositionOffset = 0x000800;

}  // namespace

std::unique_ptr<CFragLeaf> MakeFragmentedFtyp()
{
    return CContent().FourCc("iso6").U32(0).FourCc("iso6").FourCc("iso5").FourCc("mp41").Box("ftyp");
}

std::unique_ptr<CFragLeaf> MakeEmptySampleTable(const char* fourCc)
{
    CContent content;
    content.Full(0, 0);
    // stsz has a default sample size before its count.
    if (std::strcmp(fourCc, "stsz") == 0)
        content.U32(0);
    return content.U32(0).Box(fourCc);
}

std::unique_ptr<CFragLeaf> MakeMehd(uint64_t duration)
{
    // Version 1 makes the duration 64-bit; it follows 8 header bytes and 4 of version and flags,
    // which is kMehdDurationAt.
    return CContent().Full(1, 0).U64(duration).Box("mehd");
}

std::unique_ptr<CFragLeaf> MakeTrex(uint32_t trackId, uint32_t defaultSampleFlags)
{
    // Sample description 1; duration and size are given in every run.
    return CContent().Full(0, 0).U32(trackId).U32(1).U32(0).U32(0).U32(defaultSampleFlags).Box("trex");
}

std::unique_ptr<CFragLeaf> MakeMfhd(uint32_t sequenceNumber)
{
    return CContent().Full(0, 0).U32(sequenceNumber).Box("mfhd");
}

std::unique_ptr<CFragLeaf> MakeTfhd(uint32_t trackId)
{
    return CContent().Full(0, kTfhdDefaultBaseIsMoof).U32(trackId).Box("tfhd");
}

std::unique_ptr<CFragLeaf> MakeTfdt(uint64_t baseMediaDecodeTime)
{
    return CContent().Full(1, 0).U64(baseMediaDecodeTime).Box("tfdt");
}

std::unique_ptr<CFragLeaf> MakeTrun(const std::vector<Fmp4SampleEntry>& samples, uint32_t dataOffset,
                                    bool perSampleFlags)
{
    // One non-zero offset gives every sample the field, as all entries of a run share one layout.
    bool offsets = false;
    for (const Fmp4SampleEntry& sample : samples)
        offsets = offsets || sample.compositionOffset != 0;
    const uint32_t flags = kTrunDataOffset | kTrunDuration | kTrunSize | (perSampleFlags ? kTrunFlags : 0) |
                           (offsets ? kTrunCompositionOffset : 0);
    // Version 1: the offsets are signed.
    CContent content;
    // With flags and offsets, two samples take 12 + 2 * 16 = 44 content bytes, whatever dataOffset
    // is.
    content.Full(offsets ? 1 : 0, flags).U32(static_cast<uint32_t>(samples.size())).U32(dataOffset);
    for (const Fmp4SampleEntry& sample : samples) {
        content.U32(sample.duration).U32(sample.size);
        if (perSampleFlags)
            content.U32(sample.flags);
        if (offsets)
            content.U32(static_cast<uint32_t>(sample.compositionOffset));
    }
    return content.Box("trun");
}

std::unique_ptr<CFragLeaf> MakeTfra(uint32_t trackId, const std::vector<Fmp4RandomAccess>& entries)
{
    // Traf and trun numbers in one byte each, sample numbers in four.
    CContent content;
    // The low six bits hold three field lengths minus one: 3 is 00 00 11, so 1, 1 and 4 bytes.
    content.Full(1, 0).U32(trackId).U32(0x00000003).U32(static_cast<uint32_t>(entries.size()));
    // An entry takes 22 bytes. The run number is fixed at 1, and a trafNumber above 255 would lose
    // its upper bits.
    for (const Fmp4RandomAccess& entry : entries)
        content.U64(entry.time).U64(entry.moofOffset).U8(entry.trafNumber).U8(1).U32(entry.sampleNumber);
    return content.Box("tfra");
}

std::unique_ptr<CFragLeaf> MakeMfro(uint32_t mfraSize)
{
    // mfraSize counts the whole mfra, including the 16 bytes of this box.
    return CContent().Full(0, 0).U32(mfraSize).Box("mfro");
}
