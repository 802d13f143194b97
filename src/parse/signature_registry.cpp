#include "parse/signature_registry.h"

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
    m_creators = {
        {kKeyFixedBlock, CreateFixedBlockParser},
        {kKeyQrpt, CreateQrptParser},
        {kKeyAvi, CreateAviStreamParser},
        {kKeyWave, CreateWaveParser},
        {kKeyProgramStream, CreateProgramStreamParser},
        {kKeyTransportStream, CreateTransportStreamParser},
        {kKeyFtyp, nullptr},
        {kKeyQrav, CreateQravParser},
        {kKeyQravTrailer, CreateQravParser},
        {kKeyQrii, CreateQravParser},
        {kKeyPrivateFC, CreatePrivateFrameParser},
        {kKeyPrivateFD, CreatePrivateFrameParser},
        {kKeyPrivateFA, CreatePrivateFrameParser},
        {kKeyPrivateFB, CreatePrivateFrameParser},
        {kKeyMpeg4Vop, CreateMpeg4EsParser},
        {kKeyAudioFrame, CreateAudioFrameParser},
        {kKeyAsfProperties, nullptr},
        {kKeyQrPrefix, CreateQrPrefixParser},
    };
    m_filled.store(true, std::memory_order_release);
}

bool CSignatureRegistry::Find(uint32_t key, FormatCreator* creator) const
{
    auto it = m_creators.find(key);
    if (it == m_creators.end())
        return false;
    *creator = it->second;
    return true;
}

uint32_t SignatureStreamType(uint32_t key)
{
    switch (key) {
    case kKeyFixedBlock:
        return 5;
    case kKeyQrpt:
        return 3;
    case kKeyAvi:
        return 14;
    case kKeyWave:
        return 17;
    case kKeyProgramStream:
        return 7;
    case kKeyTransportStream:
        return 12;
    case kKeyQrav:
    case kKeyQravTrailer:
    case kKeyQrii:
        return 8;
    case kKeyPrivateFA:
    case kKeyPrivateFB:
    case kKeyPrivateFC:
    case kKeyPrivateFD:
        return 4;
    case kKeyMpeg4Vop:
        return 11;
    case kKeyAudioFrame:
        return 6;
    case kKeyQrPrefix:
        return 16;
    default:
        return 0;
    }
}

namespace {

constexpr int64_t kTransportPacket = 188;

// The rules for signatures too common to trust on one sighting. The runs of
// transport packets and 'Q' 'R' headers may begin at any sighting, so that a
// stray 0x47 or "QR" in other data before them (a garbage prefix, a cut in
// the middle of a packet) does not hide the run that follows.
class CProbeScan {
public:
    explicit CProbeScan(const CInputBuffer& input) : m_input(input) {}

    // True when the window ending at position i decides the format; *key is
    // then the registry key to use.
    bool Examine(uint32_t window, int64_t i, uint32_t* key)
    {
        LearnQrLengths(i);
        FormatCreator creator = nullptr;
        if (CSignatureRegistry::Instance().Find(window, &creator)) {
            if (window == kKeyMpeg4Vop && ++m_vopHits < 2)
                return false;
            if (window == kKeyAudioFrame && ++m_audioHits < 2)
                return false;
            *key = window;
            return true;
        }
        if ((window >> 16) == 0x5152u) {
            *key = kKeyQrPrefix;
            return QrHeaderRun(i - 3);
        }
        if ((window >> 24) == 0x47u) {
            *key = kKeyTransportStream;
            return PacketRun(i - 3);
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

    // Three sync bytes 188 apart, this one the last of them.
    bool PacketRun(int64_t start) const
    {
        return start >= 2 * kTransportPacket && m_input.ByteAt(start - kTransportPacket) == 0x47u &&
               m_input.ByteAt(start - 2 * kTransportPacket) == 0x47u;
    }

    struct QrSighting {
        int64_t start;
        uint32_t run;
    };

    const CInputBuffer& m_input;
    uint32_t m_vopHits = 0;
    uint32_t m_audioHits = 0;
    std::deque<QrSighting> m_qrWaiting;
    // Position where a header run would continue, and that run's length.
    std::map<int64_t, uint32_t> m_qrRunAt;
};

}  // namespace

bool ProbeFormat(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match)
{
    CSignatureRegistry& registry = CSignatureRegistry::Instance();
    registry.EnsureFilled();
    CProbeScan scan(input);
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
        match->parser.reset(creator ? creator(1, bufferSize) : nullptr);
        return true;
    }
    return false;
}

std::unique_ptr<CParserBase> CreateParserOfType(uint32_t streamType, uint32_t bufferSize, bool* known)
{
    *known = true;
    switch (streamType) {
    case 16:
        return std::unique_ptr<CParserBase>(CreateQrPrefixParser(1, 0));
    case 14:
        return std::unique_ptr<CParserBase>(CreateAviStreamParser(1, 0));
    case 8:
        return std::unique_ptr<CParserBase>(CreateQravParser(1, 0));
    case 7:
        return std::unique_ptr<CParserBase>(CreateProgramStreamParser(1, bufferSize));
    case 12:
        return std::unique_ptr<CParserBase>(CreateTransportStreamParser(1, bufferSize));
    case 4:
        return std::unique_ptr<CParserBase>(CreatePrivateFrameParser(1, 0));
    case 3:
        return std::unique_ptr<CParserBase>(CreateQrptParser(1, 0));
    case 5:
        return std::unique_ptr<CParserBase>(CreateFixedBlockParser(1, bufferSize));
    default:
        *known = false;
        return nullptr;
    }
}
