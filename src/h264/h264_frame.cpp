/*
 * Walks an Annex B buffer unit by unit, hands parameter sets and slice headers to the stream's
 * decoders, and stops where the next frame begins. H264_Stream_GetPictureInfo runs decode_frame
 * and then fills its report from the state the decoders left in the stream. Parameter sets stay in
 * the stream from call to call, while the per-frame flags start anew, so frames must be passed in
 * decoding order. A unit that fails to parse fails the whole frame.
 */
#include "h264/h264_stream.h"
#include "media/start_code.h"

namespace {

bool IsParameterSetOrDelimiter(uint32_t type)
{
    // Sequence parameter set, picture parameter set and access unit delimiter.
    return type == 7 || type == 8 || type == 9;
}

bool IsSliceType(uint32_t type)
{
    // Non-IDR slice, data partition A and IDR slice: the units that begin with a slice header.
    // Partitions B and C (3, 4) do not, so the first_mb_in_slice test in EndsFrame would misread
    // them.
    return type == 1 || type == 2 || type == 5;
}

bool IsFourByteStartCodeAt(const uint8_t* data, uint32_t length, uint32_t at)
{
    // The subtraction is unsigned, so at must not lie beyond length.
    return length - at >= 4 && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 0 && data[at + 3] == 1;
}

// RBSP size in bits without rbsp_trailing_bits. Zero bytes after the stop bit
// (trailing_zero_8bits at the end of a frame) go, however many there are.
uint64_t RbspBits(const uint8_t* rbsp, uint32_t* length)
{
    // Shortens the caller's length too, so that the reader is later set up without the padding.
    while (*length > 0 && rbsp[*length - 1] == 0)
        --*length;
    if (*length == 0)
        return 0;
    uint8_t last = rbsp[*length - 1];
    // Counts the stop bit and the zeros below it: a last byte of 0xA8 loses 4 bits, so three bytes
    // hold 20 bits of payload.
    uint32_t stopBit = last ? static_cast<uint32_t>(__builtin_ctz(last)) + 1 : 0;
    return static_cast<uint64_t>(*length) * 8 - stopBit;
}

// Ends the frame at the start code before a unit that belongs to the next one.
bool EndsFrame(H264Stream* stream, const uint8_t* data, uint32_t length, uint32_t header)
{
    uint32_t type = data[header] & 0x1F;
    // After a slice, these units can only introduce the next picture; before the first slice they
    // belong to this one.
    if (IsParameterSetOrDelimiter(type) && stream->vclSeen) {
        Diagnose(DIAGNOSTIC_WARNING, "nal_unit_type (%d) should precede the VCL NAL", static_cast<int>(type));
        return true;
    }
    if (!IsSliceType(type))
        return false;
    if (!stream->vclSeen) {
        stream->vclSeen = true;
        return false;
    }
    // first_mb_in_slice is the first field after the one-byte header, and as an Exp-Golomb code it
    // is 0 exactly when its first bit is 1. A set top bit therefore means a slice at the start of
    // a picture.
    bool newPicture = header + 1 < length && (data[header + 1] & 0x80);
    // In field coding the second field also starts at macroblock 0 and belongs to the same frame,
    // so only whole-frame pictures end here.
    if (newPicture && stream->pictureStructure == kStructureFrame) {
        Diagnose(DIAGNOSTIC_WARNING, "Unexpected more data in current frame");
        return true;
    }
    return false;
}

int32_t DecodeUnit(H264Stream* stream, const uint8_t* rbsp, uint32_t rbspLength)
{
    uint64_t bits = RbspBits(rbsp, &rbspLength);
    // Rounds up to whole bytes: 20 bits take 3. A last byte that holds nothing but the stop bit
    // (0x80) drops out of the stored copy.
    uint32_t copyLength = static_cast<uint32_t>((bits + 7) / 8);
    switch (stream->nalUnitType) {
    case 7:
        br_init(&stream->reader, rbsp, rbspLength, bits);
        // The copy is stored only after the set has parsed and is valid, so a damaged set does not
        // replace the stored bytes of a good one.
        if (decode_seq_parameter_set(stream) != 0 || !stream->activeSps.valid) {
            Diagnose(DIAGNOSTIC_WARNING, "Parse sps fail");
            return -1;
        }
        stream->spsInFrame = true;
        stream->spsAccepted = true;
        store_parameter_set(stream, rbsp, copyLength, 0);
        return 0;
    case 8:
        br_init(&stream->reader, rbsp, rbspLength, bits);
        if (decode_pic_parameter_set(stream, bits) != 0) {
            Diagnose(DIAGNOSTIC_WARNING, "Parse pps fail");
            return -1;
        }
        store_parameter_set(stream, rbsp, copyLength, 1);
        return 0;
    case 1:
    case 5:
        if (!stream->spsAccepted)
            return -1;
        br_init(&stream->reader, rbsp, rbspLength, bits);
        if (decode_slice_header(stream) < 0) {
            Diagnose(DIAGNOSTIC_WARNING, "Parse slice header fail");
            return -1;
        }
        return 0;
    default:
        // Other units, such as supplemental information or delimiters, pass without being parsed.
        return 0;
    }
}

}  // namespace

