// Arbitrary MuxFrame sequences → the HLS segmenter, with a segment length
// taken from the input. Whatever the frames, the init segment (ftyp and
// moov) comes first; media segments are numbered from 1 on, each written
// front to back and ended exactly once, in order, after its bytes; each is
// whole moof and mdat pairs.
#include <map>
#include <string>
#include <vector>

#include "mux_frame_feed.h"

namespace {

// Gathers the muxer's output by part and checks the order of records as they arrive; the box
// structure is checked only after the muxer is gone. Numbers start at 1, so 0 in open and ended
// means no segment yet.
struct Parts {
    std::vector<uint8_t> init;
    std::map<uint32_t, std::vector<uint8_t>> segments;
    uint32_t open = 0;   // the segment bytes go to now
    uint32_t ended = 0;  // the last segment ended

    static int Receive(MuxOutput* record, void* user)
    {
        auto* self = static_cast<Parts*>(user);
        if (record->part == MUX_PART_SEGMENT_END) {
            // An end must name the segment that last got bytes and directly follow the last one
            // ended. With open and ended both 0, an end for segment 1 aborts, since it has had no
            // bytes.
            if (record->number != self->ended + 1 || record->number != self->open)
                std::abort();
            self->ended = record->number;
            return 0;
        }
        if (record->length == 0)
            return 0;
        if (!record->data)
            std::abort();
        std::vector<uint8_t>* to = nullptr;
        if (record->part == MUX_PART_INIT) {
            if (!self->segments.empty())
                std::abort();
            to = &self->init;
        } else if (record->part == MUX_PART_SEGMENT) {
            // Bytes may continue the open segment or start the next. Starting 2 while 1 has not
            // ended passes here, but then ending 1 fails against open and ending 2 fails against
            // ended + 1.
            if (self->init.empty() || record->number <= self->ended ||
                (record->number != self->open && record->number != self->open + 1))
                std::abort();
            self->open = record->number;
            to = &self->segments[record->number];
        } else {
            std::abort();
        }
        // Bounds memory at about 16 MiB per part. The size is tested before the append, so a part
        // below the limit is complete and one at or above it may be cut short.
        if (to->size() < (16u << 20))
            to->insert(to->end(), record->data, record->data + record->length);
        return 0;
    }
};

// The caller must make sure that four bytes exist at pos.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t pos)
{
    return static_cast<uint32_t>(bytes[pos]) << 24 | bytes[pos + 1] << 16 | bytes[pos + 2] << 8 | bytes[pos + 3];
}

std::vector<std::string> TopLevel(const std::vector<uint8_t>& bytes)
{
    std::vector<std::string> types;
    for (size_t pos = 0; pos < bytes.size();) {
        if (bytes.size() - pos < 8)
            std::abort();
        const size_t size = U32At(bytes, pos);
        // A size of at least 8 keeps the walk moving. This also rejects the special MP4 sizes 0
        // (to the end) and 1 (64-bit size follows).
        if (size < 8 || size > bytes.size() - pos)
            std::abort();
        types.emplace_back(bytes.begin() + static_cast<long>(pos) + 4, bytes.begin() + static_cast<long>(pos) + 8);
        pos += size;
    }
    return types;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vfuzz::InputReader in(data, size);
    Parts parts;
    MuxParams params{20, &parts, nullptr, nullptr, &Parts::Receive};
    MuxHandle muxer = Mux_Create(MUX_TYPE_HLS, &params);
    if (!muxer)
        return 0;
    // 0.1 s to 25.6 s.
    const std::string seconds = std::to_string((in.U8() + 1) / 10) + "." + std::to_string((in.U8() + 1) % 10);
    Mux_SetOption(muxer, "segment", seconds.c_str());
    Mux_Start(muxer, 0);
    while (!in.AtEnd()) {
        const MuxFrame frame = vfuzz::ReadFrame(in);
        Mux_InputFrame(muxer, &frame);
    }
    Mux_End(muxer, 0);
    Mux_Destroy(muxer);
    const std::vector<std::string> init = TopLevel(parts.init);
    if (init.size() != 2 || init[0] != "ftyp" || init[1] != "moov")
        std::abort();
    // Segments that got bytes but no end show here: bytes for 1 to 3 with ended at 2 abort.
    if (parts.ended != parts.segments.size())
        std::abort();
    for (const auto& [number, bytes] : parts.segments) {
        // Possibly truncated, so its last box might not fit.
        if (bytes.size() >= (16u << 20))
            continue;
        const std::vector<std::string> types = TopLevel(bytes);
        if (types.empty() || types.size() % 2 != 0)
            std::abort();
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i] != (i % 2 == 0 ? "moof" : "mdat"))
                std::abort();
        }
    }
    return 0;
}
