// The frame record's numbers in words, for the plain probe listing.
#ifndef VINTREL_TOOLS_FRAME_WORDS_H
#define VINTREL_TOOLS_FRAME_WORDS_H

#include <cstdint>
#include <string>

#include "media/frame_info.h"

// "H.264", "G.711 A-law", … or "encoding N".
std::string EncodingWords(uint32_t encoding);
// "video key frame", "video predicted frame", "audio", "data (kind N)", …
std::string FrameKindWords(const FrameInfo& frame);
// Why a frame failed its format's check, for a non-zero status.
std::string StatusWords(uint32_t status);
// Why a frame is dropped, with what the record itself says about it: the
// code that names a coding not read.
std::string DropWords(const FrameInfo& frame);

#endif
