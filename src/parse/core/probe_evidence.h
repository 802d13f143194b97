// What the bytes around one sighting of a signature say about it: whether
// the frame, box or packet it would open is really there.
#ifndef VINTREL_PARSE_PROBE_EVIDENCE_H
#define VINTREL_PARSE_PROBE_EVIDENCE_H

#include <cstdint>

#include "parse/core/input_buffer.h"
#include "parse/core/input_formats.h"

enum class Verdict {
    kAccept,
    kReject,
    kNeedMore,  // the evidence lies in bytes not received yet
};

// The bytes a sighting may read before its key (the RIFF header before
// 'AVI ' and 'WAVE', the size before 'ftyp').
constexpr int64_t kEvidenceLookBehind = 8;

// Judges the window at p (its first byte) under the rule of key; span is the
// farthest the evidence may reach past p, beyond which a sighting is
// rejected. atStreamStart: the frame the key opens would begin at the
// stream's first byte.
Verdict JudgeSighting(const CInputBuffer& input, int64_t p, uint32_t key, SignatureRule rule, int64_t span,
                      bool atStreamStart);

#endif