int32_t decode_frame(H264Stream* stream, const uint8_t* bytes, uint32_t length, H264ByteBuffer* work,
                     int32_t* scanEnd)
{
    if (!bytes) {
        h264_diagnose_null_pointer(__FILE__, __LINE__);
        return -1;
    }
    // Only what describes a single frame is cleared. spsAccepted stays, so a frame without a
    // sequence parameter set of its own can use an earlier one.
    stream->sliceCount = 0;
    stream->spsInFrame = false;
    stream->vclSeen = false;
    stream->idrSeen = false;
    uint32_t pos = 0;
    for (;;) {
        uint32_t at = static_cast<uint32_t>(FindStartCode(bytes, length, pos));
        // No further start code. A buffer without any start code also ends here with success, so 0
        // does not promise a picture; sliceCount tells that.
        if (at == length) {
            *scanEnd = length >= 3 ? static_cast<int32_t>(length - 3) : 0;
            return 0;
        }
        // Skips empty units between start codes that follow each other directly: for 00 00 01 00
        // 00 00 01, at moves from 0 to 4 and the header is at 7.
        while (IsFourByteStartCodeAt(bytes, length, at + 3))
            at += 4;
        uint32_t header = at + 3;
        // Also ends at a start code with no byte after it. scanEnd is then the position of that
        // start code, not of the unit's header.
        if (header >= length || EndsFrame(stream, bytes, length, header)) {
            *scanEnd = static_cast<int32_t>(at);
            return 0;
        }
        const uint32_t type = bytes[header] & 0x1F;
        // Only coded slices (1, 5) need a sequence parameter set; a data
        // partition passes like any other unit.
        if ((type == 1 || type == 5) && !stream->spsAccepted) {
            // The frame fails at this slice whatever its payload holds, so
            // the payload is not scanned.
            if (!check_nal_header(stream, bytes[header]))
                Diagnose(DIAGNOSTIC_WARNING, "Parse Nal fail");
            return -1;
        }
        uint32_t rbspLength = 0;
        uint32_t consumed = 0;
        // Gets all the remaining bytes, because the unit's end is not known yet; consumed reports
        // it.
        const uint8_t* rbsp = decode_nal_unit(stream, bytes + header, length - header, work, &rbspLength, &consumed);
        if (!rbsp) {
            Diagnose(DIAGNOSTIC_WARNING, "Parse Nal fail");
            return -1;
        }
        if (stream->nalUnitType == 5)
            stream->idrSeen = true;
        // Runs before this slice's header is decoded, so pictureStructure is still that of an
        // earlier slice. Field pairs are exempt, since an IDR first field may be followed by a
        // non-IDR second one.
        if (stream->idrSeen && stream->nalUnitType == 1 && stream->pictureStructure == kStructureFrame) {
            Diagnose(DIAGNOSTIC_WARNING, "Frame containing both idr and non-idr");
            return -1;
        }
        if (DecodeUnit(stream, rbsp, rbspLength) != 0)
            return -1;
        // Advances by the bytes taken from the input, not by rbspLength, which is smaller once
        // emulation prevention bytes are removed.
        pos = header + consumed;
    }
}

int32_t H264_Stream_GetPictureInfo(H264Stream* stream, const H264Frame* frame, H264PictureInfo* report)
{
    if (!stream || !frame || !report) {
        h264_diagnose_null_pointer(__FILE__, __LINE__);
        return -1;
    }
    int32_t scanEnd = 0;
    // Nothing is written to the report before this has succeeded, which keeps the promise that a
    // failure leaves it untouched.
    if (decode_frame(stream, frame->data, frame->length, &stream->work, &scanEnd) != 0)
        return -1;
    report->width = stream->width;
    report->height = stream->height;
    // Speaks of this frame alone: the size above may come from a set that arrived with an earlier
    // frame.
    report->noSps = stream->spsInFrame ? 0 : 1;
    report->scanEnd = scanEnd;
    report->frameRate = stream->frameRate;
    // A rate whose terms do not fit 32 bits is left for the whole number.
    const bool fits = stream->frameRateDen <= 0xFFFFFFFFu;
    // Both terms become 0 together, so a numerator never stands beside a cut denominator.
    report->frameRateNum = fits ? stream->frameRateNum : 0;
    report->frameRateDen = fits ? static_cast<uint32_t>(stream->frameRateDen) : 0;
    report->maxNumRefFrames = static_cast<int32_t>(stream->activeSps.max_num_ref_frames);
    report->pictureStructure = stream->pictureStructure;
    // Macroblocks are 16 by 16 pixels: 120 by 68 of them give 1920 by 1088.
    report->codedPicWidth = 16 * static_cast<int32_t>(stream->mbWidth);
    report->codedPicHeight = 16 * static_cast<int32_t>(stream->frameHeightInMbs);
    // These pointers are borrowed: the stream owns the buffers, so the caller must not free them
    // or use them after the stream is closed.
    report->spsCopy = stream->psCopy[0].data.get();
    report->ppsCopy = stream->psCopy[1].data.get();
    report->spsLength = static_cast<int32_t>(stream->psCopy[0].length);
    report->ppsLength = static_cast<int32_t>(stream->psCopy[1].length);
    // Defaults for a buffer that held no slice, such as parameter sets alone.
    report->picOrderCnt = 0;
    report->orderRestart = 0;
    report->frameNum = 0;
    report->idrPicture = 0;
    report->referencePicture = 0;
    const SeqParamSet& sps = stream->activeSps;
    report->maxReorderFrames = -1;
    if (sps.bitstream_restriction_flag)
        report->maxReorderFrames = static_cast<int32_t>(sps.max_num_reorder_frames);
    else if (sps.pic_order_cnt_type == 2)
        report->maxReorderFrames = 0;
    if (stream->sliceCount > 0) {
        const H264OrderFields& order = stream->orderFields;
        // orderState carries the count from one picture to the next, so this runs once per frame
        // and only when a slice was decoded.
        report->picOrderCnt = h264_picture_order_count(stream->activeSps, order, &stream->orderState);
        report->orderRestart = order.idr || order.memoryManagement5 ? 1 : 0;
        report->frameNum = order.frameNum;
        report->idrPicture = order.idr ? 1 : 0;
        report->referencePicture = order.reference ? 1 : 0;
    }
    return 0;
}
