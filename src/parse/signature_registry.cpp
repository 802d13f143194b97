#include "parse/signature_registry.h"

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

// The rules for signatures too common to trust on one sighting.
class CProbeScan {
public:
    CProbeScan(const CInputBuffer& input, const CSignatureRegistry& registry) : m_input(input), m_registry(registry) {}

    // True when the window ending at position i decides the format; *key is
    // then the registry key to use.
    bool Examine(uint32_t window, int64_t i, uint32_t* key)
    {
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
            return run.rule == SIGNATURE_QR_HEADER_RUN ? QrHeaderRun(i - 3, i) : PacketRun(i - 3);
        }
        return false;
    }

private:
    bool QrHeaderRun(int64_t start, int64_t scanned)
    {
        if (m_qrCount < 3)
            m_qr[m_qrCount] = start;
        if (++m_qrCount < 3)
            return false;
        uint32_t first = 0;
        uint32_t second = 0;
        return LengthAt(m_qr[0] + 4, scanned, &first) && LengthAt(m_qr[1] + 4, scanned, &second) &&
               m_qr[1] - m_qr[0] == first && m_qr[2] - m_qr[1] == second;
    }

    // Reads only bytes already scanned, so that a later block cannot change
    // what an earlier window decided.
    bool LengthAt(int64_t p, int64_t scanned, uint32_t* value) const
    {
        if (p + 3 > scanned)
            return false;
        *value = static_cast<uint32_t>(m_input.ByteAt(p)) | (static_cast<uint32_t>(m_input.ByteAt(p + 1)) << 8) |
                 (static_cast<uint32_t>(m_input.ByteAt(p + 2)) << 16) |
                 (static_cast<uint32_t>(m_input.ByteAt(p + 3)) << 24);
        return true;
    }

    bool PacketRun(int64_t start)
    {
        if (m_syncCount < 3)
            m_sync[m_syncCount] = start;
        if (++m_syncCount != 3)
            return false;
        return m_sync[1] - m_sync[0] == kTransportPacket && m_sync[2] - m_sync[1] == kTransportPacket;
    }

    const CInputBuffer& m_input;
    const CSignatureRegistry& m_registry;
    std::map<uint32_t, uint32_t> m_hits;
    int64_t m_qr[3] = {0, 0, 0};
    uint32_t m_qrCount = 0;
    int64_t m_sync[3] = {0, 0, 0};
    uint32_t m_syncCount = 0;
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
