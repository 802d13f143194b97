/*
 * Parses the head of a VPS and the leading fields of a PPS from RBSP bytes that still start with
 * the NAL unit header. Each reader fills a local set and copies it out only after its checks pass,
 * so a refused unit leaves the caller's set untouched; null means success, any other result is the
 * reason.
 */
#include "h265/h265_parameter_sets.h"

namespace {

constexpr size_t kNalHeaderBytes = 2;
constexpr uint32_t kMaxExtraSliceHeaderBits = 7;

}  // namespace

const char* ReadH265Vps(const uint8_t* rbsp, size_t length, H265Vps* vps)
{
    if (length <= kNalHeaderBytes)
        return "VPS too short";
    CRbspBitReader reader(rbsp + kNalHeaderBytes, length - kNalHeaderBytes);
    H265Vps read;
    if (const char* reason = ReadHevcVpsHead(reader, &read.head))
        return reason;
    read.valid = true;
    *vps = read;
    return nullptr;
}

const char* ReadH265Pps(const uint8_t* rbsp, size_t length, H265Pps* pps)
{
    if (length <= kNalHeaderBytes)
        return "PPS too short";
    CRbspBitReader reader(rbsp + kNalHeaderBytes, length - kNalHeaderBytes);
    H265Pps read;
    read.ppsId = reader.ReadUe();
    read.spsId = reader.ReadUe();
    read.dependentSliceSegments = reader.ReadFlag();
    read.outputFlagPresent = reader.ReadFlag();
    read.numExtraSliceHeaderBits = reader.ReadBits(3);
    // One test covers the five reads above; it comes before the range checks so that a truncated
    // PPS is reported as such.
    if (reader.Failed())
        return "PPS too short";
    if (read.ppsId >= kH265MaxPps)
        return "PPS id out of range";
    if (read.spsId >= kH265MaxSps)
        return "PPS names an SPS id out of range";
    if (read.numExtraSliceHeaderBits > kMaxExtraSliceHeaderBits)
        return "PPS extra slice header bits out of range";
    read.valid = true;
    *pps = read;
    return nullptr;
}
