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
    // The registered key and rule that a window stands for: the key itself,
    // or a run rule's key for a window that only begins like it. False for a
    // window no rule takes.
    bool Lookup(uint32_t window, Signature* signature) const
    {
        if (!m_firstBytes[window >> 24])
            return false;
        return LookupSlow(window, signature);
    }

private:
    struct Entry {
        FormatCreator creator;
        SignatureRule rule;
    };

    bool LookupSlow(uint32_t window, Signature* signature) const;

    std::map<uint32_t, Entry> m_entries;
    std::vector<Signature> m_runs;
    // The first bytes of every key, so that most windows are passed over
    // with one look.
    bool m_firstBytes[256] = {};
    std::atomic<bool> m_filled{false};
    vt::CLock m_lock;
};

struct ProbeMatch {
    uint32_t key = 0;
    std::unique_ptr<CParserBase> parser;
};

// Recognises a stream's format while its bytes arrive. Each sighting of a
// key is judged by the bytes around it (probe_evidence.h); the first one
// accepted, in stream order, decides, and one whose evidence has not arrived
// yet holds the decision back. Sightings judged for good are not looked at
// again, and the data kept for the next block is bounded by the carry
// buffer, so input of any length that shows no format costs one pass and
// never overflows.
class CFormatProbe {
public:
    // True on a match, with the parser its creator made (none for a format
    // without a stream parser).
    bool Probe(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match);
    // The first buffered position the next Probe needs.
    int64_t KeepFrom(const CInputBuffer& input) const;

private:
    // Stream offset of the first window not judged for good.
    uint64_t m_resume = 0;
    // The stream opened like a file of another kind.
    bool m_foreign = false;
};

// One probe over everything buffered, as the first block would see it.
bool ProbeFormat(const CInputBuffer& input, uint32_t bufferSize, ProbeMatch* match);

// The stream type a registry key stands for, whether or not its stream parser
// exists; STREAM_NONE for the keys of files without one (MP4, ASF).
uint32_t SignatureStreamType(uint32_t key);

// The parser made directly for an explicit stream type, or null for a type
// that is probed instead; *known tells the two cases apart.
std::unique_ptr<CParserBase> CreateParserOfType(uint32_t streamType, uint32_t bufferSize, bool* known);

#endif
