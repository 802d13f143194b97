#include "parse/core/nal_stream_evidence.h"

#include <memory>
#include <vector>

#include "h264/h264_parser.h"

namespace {

// Parameter sets come first; a stream that holds more units than these
// before them is not taken for one.
constexpr int kMostOpeningUnits = 16;

enum H264Unit : uint32_t { kH264Sei = 6, kH264Sps = 7, kH264Pps = 8, kH264Delimiter = 9 };
enum H265Unit : uint32_t { kH265Vps = 32, kH265Sps = 33, kH265Pps = 34, kH265Delimiter = 35, kH265PrefixSei = 39 };

bool OnlyZerosBefore(const CInputBuffer& input, int64_t p)
{
    if (input.StreamPosition(0) != 0)
        return false;
    for (int64_t q = p - 1; q >= 0; --q) {
        if (input.ByteAt(q) != 0)
            return false;
    }
    return true;
}

// The units one after the other: each from its header byte to the next
// start code.
class CUnitWalk {
public:
    CUnitWalk(const CInputBuffer& input, int64_t p, int64_t span) : m_input(input), m_start(p), m_span(span) {}

    // The unit whose header follows the start code at code; false with a
    // verdict when its end is not buffered or lies beyond the span.
    bool Next(int64_t code, int64_t* header, int64_t* end, Verdict* verdict) const
    {
        *header = code + 3;
        const int64_t next = m_input.FindStartCode(*header + 1);
        if (next < 0) {
            const int64_t size = static_cast<int64_t>(m_input.Size());
            *verdict = size - m_start > m_span ? Verdict::kReject : Verdict::kNeedMore;
            return false;
        }
        if (next - m_start > m_span) {
            *verdict = Verdict::kReject;
            return false;
        }
        *end = next;
        return true;
    }
    uint32_t At(int64_t q) const { return m_input.ByteAt(q); }
    const CInputBuffer& Input() const { return m_input; }

private:
    const CInputBuffer& m_input;
    int64_t m_start;
    int64_t m_span;
};

// The sequence and picture parameter sets parse with the checks every
// H.264 frame of the stream passes later.
bool H264ParameterSetsParse(const CInputBuffer& input, int64_t from, int64_t end)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(end - from));
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = input.ByteAt(from + static_cast<int64_t>(k));
    H264Stream* stream = H264_Stream_Open();
    if (!stream)
        return false;
    // A bare stream is carried as it is: a chroma format or sample width
    // the frame analysis does not describe does not make it another format.
    H264_Stream_AcceptAllFormats(stream);
    H264PictureInfo report{};
    const H264Frame frame{bytes.data(), static_cast<uint32_t>(bytes.size())};
    const bool parsed = H264_Stream_GetPictureInfo(stream, &frame, &report) == 0 && report.noSps == 0 &&
                        report.ppsLength > 0;
    H264_Stream_Close(stream);
    return parsed;
}

Verdict H264Opening(const CUnitWalk& walk, int64_t p)
{
    int64_t code = p;
    bool sps = false;
    for (int unit = 0; unit < kMostOpeningUnits; ++unit) {
        int64_t header = 0;
        int64_t end = 0;
        Verdict v;
        if (!walk.Next(code, &header, &end, &v))
            return v;
        const uint32_t h = walk.At(header);
        const uint32_t type = h & 0x1Fu;
        const bool reference = (h & 0x60u) != 0;
        if ((h & 0x80u) != 0)
            return Verdict::kReject;
        switch (type) {
        case kH264Delimiter:
            // primary_pic_type, then the stop bit.
            if (reference || unit != 0 || (walk.At(header + 1) & 0x1Fu) != 0x10u)
                return Verdict::kReject;
            break;
        case kH264Sei:
            if (reference)
                return Verdict::kReject;
            break;
        case kH264Sps:
            if (!reference)
                return Verdict::kReject;
            sps = true;
            break;
        case kH264Pps:
            if (!reference || !sps)
                return Verdict::kReject;
            return H264ParameterSetsParse(walk.Input(), p, end) ? Verdict::kAccept : Verdict::kReject;
        default:
            return Verdict::kReject;
        }
        code = end;
    }
    return Verdict::kReject;
}

// Two header bytes: forbidden bit 0, layer 0, a temporal id; parameter sets
// belong to temporal layer 0.
bool H265Header(uint32_t h0, uint32_t h1, uint32_t* type)
{
    *type = (h0 >> 1) & 0x3Fu;
    const uint32_t layer = (h0 & 1u) << 5 | h1 >> 3;
    const uint32_t temporalIdPlus1 = h1 & 7u;
    if ((h0 & 0x80u) != 0 || layer != 0 || temporalIdPlus1 == 0)
        return false;
    const bool parameterSet = *type == kH265Vps || *type == kH265Sps || *type == kH265Pps;
    return !parameterSet || temporalIdPlus1 == 1;
}

Verdict H265Opening(const CUnitWalk& walk, int64_t p)
{
    int64_t code = p;
    bool vps = false;
    bool sps = false;
    for (int unit = 0; unit < kMostOpeningUnits; ++unit) {
        int64_t header = 0;
        int64_t end = 0;
        Verdict v;
        if (!walk.Next(code, &header, &end, &v))
            return v;
        uint32_t type = 0;
        if (end - header < 3 || !H265Header(walk.At(header), walk.At(header + 1), &type))
            return Verdict::kReject;
        switch (type) {
        case kH265Delimiter:
            if (unit != 0)
                return Verdict::kReject;
            break;
        case kH265PrefixSei:
            break;
        case kH265Vps:
            // vps_reserved_0xffff_16bits
            if (end - header < 6 || walk.At(header + 4) != 0xFFu || walk.At(header + 5) != 0xFFu)
                return Verdict::kReject;
            vps = true;
            break;
        case kH265Sps:
            // sps_max_sub_layers_minus1 is at most 6.
            if (!vps || ((walk.At(header + 2) >> 1) & 7u) == 7u)
                return Verdict::kReject;
            sps = true;
            break;
        case kH265Pps:
            return vps && sps ? Verdict::kAccept : Verdict::kReject;
        default:
            return Verdict::kReject;
        }
        code = end;
    }
    return Verdict::kReject;
}

}  // namespace

Verdict JudgeNalStream(const CInputBuffer& input, int64_t p, uint32_t key, int64_t span)
{
    if (!OnlyZerosBefore(input, p))
        return Verdict::kReject;
    const CUnitWalk walk(input, p, span);
    const bool h265 = key == kKeyH265Vps || key == kKeyH265Delimiter || key == kKeyH265Sei;
    return h265 ? H265Opening(walk, p) : H264Opening(walk, p);
}
