// Whether a stream opens as a bare H.264 or H.265 elementary stream: such a
// stream carries no header of its own, so the units it opens with are the
// evidence.
#ifndef VINTREL_PARSE_NAL_STREAM_EVIDENCE_H
#define VINTREL_PARSE_NAL_STREAM_EVIDENCE_H

#include <cstdint>

#include "parse/core/input_buffer.h"
#include "parse/core/probe_evidence.h"

// The start code at p (its first byte) opens the stream when only zero bytes
// lie before it; the units from there up to the end of the first picture
// parameter set must be those a stream of the key's codec opens with, and
// its parameter sets must parse.
Verdict JudgeNalStream(const CInputBuffer& input, int64_t p, uint32_t key, int64_t span);

#endif
