#include "parse/core/signature_registry.h"

#include <deque>
#include <map>
#include <new>

CSignatureRegistry& CSignatureRegistry::Instance()
{
    static CSignatureRegistry registry;
    return registry;
}

void CSignatureRegistry::EnsureFilled()
{
    if (m_filled.load(std::memory_order_acquire))
        return;
    vt::CScopedLock hold(m_lock);
    if (m_filled.load(std::memory_order_relaxed))
        return;
    size_t count = 0;
    const InputFormat* formats = InputFormats(&count);
    for (size_t i = 0; i < count; ++i) {
        for (const Signature& s : formats[i].signatures) {
            if (s.rule == SIGNATURE_UNUSED)
                continue;
            m_entries[s.key] = Entry{formats[i].creator, s.rule};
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

SignatureRule CSignatureRegistry::RuleOf(uint32_t key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? SIGNATURE_UNUSED : it->second.rule;
}

uint32_t SignatureStreamType(uint32_t key)
{
    const InputFormat* format = FormatOfSignature(key);
    return format ? format->streamType : STREAM_NONE;
}

namespace {

constexpr int64_t kTransportPacket = 188;

// The leading bytes a window must share with a run rule's key.
uint32_t RunMask(SignatureRule rule)
{
    return rule == SIGNATURE_QR_HEADER_RUN ? 0xFFFF0000u : 0xFF000000u;
}

// The rules for signatures too common to trust on one sighting. The runs of
// transport packets and 'Q' 'R' headers may begin at any sighting, so that a
// stray 0x47 or "QR" in other data before them (a garbage prefix, a cut in
// the middle of a packet) does not hide the run that follows.
class CProbeScan {
public:
    CProbeScan(const CInputBuffer& input, const CSignatureRegistry& registry) : m_input(input), m_registry(registry) {}

    // True when the window ending at position i decides the format; *key is
    // then the registry key to use.
    bool Examine(uint32_t window, int64_t i, uint32_t* key)
    {
        LearnQrLengths(i);
        const SignatureRule rule = m_registry.RuleOf(window);
        if (rule != SIGNATURE_UNUSED) {
            if (rule == SIGNATURE_SECOND_SIGHTING && ++m_hits[window] < 2)
                return false;
            *key = window;
            return true;
        }
        for (const Signature& run : m_registry.RunSignatures()) {
            if ((window & RunMask(run.rule)) != run.key)
                continue;
            *key = run.key;
            return run.rule == SIGNATURE_QR_HEADER_RUN ? QrHeaderRun(i - 3) : PacketRun(i - 3);
        }
        return false;
    }

private:
    // A header at start whose length leads to the header at next makes the
    // run ending at next one header longer than the run ending at start.
    bool QrHeaderRun(int64_t start)
    {
        uint32_t run = 1;
        auto it = m_qrRunAt.find(start);
        if (it != m_qrRunAt.end())
            run += it->second;
        if (run >= 3)
            return true;
        m_qrWaiting.push_back({start, run});
        return false;
    }

    // A header's length is read once its four bytes are scanned, so that a
    // later block cannot change what an earlier window decided.
    void LearnQrLengths(int64_t scanned)
    {
        while (!m_qrWaiting.empty() && m_qrWaiting.front().start + 7 <= scanned) {
            const QrSighting s = m_qrWaiting.front();
            m_qrWaiting.pop_front();
            const int64_t next = s.start + LengthAt(s.start + 4);
            uint32_t& run = m_qrRunAt[next];
            if (run < s.run)
                run = s.run;
        }
        // Runs that end before the scan position can no longer be met.
        while (!m_qrRunAt.empty() && m_qrRunAt.begin()->first < scanned - 3)
            m_qrRunAt.erase(m_qrRunAt.begin());
    }

    uint32_t LengthAt(int64_t p) const
    {
        return static_cast<uint32_t>(m_input.ByteAt(p)) | (static_cast<uint32_t>(m_input.ByteAt(p + 1)) << 8) |
               (static_cast<uint32_t>(m_input.ByteAt(p + 2)) << 16) |
               (static_cast<uint32_t>(m_input.ByteAt(p + 3)) << 24);
    }

    // Three sync bytes 188 apart, this one the last of them, each before a
    // header that a decoder would take: no transport error flagged and not
    // the reserved adaptation field control 00. Video data holds such byte
    // patterns by chance (a picture of a test pattern did, three sync bytes
    // with the error flag set), and a decoder drops those packets anyway.
    bool PacketRun(int64_t start) const
    {
        if (start < 2 * kTransportPacket)
            return false;
        for (int64_t at = start - 2 * kTransportPacket; at <= start; at += kTransportPacket) {
            if (m_input.ByteAt(at) != 0x47u || (m_input.ByteAt(at + 1) & 0x80u) != 0 ||
                (m_input.ByteAt(at + 3) & 0x30u) == 0)
                return false;
        }
        return true;
    }

    struct QrSighting {
        int64_t start;
        uint32_t run;
    };

    const CInputBuffer& m_input;
    const CSignatureRegistry& m_registry;
    std::map<uint32_t, uint32_t> m_hits;
    std::deque<QrSighting> m_qrWaiting;
    // Position where a header run would continue, and that run's length.
    std::map<int64_t, uint32_t> m_qrRunAt;
};

}  // namespace

bool ProbeFormat(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match)
{
    CSignatureRegistry& registry = CSignatureRegistry::Instance();
    registry.EnsureFilled();
    CProbeScan scan(input, registry);
    const int64_t total = input.Size();
    uint32_t window = 0xFFFFFFFFu;
    for (int64_t i = 0; i < total; ++i) {
        window = (window << 8) | input.ByteAt(i);
        uint32_t key = 0;
        if (i < 3 || !scan.Examine(window, i, &key))
            continue;
        FormatCreator creator = nullptr;
        registry.Find(key, &creator);
        match->key = key;
        match->parser.reset(creator ? creator(kCreateStreamParser, bufferSize) : nullptr);
        return true;
    }
    return false;
}

std::unique_ptr<CParserBase> CreateParserOfType(uint32_t streamType, uint32_t bufferSize, bool* known)
{
    const InputFormat* format = FormatOfStreamType(streamType);
    *known = format && format->ofType != OF_TYPE_PROBED;
    if (!*known || !format->creator)
        return nullptr;
    const uint32_t size = format->ofType == OF_TYPE_DIRECT_SIZED ? bufferSize : 0;
    return std::unique_ptr<CParserBase>(format->creator(kCreateStreamParser, size));
}
