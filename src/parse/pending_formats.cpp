// Formats whose stream parser is not built yet: recognised, but they yield no
// frames. Each creator moves to its parser's file when the parser lands.
#include "parse/format_creators.h"

CParserBase* CreateFixedBlockParser(uint32_t, uint32_t)
{
    return nullptr;
}

CParserBase* CreateQrptParser(uint32_t, uint32_t)
{
    return nullptr;
}

CParserBase* CreateAviStreamParser(uint32_t, uint32_t)
{
    return nullptr;
}

CParserBase* CreateMpeg4EsParser(uint32_t, uint32_t)
{
    return nullptr;
}

CParserBase* CreateAudioFrameParser(uint32_t, uint32_t)
{
    return nullptr;
}
