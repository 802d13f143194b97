/*
 * Holds the table of output forms that tests look up by name, tells whether a form can carry a
 * recording, and zeroes the time fields that differ between two runs. Masking works on a copy and
 * picks the MP4 or ASF routine from the form's container; other outputs come back unchanged.
 */
#include "support/output_forms.h"

#include <algorithm>

#include "support/mp4_boxes.h"
#include "vintrel/vintrel.h"

namespace vtest {

namespace {

// The ASF File Properties Object identifier as stored.
const Bytes kFilePropertiesGuid = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// Object head (24), file identifier (16), file size (8), then the creation date.
constexpr size_t kCreationDateAt = 48;
// Full box header: version and flags (4), then creation and modification times.
constexpr size_t kMp4TimesAt = 12;

void MaskMp4(Bytes* bytes)
{
    // The boxes are parsed with base offset 0, so their offsets index directly into bytes.
    for (const Mp4Box& box : ParseMp4Boxes(*bytes)) {
        if (box.type != "mvhd" && box.type != "tkhd" && box.type != "mdhd")
            continue;
        const size_t at = static_cast<size_t>(box.offset) + kMp4TimesAt;
        // The version byte follows the 8-byte header. Version 1 stores both times as 64 bits, 16
        // bytes in all; other versions are taken as two 32-bit times. A version 0 mvhd at offset
        // 32 has bytes 44 to 51 cleared.
        const size_t length = (*bytes)[static_cast<size_t>(box.offset) + 8] == 1 ? 16 : 8;
        if (at + length <= bytes->size())
            std::fill_n(bytes->begin() + static_cast<long>(at), length, 0);
    }
}

void MaskAsfFile(Bytes* bytes)
{
    auto object = std::search(bytes->begin(), bytes->end(), kFilePropertiesGuid.begin(), kFilePropertiesGuid.end());
    // The date ends 56 bytes after the start of the identifier. An output that lacks the object or
    // ends before that is left as it is.
    if (object != bytes->end() && bytes->end() - object >= static_cast<long>(kCreationDateAt + 8))
        std::fill_n(object + kCreationDateAt, 8, 0);
}

}  // namespace

const std::vector<OutputForm>& OutputForms()
{
    // Built once and kept until the program ends, so pointers from FindOutputForm stay valid. A
    // callback form has the same type as its stream form; only the callback flag and the command
    // line tell them apart.
    static const std::vector<OutputForm> forms = {
        {"mp4_file", kInMp4, VT_CONTAINER_MP4_FILE, false, false, "mp4", "--to mp4"},
        {"fmp4_file", kInFmp4, VT_CONTAINER_FMP4_FILE, false, false, "mp4", "--to fmp4"},
        {"fmp4_stream", kInFmp4, VT_CONTAINER_FMP4_STREAM, true, false, "mp4", "--to fmp4 --stream"},
        {"fmp4_callback", kInFmp4, VT_CONTAINER_FMP4_STREAM, true, true, "mp4", "--to fmp4"},
        {"flv_file", kInFlv, VT_CONTAINER_FLV_FILE, false, false, "flv", "--to flv"},
        {"flv_stream", kInFlv, VT_CONTAINER_FLV_STREAM, true, false, "flv", "--to flv --stream"},
        {"flv_callback", kInFlv, VT_CONTAINER_FLV_STREAM, true, true, "flv", "--to flv"},
        {"flv_aac_file", kInFlv, VT_CONTAINER_FLV_AAC_FILE, false, false, "flv", "--to flv --audio aac"},
        {"flv_aac_stream", kInFlv, VT_CONTAINER_FLV_AAC_STREAM, true, false, "flv", "--to flv --audio aac --stream"},
        {"flv_aac_callback", kInFlv, VT_CONTAINER_FLV_AAC_STREAM, true, true, "flv", "--to flv --audio aac"},
        {"asf_file", kInAsf, VT_CONTAINER_ASF_FILE, false, false, "asf", "--to asf"},
        {"asf_stream", kInAsf, VT_CONTAINER_ASF_STREAM, true, false, "asf", "--to asf --stream"},
        {"asf_callback", kInAsf, VT_CONTAINER_ASF_STREAM, true, true, "asf", "--to asf"},
    };
    return forms;
}

const OutputForm* FindOutputForm(const std::string& name)
{
    for (const OutputForm& form : OutputForms()) {
        // One side is a std::string, so this compares the text and not the pointers.
        if (name == form.name)
            return &form;
    }
    return nullptr;
}

bool Carries(const OutputForm& form, const Recording& recording)
{
    if (form.container == kInMp4 || form.container == kInFmp4)
        return true;
    // FLV carries H.264 video only.
    return form.container == kInAsf || (!recording.Mpeg4() && !recording.H265());
}

Bytes MaskCreationTimes(const Bytes& output, const OutputForm& form)
{
    Bytes masked = output;
    // MP4 and fragmented MP4 are masked in the stream form too, while ASF is masked only as a
    // file.
    if (form.container == kInMp4 || form.container == kInFmp4)
        MaskMp4(&masked);
    else if (form.container == kInAsf && !form.stream)
        MaskAsfFile(&masked);
    return masked;
}

}  // namespace vtest
