// Bare H.264 elementary streams (Annex B byte streams, as .264/.h264 files
// and camera dumps hold them): cut into access units, described by the H.264
// analysis over the whole stream, and given the order in which their
// pictures are shown, since the stream carries no time stamps.
#ifndef VINTREL_PARSE_H264_ES_PARSER_H
#define VINTREL_PARSE_H264_ES_PARSER_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/core/key_frame_carry.h"
#include "parse/core/parser_base.h"
#include "parse/mpeg/access_unit_rule.h"
#include "parse/es/presentation_order.h"

struct H264Stream;

class CH264EsParser : public CParserBase {
public:
    CH264EsParser();
    ~CH264EsParser() override;
    CH264EsParser(const CH264EsParser&) = delete;
    CH264EsParser& operator=(const CH264EsParser&) = delete;

    int32_t Parse(CInputBuffer* input, CFrameSink* sink) override;
    uint32_t GetStreamType() override { return STREAM_H264_ES; }
    // The last access unit ends with the data; the pictures held back for
    // their order go out.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

private:
    // Describes the access unit of the input's bytes [from, to) and queues it.
    void TakeAccessUnit(const CInputBuffer& input, int64_t from, int64_t to);
    void Describe(const std::vector<uint8_t>& bytes, FrameInfo* record, CPresentationOrder::Picture* picture);
    // Hands on the held pictures whose place in output order is known.
    void Deliver(CFrameSink* sink);

    std::unique_ptr<CAccessUnitRule> m_rule;
    // Stream positions: where the access unit being gathered begins, and
    // where the search for the next start code goes on.
    uint64_t m_unitStart = 0;
    uint64_t m_scanFrom = 0;
    CPresentationOrder m_order;
    H264Stream* m_stream = nullptr;
    uint32_t m_sequence = 1;
    bool m_rateWarned = false;
    FrameInfo m_lastDescribed{};
    // Pictures held back until their order is known, and the bytes of those
    // delivered by the call under way, which stay valid until the next one.
    std::deque<std::vector<uint8_t>> m_held;
    std::deque<FrameInfo> m_heldRecords;
    std::vector<std::vector<uint8_t>> m_delivered;
};

CParserBase* CreateH264EsParser(uint32_t mode, uint32_t bufferSize);

#endif
