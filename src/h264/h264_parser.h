// The H.264 frame analysis that the frame processor calls: open a stream,
// describe one or more Annex B frames, close the stream.
#ifndef VINTREL_H264_H264_PARSER_H
#define VINTREL_H264_H264_PARSER_H

#include <cstdint>

#define H264_PARSER_VERSION "1.0.0"

struct H264Stream;

struct H264Frame {
    const uint8_t* data;
    uint32_t length;
};

struct H264PictureInfo {
    int32_t width;
    int32_t height;
    int32_t noSps;
    int32_t scanEnd;
    int32_t frameRate;
    int32_t maxNumRefFrames;
    int32_t pictureStructure;
    int32_t codedPicWidth;
    int32_t codedPicHeight;
    const uint8_t* spsCopy;
    const uint8_t* ppsCopy;
    int32_t spsLength;
    int32_t ppsLength;
    // The VUI's exact rate: frameRateNum frames per frameRateDen seconds; 0
    // without timing information.
    uint32_t frameRateNum;
    uint32_t frameRateDen;
    // The picture order count of the frame's picture (the smaller of its
    // fields' counts), and whether the picture begins a new run of counts
    // (an IDR picture, or one that resets the counts by memory management
    // operation 5): no picture before it is shown after it.
    int32_t picOrderCnt;
    int32_t orderRestart;
    // The most pictures that follow a picture in decoding order and precede
    // it in output order, as the active SPS states it (0 for counts of type
    // 2, where the orders agree); -1 when it does not.
    int32_t maxReorderFrames;
    // What pairs two field pictures into one frame: frame_num, and whether
    // the picture is an IDR picture and a reference (nal_ref_idc not 0).
    uint32_t frameNum;
    int32_t idrPicture;
    int32_t referencePicture;
};

// None when an allocation fails.
H264Stream* H264_Stream_Open();
void H264_Stream_Close(H264Stream* stream);
// Makes the stream take sequence parameter sets of every chroma format and
// sample width (4:4:4, 10-bit, ...) that it otherwise refuses: for callers
// that only carry the pictures and need their size and order.
void H264_Stream_AcceptAllFormats(H264Stream* stream);
// Makes an open stream answer like a freshly opened one (no parameter sets,
// no frame history) while keeping its allocated buffers. -1 when a
// parameter-set buffer lost in an earlier failure cannot be allocated again.
int32_t H264_Stream_Reset(H264Stream* stream);

// 0 and a filled report, or -1 with the report untouched.
int32_t H264_Stream_GetPictureInfo(H264Stream* stream, const H264Frame* frame, H264PictureInfo* report);

#endif
