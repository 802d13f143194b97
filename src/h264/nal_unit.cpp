/*
 * Turns one NAL unit into its RBSP. The header byte is split and checked, then the payload is
 * searched for its first 00 00 xx with xx at most 3. Unless that is an emulation-prevention
 * sequence, the result points into the caller's bytes; otherwise the payload is copied into the
 * work buffer without the 03 bytes. The result therefore lasts only as long as the input, or until
 * the work buffer is reused.
 */
#include <cstring>

#include "h264/h264_stream.h"
#include "media/start_code.h"

namespace {

bool ForbiddenTypeWithBitSet(uint32_t type)
{
    // Types 1, 5 to 13 and 19 are let through even with the bit set.
    return type == 0 || (type >= 2 && type <= 4) || (type >= 14 && type <= 18) || type >= 20;
}

// Offset of the first 00 00 xx with xx <= 3 in the payload, or length.
uint32_t FindZeroPair(const uint8_t* p, uint32_t length)
{
    return static_cast<uint32_t>(FindEscapeOrEnd(p, length, 0));
}

// Copies the payload in runs between emulation-prevention bytes, dropping
// every 03 of 00 00 03 and ending before the 00 00 of the next start code.
uint32_t CopyWithoutEmulation(const uint8_t* p, uint32_t length, uint32_t firstZero, uint8_t* out,
                              uint32_t* read)
{
    uint32_t n = 0;
    uint32_t from = 0;
    uint32_t at = firstZero;
    for (;;) {
        if (at == length) {
            std::memcpy(out + n, p + from, length - from);
            *read = length;
            return n + (length - from);
        }
        if (p[at + 2] != 3) {
            std::memcpy(out + n, p + from, at - from);
            *read = at;
            return n + (at - from);
        }
        // Keeps the two zeros and skips the 03: for 41 00 00 03 01, at is 1, three bytes are
        // copied and the search resumes at the 01, giving 41 00 00 01.
        std::memcpy(out + n, p + from, at + 2 - from);
        n += at + 2 - from;
        from = at + 3;
        at = from + FindZeroPair(p + from, length - from);
    }
}

}  // namespace

bool check_nal_header(H264Stream* stream, uint8_t header)
{
    uint32_t forbidden = header >> 7;
    stream->nalRefIdc = header >> 5;
    stream->nalUnitType = header & 0x1F;
    if (forbidden && ForbiddenTypeWithBitSet(stream->nalUnitType)) {
        Diagnose(DIAGNOSTIC_WARNING, "forbidden_zero_bit (0) and  nal_unit_type(%d)\n",
                 static_cast<int>(stream->nalUnitType));
        return false;
    }
    if (stream->nalRefIdc == 0 && stream->nalUnitType == 5) {
        Diagnose(DIAGNOSTIC_WARNING, "IDR nal with nal_ref_idc(0)");
        return false;
    }
    return true;
}

const uint8_t* decode_nal_unit(H264Stream* stream, const uint8_t* data, uint32_t available, H264ByteBuffer* work,
                               uint32_t* rbspLength, uint32_t* consumed)
{
    // A null return leaves rbspLength and consumed unwritten, though the header fields of the
    // stream may already have changed.
    if (!data || available == 0 || !check_nal_header(stream, data[0]))
        return nullptr;
    const uint8_t* payload = data + 1;
    uint32_t length = available - 1;
    uint32_t at = FindZeroPair(payload, length);
    // The end test must come first, as payload[at + 2] lies past the data when nothing was found.
    if (at == length || payload[at + 2] != 3) {
        *rbspLength = at;
        *consumed = at + 1;
        return payload;
    }
    // Dropping bytes only shortens the payload, so its own length is always room enough.
    if (!h264_reserve(work, length)) {
        h264_diagnose_realloc_fail(__FILE__, __LINE__);
        return nullptr;
    }
    uint32_t read = 0;
    *rbspLength = CopyWithoutEmulation(payload, length, at, work->data.get(), &read);
    *consumed = read + 1;
    return work->data.get();
}
