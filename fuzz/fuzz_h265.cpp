// Bytes → the H.265 analysis and the MP4 configuration record. The first
// byte chooses the mode: even, the rest is one access unit on a fresh
// stream; odd, the rest is a series of access units, each behind a two-byte
// big-endian length, all on one stream so that parameter sets and order
// counts carry over. Every unit of the input also goes to the hvcC record,
// which is then written through its bounded sink.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "h265/h265_stream.h"
#include "media/start_code.h"
#include "mux/common/byte_sink.h"
#include "mux/mp4/hevc_config.h"

namespace {

void Describe(CH265Stream* stream, CHevcConfig* config, const uint8_t* data, size_t size)
{
    // An exact-size copy, so that a read past the access unit is caught.
    std::vector<uint8_t> unit(data, data + size);
    H265PictureInfo info;
    stream->DescribeAccessUnit(unit.data(), unit.size(), &info);
    for (size_t at = FindStartCode(unit.data(), unit.size(), 0); at + 3 < unit.size();) {
        const size_t next = FindStartCode(unit.data(), unit.size(), at + 3);
        config->AddUnit(unit.data() + at + 3, next - at - 3);
        at = next;
    }
}

void WriteRecord(const CHevcConfig& config)
{
    std::vector<uint8_t> bytes(config.Size());
    CByteSink sink(bytes.data(), bytes.size());
    config.Put(sink, !config.Changed());
    // The size the box header states must be what was written.
    if (sink.Position() != bytes.size())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool series = data[0] & 1;
    ++data;
    --size;
    CH265Stream stream;
    CHevcConfig config;
    if (!series) {
        Describe(&stream, &config, data, size);
    } else {
        size_t pos = 0;
        while (size - pos >= 2) {
            size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (length > size - pos)
                length = size - pos;
            Describe(&stream, &config, data + pos, length);
            pos += length;
        }
    }
    WriteRecord(config);
    return 0;
}
