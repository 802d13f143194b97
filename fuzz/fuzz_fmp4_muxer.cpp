// Arbitrary MuxFrame sequences → the fragmented MP4 muxer, file or stream
// form. Whatever the frames, the output is ftyp and moov, then whole moof and
// mdat pairs whose runs point into their own mdat (and, for the file form, an
// mfra at the end); the stream form never goes back.
#include <string>

#include "mux_frame_feed.h"

namespace {

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t pos)
{
    return static_cast<uint32_t>(bytes[pos]) << 24 | bytes[pos + 1] << 16 | bytes[pos + 2] << 8 | bytes[pos + 3];
}

std::string TypeAt(const std::vector<uint8_t>& bytes, size_t pos)
{
    return std::string(bytes.begin() + static_cast<long>(pos) + 4, bytes.begin() + static_cast<long>(pos) + 8);
}

// Every trun in the boxes from begin to end names a data offset (from the
// moof's first byte) inside the mdat after the moof.
void CheckRuns(const std::vector<uint8_t>& bytes, size_t begin, size_t end, size_t moof, size_t mdat, size_t mdatEnd)
{
    for (size_t pos = begin; pos + 8 <= end;) {
        const size_t size = U32At(bytes, pos);
        if (size < 8 || size > end - pos)
            std::abort();
        const std::string type = TypeAt(bytes, pos);
        if (type == "traf") {
            CheckRuns(bytes, pos + 8, pos + size, moof, mdat, mdatEnd);
        } else if (type == "trun") {
            const size_t dataAt = moof + U32At(bytes, pos + 16);
            if (dataAt < mdat + 8 || dataAt > mdatEnd)
                std::abort();
        }
        pos += size;
    }
}

void CheckOutput(const vfuzz::OutputSink& sink, uint32_t type)
{
    if (type == MUX_TYPE_FMP4_STREAM && !sink.frontToBack)
        std::abort();
    const std::vector<uint8_t>& bytes = sink.image;
    // Output beyond the sink's bound is not kept.
    if (sink.delivered > (60u << 20))
        return;
    std::vector<std::string> types;
    for (size_t pos = 0; pos < bytes.size();) {
        if (bytes.size() - pos < 8)
            std::abort();
        const size_t size = U32At(bytes, pos);
        if (size < 8 || size > bytes.size() - pos)
            std::abort();
        types.push_back(TypeAt(bytes, pos));
        if (types.back() == "moof") {
            const size_t mdat = pos + size;
            if (bytes.size() - mdat < 8 || TypeAt(bytes, mdat) != "mdat")
                std::abort();
            CheckRuns(bytes, pos + 8, pos + size, pos, mdat, mdat + U32At(bytes, mdat));
        }
        pos += size;
    }
    if (types.size() < 2 || types[0] != "ftyp" || types[1] != "moov")
        std::abort();
    const size_t last = types.size() - (type == MUX_TYPE_FMP4 ? 1 : 0);
    if (type == MUX_TYPE_FMP4 && types.back() != "mfra")
        std::abort();
    for (size_t i = 2; i < last; ++i) {
        if (types[i] != ((i % 2) == 0 ? "moof" : "mdat"))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vfuzz::RunMuxer(data, size, MUX_TYPE_FMP4, MUX_TYPE_FMP4_STREAM, CheckOutput);
    return 0;
}
