// The state record of one analysis stream and the functions that work on it.
#ifndef VINTREL_H264_H264_STREAM_H
#define VINTREL_H264_H264_STREAM_H

#include <cstdint>
#include <memory>

#include "h264/bit_reader.h"
#include "h264/h264_parser.h"
#include "h264/parameter_sets.h"
#include "h264/pic_order_count.h"
#include "media/diagnostics.h"

constexpr uint32_t kH264SpsCount = 32;
constexpr uint32_t kH264PpsCount = 256;
constexpr uint32_t kH264PsCopySize = 1024;

constexpr int32_t kSliceP = 2;
constexpr int32_t kSliceB = 3;
constexpr int32_t kSliceI = 1;
constexpr int32_t kSliceSI = 5;
constexpr int32_t kSliceSP = 6;

constexpr int32_t kStructureTop = 1;
constexpr int32_t kStructureBottom = 2;
constexpr int32_t kStructureFrame = 3;

struct H264ByteBuffer {
    std::unique_ptr<uint8_t[]> data;
    uint32_t capacity = 0;
    uint32_t length = 0;
};

struct H264Stream {
    H264BitReader reader;

    uint32_t nalRefIdc = 0;  // top three header bits, forbidden_zero_bit included
    uint32_t nalUnitType = 0;

    int32_t frameRate = 0;
    uint32_t frameRateNum = 0;  // time_scale
    uint64_t frameRateDen = 0;  // two ticks a frame
    uint32_t prevFrameNum = 0;
    bool prevFrameNumKnown = false;  // a slice header has been read since open or reset
    uint32_t frameNum = 0;
    int32_t sliceType = 0;
    uint32_t isReference = 0;
    uint32_t mbWidth = 0;
    uint32_t frameHeightInMbs = 0;
    int16_t width = 0;
    int16_t height = 0;
    int32_t pictureStructure = 0;
    uint32_t sliceCount = 0;
    bool spsAccepted = false;
    bool spsInFrame = false;
    bool vclSeen = false;
    bool idrSeen = false;

    // The order fields of the last slice header, and the counts of the
    // pictures before it, which carry over from frame to frame.
    H264OrderFields orderFields{};
    H264OrderState orderState;

    SeqParamSet activeSps{};
    // Set by H264_Stream_AcceptAllFormats; kept by H264_Stream_Reset.
    bool anyFormat = false;
    PicParamSet activePps{};

    // Allocated on the first unit with emulation-prevention bytes.
    H264ByteBuffer work;
    H264ByteBuffer psCopy[2];

    // Table records are zeroed on first use rather than at open, so that
    // opening a stream stays cheap; an untouched record reads as empty.
    uint32_t spsTouched = 0;
    uint64_t ppsTouched[4] = {0, 0, 0, 0};
    SeqParamSet spsTable[kH264SpsCount];
    PicParamSet ppsTable[kH264PpsCount];
};

// Records for reading: untouched ones come back as a shared empty record.
const SeqParamSet* h264_sps_record(const H264Stream* stream, uint32_t id);
const PicParamSet* h264_pps_record(const H264Stream* stream, uint32_t id);
// Records for writing: zeroed on first use.
SeqParamSet* h264_sps_record_for_write(H264Stream* stream, uint32_t id);
PicParamSet* h264_pps_record_for_write(H264Stream* stream, uint32_t id);

// Diagnostics that name the source file and line where the analysis failed.
void h264_diagnose_null_pointer(const char* file, int line);
void h264_diagnose_realloc_fail(const char* file, int line);

bool h264_reserve(H264ByteBuffer* buffer, uint32_t size);

// Header checks of decode_nal_unit; they also set nalRefIdc and nalUnitType.
bool check_nal_header(H264Stream* stream, uint8_t header);

// The RBSP of the unit whose header byte is data[0], or none. The RBSP lies
// in place when the unit has no emulation-prevention bytes, else in work.
const uint8_t* decode_nal_unit(H264Stream* stream, const uint8_t* data, uint32_t available, H264ByteBuffer* work,
                               uint32_t* rbspLength, uint32_t* consumed);

int32_t decode_seq_parameter_set(H264Stream* stream);
int32_t decode_vui_parameters(H264Stream* stream, SeqParamSet* sps);
int32_t skip_hrd_parameters(H264BitReader* br);
// anyFormat: chroma formats other than 4:2:0 and samples wider than 8 bits
// pass as well.
int32_t check_seq_parameter_set(const SeqParamSet* sps, bool anyFormat = false);

int32_t decode_pic_parameter_set(H264Stream* stream, uint64_t sizeBits);
int32_t check_pic_parameter_set(const PicParamSet* pps, const SeqParamSet* sps);

int32_t store_parameter_set(H264Stream* stream, const uint8_t* bytes, uint32_t length, int32_t index);

int32_t decode_slice_header(H264Stream* stream);

int32_t decode_frame(H264Stream* stream, const uint8_t* bytes, uint32_t length, H264ByteBuffer* work,
                     int32_t* scanEnd);

#endif
