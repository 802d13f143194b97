// The one table of input formats. The probe's signature registry,
// Parser_CreateStreamOfType, the format names the tools print and the
// converted / only recognised split all read it, so adding a format parser is
// one row here plus the parser's own files.
#ifndef VINTREL_PARSE_INPUT_FORMATS_H
#define VINTREL_PARSE_INPUT_FORMATS_H

#include <cstddef>
#include <cstdint>

#include "media/stream_types.h"
#include "parse/core/parser_base.h"

// Keys read big-endian, first stream byte most significant.
constexpr uint32_t kKeyFixedBlock = 0x000001F2u;
constexpr uint32_t kKeyQrpt = 0x51525054u;
constexpr uint32_t kKeyAvi = 0x41564920u;
constexpr uint32_t kKeyWave = 0x57415645u;
constexpr uint32_t kKeyProgramStream = 0x000001BAu;
constexpr uint32_t kKeyTransportStream = 0x47000000u;
constexpr uint32_t kKeyFtyp = 0x66747970u;
constexpr uint32_t kKeyQrav = 0x51524156u;
constexpr uint32_t kKeyQravTrailer = 0x71726176u;
constexpr uint32_t kKeyQrii = 0x51524949u;
constexpr uint32_t kKeyPrivateFA = 0x000001FAu;
constexpr uint32_t kKeyPrivateFB = 0x000001FBu;
constexpr uint32_t kKeyPrivateFC = 0x000001FCu;
constexpr uint32_t kKeyPrivateFD = 0x000001FDu;
constexpr uint32_t kKeyMpeg4Vop = 0x000001B6u;
constexpr uint32_t kKeyAudioFrame = 0x000001F0u;
constexpr uint32_t kKeyAsfProperties = 0xA1DCAB8Cu;
constexpr uint32_t kKeyQrPrefix = 0x51520000u;

// When a window equal to the key, or for the run rules any window with the
// key's leading bytes, decides the format.
enum SignatureRule : uint8_t {
    SIGNATURE_UNUSED = 0,
    SIGNATURE_FIRST_SIGHTING,
    // Too common in other data to trust once: the second sighting decides.
    SIGNATURE_SECOND_SIGHTING,
    // Also any 'Q' 'R' window: three headers in a row whose length fields
    // lead from one to the next.
    SIGNATURE_QR_HEADER_RUN,
    // Also any 0x47 window: three of them 188 bytes apart.
    SIGNATURE_PACKET_RUN,
};

struct Signature {
    uint32_t key;
    SignatureRule rule;
};

// What Parser_CreateStreamOfType does with the row's stream type.
enum OfTypeCreation : uint8_t {
    OF_TYPE_PROBED,        // probed like type 0
    OF_TYPE_DIRECT,        // the parser is made directly, with buffer size 0
    OF_TYPE_DIRECT_SIZED,  // the parser is made directly, with the caller's buffer size
};

constexpr size_t kMaxSignatures = 4;

struct InputFormat {
    uint32_t streamType;  // STREAM_NONE for a signature that has no stream parser
    const char* name;
    Signature signatures[kMaxSignatures];  // unused entries have rule SIGNATURE_UNUSED
    FormatCreator creator;                 // null while no stream parser exists
    OfTypeCreation ofType;
    bool converted;  // false: recognised, but nothing cuts it into frames yet
};

// Every row, in stream-type order; count in *count.
const InputFormat* InputFormats(size_t* count);
// The row of a stream type; null for STREAM_NONE and for a type no row has.
const InputFormat* FormatOfStreamType(uint32_t streamType);
// The row that holds a signature key, or null.
const InputFormat* FormatOfSignature(uint32_t key);

#endif
