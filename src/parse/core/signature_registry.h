// The process-wide table from 4-byte signatures to format-parser creators,
// filled from the input-format table, and the probe that recognises a
// stream's format from its first bytes.
#ifndef VINTREL_PARSE_SIGNATURE_REGISTRY_H
#define VINTREL_PARSE_SIGNATURE_REGISTRY_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "parse/core/input_buffer.h"
#include "parse/core/input_formats.h"
#include "parse/core/parser_base.h"
#include "platform/platform.h"

class CSignatureRegistry {
public:
    static CSignatureRegistry& Instance();

    // Fills the table on first use; later calls only read it.
    void EnsureFilled();
    // True when key is registered; *creator is then its creator, null for a
    // format without a stream parser.
    bool Find(uint32_t key, FormatCreator* creator) const;
    // The rule of a registered key; SIGNATURE_UNUSED for any other value.
    SignatureRule RuleOf(uint32_t key) const;
    // The keys whose rule also takes windows that only begin like them.
    const std::vector<Signature>& RunSignatures() const { return m_runs; }

private:
    struct Entry {
        FormatCreator creator;
        SignatureRule rule;
    };

    std::map<uint32_t, Entry> m_entries;
    std::vector<Signature> m_runs;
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
// exists; STREAM_NONE for the keys of files without one (MP4, ASF).
uint32_t SignatureStreamType(uint32_t key);

// The parser made directly for an explicit stream type, or null for a type
// that is probed instead; *known tells the two cases apart.
std::unique_ptr<CParserBase> CreateParserOfType(uint32_t streamType, uint32_t bufferSize, bool* known);

#endif
