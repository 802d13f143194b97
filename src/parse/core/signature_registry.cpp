/*
 * Maps 4-byte keys to parser creators and judging rules, and finds the first acceptable key in a
 * stream that arrives block by block. The probe fills the shared table, slides a 4-byte window
 * over the buffered bytes, and has each hit judged by its surroundings before a parser is created.
 * Lookups take no lock, so the table must be filled before the first one and stays unchanged
 * afterwards. Between calls the probe remembers a stream offset, from which it resumes and from
 * which the bytes worth keeping are worked out.
 */
#include "parse/core/signature_registry.h"

#include <map>
#include <new>

#include "parse/core/probe_evidence.h"

CSignatureRegistry& CSignatureRegistry::Instance()
{
    static CSignatureRegistry registry;
    return registry;
}

void CSignatureRegistry::EnsureFilled()
{
    // The acquire pairs with the release store below: a thread that sees true also sees the
    // finished map, which is then read without the lock.
    if (m_filled.load(std::memory_order_acquire))
        return;
    vt::CScopedLock hold(m_lock);
    // Another thread may have filled the table while this one waited for the lock; filling twice
    // would add the run rules twice.
    if (m_filled.load(std::memory_order_relaxed))
        return;
    size_t count = 0;
    const InputFormat* formats = InputFormats(&count);
    for (size_t i = 0; i < count; ++i) {
        for (const Signature& s : formats[i].signatures) {
            if (s.rule == SIGNATURE_UNUSED)
                continue;
            m_entries[s.key] = Entry{formats[i].creator, s.rule};
            m_firstBytes[s.key >> 24] = true;
            if (s.rule == SIGNATURE_QR_HEADER_RUN || s.rule == SIGNATURE_PACKET_RUN)
                m_runs.push_back(s);
        }
    }
    m_filled.store(true, std::memory_order_release);
}

bool CSignatureRegistry::Find(uint32_t key, FormatCreator* creator) const
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    *creator = it->second.creator;
    return true;
}

namespace {

// The leading bytes a window must share with a run rule's key.
uint32_t RunMask(SignatureRule rule)
{
    // A packet run compares one byte and a QR header run two, so 0xAB12CDEF becomes 0xAB000000 or
    // 0xAB120000. A run key must have zeros in the remaining bytes to match.
    return rule == SIGNATURE_QR_HEADER_RUN ? 0xFFFF0000u : 0xFF000000u;
}

}  // namespace

bool CSignatureRegistry::LookupSlow(uint32_t window, Signature* signature) const
{
    // Exact keys go first, so a key that merely begins like a run keeps its own rule.
    auto it = m_entries.find(window);
    if (it != m_entries.end()) {
        *signature = Signature{window, it->second.rule};
        return true;
    }
    for (const Signature& run : m_runs) {
        if ((window & RunMask(run.rule)) == run.key) {
            *signature = run;
            return true;
        }
    }
    return false;
}

uint32_t SignatureStreamType(uint32_t key)
{
    const InputFormat* format = FormatOfSignature(key);
    return format ? format->streamType : STREAM_NONE;
}

bool CFormatProbe::Probe(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match)
{
    CSignatureRegistry& registry = CSignatureRegistry::Instance();
    registry.EnsureFilled();
    const int64_t size = input.Size();
    const uint64_t base = input.StreamPosition(0);
    if (!m_foreign && base == 0) {
        uint8_t first[4] = {};
        const size_t count = size < 4 ? static_cast<size_t>(size) : 4;
        for (size_t k = 0; k < count; ++k)
            first[k] = input.ByteAt(static_cast<int64_t>(k));
        bool undecided = false;
        m_foreign = OpensForeignFile(first, count, &undecided);
        // The resume offset is left alone, so the next call looks at the opening bytes again.
        if (undecided)
            return false;
    }
    if (m_foreign) {
        m_resume = input.StreamPosition(size);
        return false;
    }
    // What is kept for a waiting sighting must fit the carry buffer.
    const int64_t span = static_cast<int64_t>(input.Capacity()) - kEvidenceLookBehind;
    const int64_t from = m_resume > base ? static_cast<int64_t>(m_resume - base) : 0;
    uint32_t window = 0;
    // Three bytes are loaded ahead; the loop adds the fourth, so the window at i covers bytes i to
    // i + 3.
    for (int64_t i = from; i < from + 3 && i < size; ++i)
        window = window << 8 | input.ByteAt(i);
    for (int64_t i = from; i + 4 <= size; ++i) {
        window = window << 8 | input.ByteAt(i + 3);
        Signature signature{};
        if (!registry.Lookup(window, &signature))
            continue;
        const Verdict verdict =
            JudgeSighting(input, i, signature.key, signature.rule, span, input.StreamPosition(i) == 0);
        if (verdict == Verdict::kReject)
            continue;
        // Set before the verdict is acted on, so a sighting that needs more data is judged again
        // from its own first byte.
        m_resume = input.StreamPosition(i);
        if (verdict == Verdict::kNeedMore)
            return false;
        FormatCreator creator = nullptr;
        registry.Find(signature.key, &creator);
        match->key = signature.key;
        match->parser.reset(creator ? creator(kCreateStreamParser, bufferSize) : nullptr);
        return true;
    }
    // The last three bytes may begin a key that the next block completes: 100 bytes scanned from 0
    // test windows up to 96 and resume at 97.
    m_resume = input.StreamPosition(size > from + 3 ? size - 3 : from);
    return false;
}

int64_t CFormatProbe::KeepFrom(const CInputBuffer& input) const
{
    const int64_t size = input.Size();
    if (m_foreign)
        return size;
    // Everything since the stream's start is kept while it fits, so that the
    // parser chosen later reads the stream from there whatever the blocks
    // were. Beyond that the oldest half goes, never the bytes that a waiting
    // sighting still reads.
    const int64_t capacity = input.Capacity();
    if (size <= capacity)
        return 0;
    const uint64_t base = input.StreamPosition(0);
    const int64_t resume = m_resume > base ? static_cast<int64_t>(m_resume - base) : 0;
    const int64_t needed = resume > kEvidenceLookBehind ? resume - kEvidenceLookBehind : 0;
    // With 1000 bytes and a capacity of 600 the cut falls at 700; a sighting that needs bytes from
    // 650 on moves it back to 650.
    const int64_t half = size - capacity / 2;
    return half < needed ? half : needed;
}

bool ProbeFormat(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match)
{
    CFormatProbe probe;
    return probe.Probe(input, bufferSize, match);
}

std::unique_ptr<CParserBase> CreateParserOfType(uint32_t streamType, uint32_t bufferSize, bool* known)
{
    const InputFormat* format = FormatOfStreamType(streamType);
    *known = format && format->ofType != OF_TYPE_PROBED;
    // Null with *known true means that no parser could be made, not that the type should be
    // probed.
    if (!*known || !format->creator)
        return nullptr;
    const uint32_t size = format->ofType == OF_TYPE_DIRECT_SIZED ? bufferSize : 0;
    return std::unique_ptr<CParserBase>(format->creator(kCreateStreamParser, size));
}
