// The process-wide table from 4-byte signatures to format-parser creators,
// and the probe that recognises a stream's format from its first bytes.
#ifndef VINTREL_PARSE_SIGNATURE_REGISTRY_H
#define VINTREL_PARSE_SIGNATURE_REGISTRY_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "parse/format_creators.h"
#include "parse/input_buffer.h"
#include "parse/parser_base.h"
#include "platform/platform.h"

// Keys read big-endian, first stream byte most significant.
constexpr uint32_t kKeyFixedBlock = 0x000001F2u;
constexpr uint32_t kKeyQrpt = 0x51525054u;
constexpr uint32_t kKeyAvi = 0x41564920u;
constexpr uint32_t kKeyWave = 0x57415645u;
constexpr uint32_t kKeyProgramStream = 0x000001BAu;
constexpr uint32_t kKeyTransportStream = 0x47000000u;
constexpr uint32_t kKeyFtyp = 0x66747970u;
constexpr uint32_t kKeyQrav = 0x51524156u;
constexpr uint32_t kKeyQravTrailer = 0x71726176u;
constexpr uint32_t kKeyQrii = 0x51524949u;
constexpr uint32_t kKeyPrivateFA = 0x000001FAu;
constexpr uint32_t kKeyPrivateFB = 0x000001FBu;
constexpr uint32_t kKeyPrivateFC = 0x000001FCu;
constexpr uint32_t kKeyPrivateFD = 0x000001FDu;
constexpr uint32_t kKeyMpeg4Vop = 0x000001B6u;
constexpr uint32_t kKeyAudioFrame = 0x000001F0u;
constexpr uint32_t kKeyAsfProperties = 0xA1DCAB8Cu;
constexpr uint32_t kKeyQrPrefix = 0x51520000u;

class CSignatureRegistry {
public:
    static CSignatureRegistry& Instance();

    // Fills the table on first use; later calls only read it.
    void EnsureFilled();
    // True when key is registered; *creator is then its creator, null for a
    // format without a stream parser.
    bool Find(uint32_t key, FormatCreator* creator) const;

private:
    std::map<uint32_t, FormatCreator> m_creators;
    std::atomic<bool> m_filled{false};
    vt::CLock m_lock;
};

struct ProbeMatch {
    uint32_t key = 0;
    std::unique_ptr<CParserBase> parser;
};

// Scans everything buffered for a signature; true on a match, with the parser
// its creator made (none for a format without a stream parser). The decision
// depends only on the bytes up to the matching window, so probing a longer
// prefix of the same stream gives the same answer.
bool ProbeFormat(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match);

// The stream type a registry key stands for, whether or not its stream parser
// exists; 0 for the keys of files without one (MP4, ASF).
uint32_t SignatureStreamType(uint32_t key);

// The parser made directly for an explicit stream type, or null for a type
// that is probed instead; *known tells the two cases apart.
std::unique_ptr<CParserBase> CreateParserOfType(uint32_t streamType, uint32_t bufferSize, bool* known);

#endif
