#include "mux/common/avc_config.h"

#include "mux/common/byte_sink.h"

uint32_t AvcConfigSize(const AvcConfigRecord& record)
{
    return 11u + record.spsLength + record.ppsLength;
}

void PutAvcConfig(CByteSink& out, const AvcConfigRecord& record)
{
    out.PutU8(record.configurationVersion);
    out.PutU8(record.profileIndication);
    out.PutU8(record.profileCompatibility);
    out.PutU8(record.levelIndication);
    out.PutU8(0xFF);
    out.PutU8(0xE0 | record.numSps);
    out.PutU16BE(record.spsLength);
    out.PutBytes(record.sps, record.spsLength);
    out.PutU8(record.numPps);
    out.PutU16BE(record.ppsLength);
    out.PutBytes(record.pps, record.ppsLength);
}
