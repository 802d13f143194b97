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
// A start code and the header of the unit an H.264 elementary stream opens
// with: an access unit delimiter, SEI, or a sequence parameter set with each
// reference indication it may carry.
constexpr uint32_t kKeyH264Delimiter = 0x00000109u;
constexpr uint32_t kKeyH264Sei = 0x00000106u;
constexpr uint32_t kKeyH264SpsHigh = 0x00000167u;
constexpr uint32_t kKeyH264SpsMiddle = 0x00000147u;
constexpr uint32_t kKeyH264SpsLow = 0x00000127u;
// The first header byte of the units an H.265 stream opens with: video
// parameter set, access unit delimiter, prefix SEI. None of them is a unit
// type H.264 allows with that reference indication.
constexpr uint32_t kKeyH265Vps = 0x00000140u;
constexpr uint32_t kKeyH265Delimiter = 0x00000146u;
constexpr uint32_t kKeyH265Sei = 0x0000014Eu;

// What makes a sighting of a key count. A key read anywhere in other data
// (random bytes, compressed pictures, the length fields of another
// container) is no evidence by itself: it counts where the stream proves a
// frame boundary there, by the frame that follows it.
enum SignatureRule : uint8_t {
    SIGNATURE_UNUSED = 0,
    // At the stream's first byte it counts at once; elsewhere the frame it
    // opens must parse and its length lead to the next frame of the format.
    SIGNATURE_FRAME,
    // Too common to trust at all on one sighting: the frame it opens must
    // be followed by more of the same kind (audio frames: one more; MPEG-4
    // pictures, whose start codes carry no length: two more).
    SIGNATURE_TWO_FRAMES,
    // Also any 'Q' 'R' window: three headers in a row whose length fields
    // lead from one to the next.
    SIGNATURE_QR_HEADER_RUN,
    // Also any 0x47 window: three packets 188 bytes apart.
    SIGNATURE_PACKET_RUN,
    // A file whose structure is checked wherever the key is met: an MP4
    // 'ftyp' box, an ASF file properties object.
    SIGNATURE_FILE_LAYOUT,
    // A bare stream of NAL units: only at the stream's start, after nothing
    // but zero bytes, and the units from there to the first picture
    // parameter set must be what such a stream opens with and parse.
    SIGNATURE_NAL_STREAM,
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

constexpr size_t kMaxSignatures = 5;

struct InputFormat {
    uint32_t streamType;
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

// Whether the first bytes of a stream are those of a file format this
// library does not read (Matroska, Ogg, MP3, PNG, ...): such a stream holds
// start codes and length fields of its own payload and is never probed.
// *undecided while fewer bytes are there than the answer needs.
bool OpensForeignFile(const uint8_t* first, size_t count, bool* undecided);

#endif
