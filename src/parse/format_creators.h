// Creators of the format parsers, one per signature family. mode 1 asks for a
// stream parser; each returns a new parser or null.
#ifndef VINTREL_PARSE_FORMAT_CREATORS_H
#define VINTREL_PARSE_FORMAT_CREATORS_H

#include <cstdint>

#include "parse/parser_base.h"

using FormatCreator = CParserBase* (*)(uint32_t mode, uint32_t bufferSize);

CParserBase* CreateFixedBlockParser(uint32_t mode, uint32_t bufferSize);     // 00 00 01 F2, type 5
CParserBase* CreateQrptParser(uint32_t mode, uint32_t bufferSize);           // QRPT, type 3
CParserBase* CreateAviStreamParser(uint32_t mode, uint32_t bufferSize);      // AVI, type 14
CParserBase* CreateWaveParser(uint32_t mode, uint32_t bufferSize);           // WAVE, type 17
CParserBase* CreateProgramStreamParser(uint32_t mode, uint32_t bufferSize);  // 00 00 01 BA, type 7
CParserBase* CreateTransportStreamParser(uint32_t mode, uint32_t bufferSize);  // 0x47 runs, type 12
CParserBase* CreateQravParser(uint32_t mode, uint32_t bufferSize);           // QRAV qrav QRII, type 8
CParserBase* CreatePrivateFrameParser(uint32_t mode, uint32_t bufferSize);   // 00 00 01 FA-FD, type 4
CParserBase* CreateMpeg4EsParser(uint32_t mode, uint32_t bufferSize);        // 00 00 01 B6, type 11
CParserBase* CreateAudioFrameParser(uint32_t mode, uint32_t bufferSize);     // 00 00 01 F0
CParserBase* CreateQrPrefixParser(uint32_t mode, uint32_t bufferSize);       // 'Q' 'R' runs, type 16

#endif
