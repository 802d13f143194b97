/*
 * Answers which container a number, name or path selects and what that container does with an
 * encoding, from linked constant tables: a format row points to a carriage, and the carriage to a
 * list of encoding rules. Row lookups scan the format table from the top and return the first
 * match, so row order settles ties, and nullptr means no match. The encoding questions take a row
 * found that way and search its rules, where a missing encoding counts as refused. Results point
 * into static storage, so they stay valid and callers free nothing.
 */
#include "media/output_formats.h"

#include <cctype>
#include <cstring>

#include "media/frame_info.h"

namespace {

// MP4 and fragmented MP4 take the same samples: the AAC encoder turns G.711
// and PCM into AAC (where the build has one).
const EncodingRule kMp4Rules[] = {
    {ENC_H264, ENCODING_PASSED, nullptr},
    {ENC_H265, ENCODING_PASSED, nullptr},
    {ENC_RECORDER_H264, ENCODING_PASSED, nullptr},
    {ENC_MPEG4, ENCODING_PASSED, nullptr},
    {ENC_RECORDER_JPEG, ENCODING_PASSED, nullptr},
    {ENC_MPEG2_VIDEO, ENCODING_PASSED, nullptr},
    {ENC_MPEG1_VIDEO, ENCODING_PASSED, nullptr},
    {ENC_AAC, ENCODING_PASSED, nullptr},
    {ENC_MPEG_AUDIO, ENCODING_PASSED, nullptr},
    {ENC_AC3, ENCODING_PASSED, nullptr},
    {ENC_G711_ALAW, ENCODING_CONVERTED, nullptr},
    {ENC_G711_ULAW, ENCODING_CONVERTED, nullptr},
    {ENC_PCM8, ENCODING_CONVERTED, nullptr},
    {ENC_PCM16, ENCODING_CONVERTED, nullptr},
};

// FLV carries AAC, and MP3 at its own rates, as they come; other audio
// becomes 16-bit PCM at one of its four rates, or AAC on request. MPEG audio
// is passed or decoded by its layer and rate, frame by frame.
const EncodingRule kFlvRules[] = {
    {ENC_H264, ENCODING_PASSED, nullptr},
    {ENC_RECORDER_H264, ENCODING_PASSED, nullptr},
    // The extended FLV that would carry it is not read by the common players.
    {ENC_H265, ENCODING_REFUSED, "FLV carries H.264 video only; use --to mp4"},
    {ENC_G711_ALAW, ENCODING_CONVERTED, nullptr},
    {ENC_G711_ULAW, ENCODING_CONVERTED, nullptr},
    {ENC_PCM8, ENCODING_CONVERTED, nullptr},
    {ENC_PCM16, ENCODING_CONVERTED, nullptr},
    {ENC_AAC, ENCODING_PASSED, nullptr},
    {ENC_MPEG_AUDIO, ENCODING_CONVERTED, nullptr},
    {ENC_AC3, ENCODING_CONVERTED, nullptr},
};

// ASF's audio is 16-bit PCM at 16000 Hz; AAC and MPEG audio are decoded.
const EncodingRule kAsfRules[] = {
    {ENC_H264, ENCODING_PASSED, nullptr},
    {ENC_H265, ENCODING_PASSED, nullptr},
    {ENC_RECORDER_H264, ENCODING_PASSED, nullptr},
    {ENC_MPEG4, ENCODING_PASSED, nullptr},
    {ENC_RECORDER_JPEG, ENCODING_PASSED, nullptr},
    {ENC_MPEG2_VIDEO, ENCODING_PASSED, nullptr},
    {ENC_MPEG1_VIDEO, ENCODING_PASSED, nullptr},
    {ENC_G711_ALAW, ENCODING_CONVERTED, nullptr},
    {ENC_G711_ULAW, ENCODING_CONVERTED, nullptr},
    {ENC_PCM8, ENCODING_CONVERTED, nullptr},
    {ENC_PCM16, ENCODING_CONVERTED, nullptr},
    {ENC_AAC, ENCODING_CONVERTED, nullptr},
    {ENC_MPEG_AUDIO, ENCODING_CONVERTED, nullptr},
    {ENC_AC3, ENCODING_CONVERTED, nullptr},
};

// The array comes by reference so that N is deduced and ruleCount follows the table when a rule is
// added. The result keeps pointers, not copies, so the rules and both texts must outlive it, as
// static arrays and literals do.
template <size_t N>
constexpr OutputCarriage Carriage(const EncodingRule (&rules)[N], const char* video, const char* audio)
{
    return OutputCarriage{rules, N, video, audio};
}

// Shared by the plain MP4, fragmented MP4 and HLS rows, so a change to kMp4Rules or to these texts
// reaches all three families.
const OutputCarriage kMp4Carriage =
    Carriage(kMp4Rules, "MP4 carries H.264, H.265, MPEG-4 Part 2, MPEG-2, MPEG-1 and JPEG video only",
             "MP4 carries AAC, MPEG, AC-3, G.711 and PCM audio only");
// Serves the PCM and the AAC rows alike: ENCODING_CONVERTED says only that the audio changes
// encoding, and the row's audioAsAac tells into which.
const OutputCarriage kFlvCarriage = Carriage(kFlvRules, "FLV carries H.264 video only; use --to mp4",
                                             "FLV carries AAC, MPEG, AC-3, G.711 and PCM audio only");
const OutputCarriage kAsfCarriage =
    Carriage(kAsfRules, "ASF carries H.264, H.265, MPEG-4 Part 2, MPEG-2, MPEG-1 and JPEG video only",
             "ASF carries AAC, MPEG, AC-3, G.711 and PCM audio only");

const char kMp4Text[] = "MP4 file (H.264, H.265, MPEG-4 Part 2, MPEG-2 or MPEG-1 video, AAC, MPEG or AC-3 audio)";
const char kFmp4Text[] = "fragmented MP4 file or stream (as MP4, in fragments a browser can play live)";
const char kFlvText[] = "FLV file or stream (H.264 video; AAC, MP3 or 16-bit PCM audio)";
const char kAsfText[] = "ASF file or stream (video, 16-bit PCM audio at 16000 Hz)";
const char kFlvAacText[] = "FLV file or stream with AAC audio (H.264 video; other audio encoded to AAC)";
const char kHlsText[] = "HLS playlist of fragmented MP4 segments (as MP4, for web players and phones)";

// Values are positional, in OutputFormat's field order. Row order matters where a key repeats:
// ".asf" stands in containers 7 and 8, and a path lookup stops at 7, the file form. Moving a
// stream row above its file row would change what a path selects.
const OutputFormat kFormats[] = {
    {CONTAINER_MP4_FILE, "mp4", OUTPUT_MP4, FORM_FILE, MUX_TYPE_MP4, true, ".mp4", kMp4Text, &kMp4Carriage, false},
    {CONTAINER_FLV_FILE, "flv", OUTPUT_FLV, FORM_FILE, MUX_TYPE_FLV, false, ".flv", kFlvText, &kFlvCarriage, false},
    {CONTAINER_ASF_FILE, "asf", OUTPUT_ASF, FORM_FILE, MUX_TYPE_ASF, false, ".asf .wmv", kAsfText, &kAsfCarriage,
     false},
    {CONTAINER_ASF_STREAM, "asf", OUTPUT_ASF, FORM_STREAM, MUX_TYPE_ASF_STREAM, false, ".asf .wmv", kAsfText,
     &kAsfCarriage, false},
    {CONTAINER_FLV_STREAM, "flv", OUTPUT_FLV, FORM_STREAM, MUX_TYPE_FLV_STREAM, false, ".flv", kFlvText,
     &kFlvCarriage, false},
    // No extension: ".mp4" names the plain MP4 file.
    {CONTAINER_FMP4_FILE, "fmp4", OUTPUT_FMP4, FORM_FILE, MUX_TYPE_FMP4, true, "", kFmp4Text, &kMp4Carriage, false},
    {CONTAINER_FMP4_STREAM, "fmp4", OUTPUT_FMP4, FORM_STREAM, MUX_TYPE_FMP4_STREAM, false, "", kFmp4Text,
     &kMp4Carriage, false},
    // The FLV muxers with AAC audio; ".flv" names the PCM forms.
    {CONTAINER_FLV_AAC_FILE, "flv", OUTPUT_FLV, FORM_FILE, MUX_TYPE_FLV, false, "", kFlvAacText, &kFlvCarriage,
     true},
    {CONTAINER_FLV_AAC_STREAM, "flv", OUTPUT_FLV, FORM_STREAM, MUX_TYPE_FLV_STREAM, false, "", kFlvAacText,
     &kFlvCarriage, true},
    // Several files beside the playlist: there is no single stream to hand a callback.
    {CONTAINER_HLS_FILE, "hls", OUTPUT_HLS, FORM_FILE, MUX_TYPE_HLS, true, ".m3u8", kHlsText, &kMp4Carriage, false},
};

// nullptr means the encoding is not listed, which differs from a listed rule with
// ENCODING_REFUSED: only a listed one can bring its own reason.
const EncodingRule* RuleOf(const OutputFormat& format, uint32_t encoding)
{
    const OutputCarriage& carriage = *format.carriage;
    for (size_t i = 0; i < carriage.ruleCount; ++i) {
        if (carriage.rules[i].encoding == encoding)
            return &carriage.rules[i];
    }
    return nullptr;
}

// end may point into a longer list, so its length is given rather than found. An empty ending is
// rejected, as it would otherwise match every path. For "clip.MP4" and ".mp4" the loop compares
// offsets 4 to 7 of the path.
bool EndsWithIgnoringCase(const char* text, const char* end, size_t endLength)
{
    const size_t length = std::strlen(text);
    if (endLength == 0 || length < endLength)
        return false;
    for (size_t i = 0; i < endLength; ++i) {
        // tolower takes unsigned char values or EOF, so a char that may be negative, as in a UTF-8
        // path, has to be cast first.
        const auto a = static_cast<unsigned char>(text[length - endLength + i]);
        const auto b = static_cast<unsigned char>(end[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

bool HasExtension(const OutputFormat& format, const char* path)
{
    // ".asf .wmv" is tried as two runs of four characters, with strspn stepping over the space
    // between them. An empty list skips the loop, which keeps the fragmented MP4 and FLV-with-AAC
    // rows out of path lookups.
    for (const char* ext = format.extensions; *ext;) {
        const size_t length = std::strcspn(ext, " ");
        if (EndsWithIgnoringCase(path, ext, length))
            return true;
        ext += length;
        ext += std::strspn(ext, " ");
    }
    return false;
}

}  // namespace

const OutputFormat* OutputFormats(size_t* count)
{
    *count = sizeof kFormats / sizeof kFormats[0];
    return kFormats;
}

// Container numbers do not repeat in the table, so this key finds the exact row, audioAsAac
// included.
const OutputFormat* OutputFormatOfContainer(int32_t containerType)
{
    for (const OutputFormat& f : kFormats) {
        if (f.containerType == containerType)
            return &f;
    }
    return nullptr;
}

// Both FLV muxer types stand in a PCM row and an AAC row. The PCM row comes first and is returned,
// so audioAsAac cannot be learned from a muxer type.
const OutputFormat* OutputFormatOfMuxType(uint32_t muxType)
{
    for (const OutputFormat& f : kFormats) {
        if (f.muxType == muxType)
            return &f;
    }
    return nullptr;
}

// All three keys must match, the name in exact case. "flv" with FORM_STREAM gives container 9, or
// 13 with aac. "mp4" with aac gives nullptr, since only FLV rows set audioAsAac, and so does "hls"
// with FORM_STREAM.
const OutputFormat* OutputFormatNamed(const char* name, OutputForm form, bool aac)
{
    for (const OutputFormat& f : kFormats) {
        if (f.form == form && f.audioAsAac == aac && std::strcmp(f.name, name) == 0)
            return &f;
    }
    return nullptr;
}

const OutputFormat* OutputFormatOfPath(const char* path)
{
    for (const OutputFormat& f : kFormats) {
        if (HasExtension(f, path))
            return &f;
    }
    return nullptr;
}

// Reads the table alone: ENCODING_CONVERTED does not tell whether this build has the codec for the
// conversion.
EncodingHandling HandlingOf(const OutputFormat& format, uint32_t encoding)
{
    const EncodingRule* rule = RuleOf(format, encoding);
    return rule ? rule->handling : ENCODING_REFUSED;
}

const char* RefusalOf(const OutputFormat& format, bool video, uint32_t encoding)
{
    const EncodingRule* rule = RuleOf(format, encoding);
    if (rule && rule->handling != ENCODING_REFUSED)
        return nullptr;
    if (rule && rule->reason)
        return rule->reason;
    // The stream kind counts only here, for an encoding without a reason of its own; H.265 in FLV
    // has already returned its rule's text.
    return video ? format.carriage->videoRefusal : format.carriage->audioRefusal;
}

// Several encodings share a name, so a name cannot be turned back into an encoding. IMA ADPCM is
// named although no rule table lists it, and an unlisted value still yields a printable text.
const char* EncodingName(uint32_t encoding)
{
    switch (encoding) {
    case ENC_H264:
    case ENC_RECORDER_H264:
        return "H.264";
    case ENC_H265:
        return "H.265";
    case ENC_MPEG4:
        return "MPEG-4 Part 2";
    case ENC_RECORDER_JPEG:
        return "JPEG";
    case ENC_MPEG2_VIDEO:
        return "MPEG-2 video";
    case ENC_MPEG1_VIDEO:
        return "MPEG-1 video";
    case ENC_AC3:
        return "AC-3";
    case ENC_AAC:
        return "AAC";
    case ENC_MPEG_AUDIO:
        return "MPEG audio";
    case ENC_G711_ALAW:
        return "G.711 A-law";
    case ENC_G711_ULAW:
        return "G.711 µ-law";
    case ENC_PCM8:
    case ENC_PCM16:
        return "PCM";
    case ENC_IMA_ADPCM:
        return "IMA ADPCM";
    default:
        return "unknown";
    }
}
