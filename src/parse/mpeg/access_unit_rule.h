// Where a codec's access units begin in its elementary stream: one small rule
// per video encoding, which the frame assembler asks at every start code.
#ifndef VINTREL_PARSE_ACCESS_UNIT_RULE_H
#define VINTREL_PARSE_ACCESS_UNIT_RULE_H

#include <cstdint>
#include <memory>

class CAccessUnitRule {
public:
    virtual ~CAccessUnitRule() = default;

    // True when the rule looks at every start code in the stream; false when
    // only the first bytes of a payload can begin a frame.
    virtual bool ScansUnits() const { return true; }
    // unit points at the byte after a start code, with available bytes from
    // there. True when it begins a new access unit; *needMore when the
    // decision needs a byte that has not arrived (asked again with more).
    virtual bool StartsAccessUnit(const uint8_t* unit, uint32_t available, bool* needMore) = 0;
    // For rules that do not scan: whether a payload begins a new frame.
    virtual bool PayloadStartsFrame(const uint8_t*, uint32_t) const { return false; }
    // Whether a zero byte before a start code ends the frame before it (MPEG
    // video's stuffing, which its decoders read as the end of a slice)
    // rather than beginning the next (H.264's four-byte start codes).
    virtual bool ZeroBeforeStartCodeEndsFrame() const { return false; }
    // A new frame begins here: forget what the gathered one held.
    virtual void Restart() = 0;
};

// The rule of a video encoding (ENC_*); null for one without a rule.
std::unique_ptr<CAccessUnitRule> CreateAccessUnitRule(uint32_t encoding);

#endif
