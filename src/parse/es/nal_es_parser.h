// What bare H.264 and H.265 elementary streams (Annex B byte streams, as
// .264/.265 files and camera dumps hold them) have in common: cut into access
// units at the codec's rule, each described by the codec's analysis, and
// handed on with the order in which their pictures are shown, since the
// stream carries no time stamps.
#ifndef VINTREL_PARSE_NAL_ES_PARSER_H
#define VINTREL_PARSE_NAL_ES_PARSER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "media/frame_rate.h"
#include "parse/core/parser_base.h"
#include "parse/es/presentation_order.h"
#include "parse/mpeg/access_unit_rule.h"

class CNalEsParser : public CParserBase {
public:
    // encoding: the ENC_* value whose access-unit rule cuts the stream.
    explicit CNalEsParser(uint32_t encoding);
    CNalEsParser(const CNalEsParser&) = delete;
    CNalEsParser& operator=(const CNalEsParser&) = delete;

    int32_t Parse(CInputBuffer* input, CFrameSink* sink) override;
    // The last access unit ends with the data; the pictures held back for
    // their order go out.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

protected:
    // Fills what the codec's analysis says of one access unit: subType,
    // geometry, rate, and the picture's place in the order count. The record
    // comes with its type, stream type, encoding, field mode and sequence.
    // A field picture, and what pairs it with the other field of its frame.
    struct FieldPicture {
        bool field = false;  // false: a frame
        bool bottom = false;
        uint32_t frameNum = 0;
        bool idr = false;
        bool reference = false;
    };

    virtual void Describe(const std::vector<uint8_t>& bytes, FrameInfo* record,
                          CPresentationOrder::Picture* picture, FieldPicture* field) = 0;
    void SetReorderLimit(int32_t limit) { m_order.SetReorderLimit(limit); }
    // The rate the stream states (whole > 0, with the exact one where it is
    // known), or else the default, which a warning names once; codec names
    // the stream in it.
    void SetStreamRate(FrameInfo* record, uint32_t whole, FrameRate exact, const char* codec);

private:
    struct Unit {
        std::vector<uint8_t> bytes;
        FrameInfo record{};
        CPresentationOrder::Picture picture{0, false, false};
        FieldPicture field;
    };

    // Describes the access unit of the input's bytes [from, to) and queues
    // it; a field waits for the other field of its frame.
    void TakeAccessUnit(const CInputBuffer& input, int64_t from, int64_t to);
    static bool PairsWith(const FieldPicture& first, const FieldPicture& second);
    static void JoinFields(Unit* first, const Unit& second);
    // Numbers the access unit and holds it until its place is known.
    void Hold(Unit unit);
    // Hands on the held pictures whose place in output order is known.
    void Deliver(CFrameSink* sink);

    uint32_t m_encoding;
    std::unique_ptr<CAccessUnitRule> m_rule;
    bool m_rateWarned = false;
    // Stream positions: where the access unit being gathered begins, and
    // where the search for the next start code goes on.
    uint64_t m_unitStart = 0;
    uint64_t m_scanFrom = 0;
    CPresentationOrder m_order;
    uint32_t m_sequence = 1;
    Unit m_firstField;
    bool m_fieldWaiting = false;
    // Pictures held back until their order is known, and the bytes of those
    // delivered by the call under way, which stay valid until the next one.
    std::deque<std::vector<uint8_t>> m_held;
    std::deque<FrameInfo> m_heldRecords;
    std::vector<std::vector<uint8_t>> m_delivered;
};

#endif
