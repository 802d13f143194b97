// The table of output formats: every container type a host can open, with
// its form, its muxer and what it does with each encoding. The writer and
// muxer factories, the open calls' checks and the command-line tool all read
// it, so a new container or a new encoding rule is one row or one entry here.
#ifndef VINTREL_MEDIA_OUTPUT_FORMATS_H
#define VINTREL_MEDIA_OUTPUT_FORMATS_H

#include <cstddef>
#include <cstdint>

// The container numbers of the public header (VT_CONTAINER_*), which the api
// checks against these.
enum ContainerType : int32_t {
    CONTAINER_MP4_FILE = 3,
    CONTAINER_FLV_FILE = 6,
    CONTAINER_ASF_FILE = 7,
    CONTAINER_ASF_STREAM = 8,
    CONTAINER_FLV_STREAM = 9,
    CONTAINER_FMP4_FILE = 10,
    CONTAINER_FMP4_STREAM = 11,
    CONTAINER_FLV_AAC_FILE = 12,
    CONTAINER_FLV_AAC_STREAM = 13,
    CONTAINER_HLS_FILE = 14,
};

// The muxing library's type numbers (Mux_Create).
enum MuxType : uint32_t {
    MUX_TYPE_MP4 = 0,
    MUX_TYPE_ASF = 1,
    MUX_TYPE_AVI = 2,
    MUX_TYPE_RECORDER = 3,
    MUX_TYPE_FLV = 4,
    MUX_TYPE_ASF_STREAM = 5,
    MUX_TYPE_FLV_STREAM = 8,
    MUX_TYPE_FMP4 = 10,
    MUX_TYPE_FMP4_STREAM = 11,
    MUX_TYPE_HLS = 14,
};

// The container families; each has one writer and one muxer class.
enum OutputFamily : uint32_t {
    OUTPUT_MP4,
    OUTPUT_FMP4,
    OUTPUT_FLV,
    OUTPUT_ASF,
    // Fragmented MP4 cut into segment files, with a playlist that lists them.
    OUTPUT_HLS,
};

// Whether the container is finished in place at the end (file form) or
// written front to back as it is made (stream form, also into a file).
enum OutputForm : uint32_t {
    FORM_FILE,
    FORM_STREAM,
};

enum EncodingHandling : uint32_t {
    ENCODING_REFUSED,
    ENCODING_PASSED,     // carried as it comes
    ENCODING_CONVERTED,  // decoded and carried in another encoding
};

struct EncodingRule {
    uint32_t encoding;  // FrameEncoding
    EncodingHandling handling;
    const char* reason;  // why a refused encoding is not carried; nullptr: the family's reason
};

// What a family carries: the listed encodings, everything else refused with
// the family's reason for its kind of stream.
struct OutputCarriage {
    const EncodingRule* rules;
    size_t ruleCount;
    const char* videoRefusal;
    const char* audioRefusal;
};

struct OutputFormat {
    int32_t containerType;
    const char* name;         // the tool's --to name, shared by a family's forms
    OutputFamily family;
    OutputForm form;
    MuxType muxType;
    bool fileOnly;            // VT_Open refuses it: the container is finished in place
    const char* extensions;   // the file names the tool infers the name from, space separated
    const char* description;  // one line of `vintrel formats`
    const OutputCarriage* carriage;
    // FLV: audio that FLV does not carry as it is becomes AAC instead of PCM
    // (the tool's --audio aac).
    bool audioAsAac;
};

// All rows, in container-type order.
const OutputFormat* OutputFormats(size_t* count);

const OutputFormat* OutputFormatOfContainer(int32_t containerType);
const OutputFormat* OutputFormatOfMuxType(uint32_t muxType);

// The row of a family's form: the tool's --to name with --stream or standard
// output, and the audio asked for (the rows with AAC audio only where aac).
const OutputFormat* OutputFormatNamed(const char* name, OutputForm form, bool aac = false);

// The family whose extensions end the path (case ignored); nullptr when none.
const OutputFormat* OutputFormatOfPath(const char* path);

EncodingHandling HandlingOf(const OutputFormat& format, uint32_t encoding);

// Why the format does not carry a stream of this kind and encoding; nullptr
// where it is carried.
const char* RefusalOf(const OutputFormat& format, bool video, uint32_t encoding);

// Why MP4 audio that needs encoding is not carried by a build without an AAC
// encoder (the default of the 32-bit Windows cross-build).
constexpr const char kReasonNoAacEncoder[] = "this build has no AAC encoder for G.711 and PCM audio";
// Why AAC and MPEG audio are not carried by FLV and ASF in a build without
// their decoder.
constexpr const char kReasonNoAudioDecoder[] = "this build has no decoder for AAC and MPEG audio";

// The codec name the tool and the JSON summary give an encoding.
const char* EncodingName(uint32_t encoding);

#endif
