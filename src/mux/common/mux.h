// The muxing library's functions, creation block, output record and frame
// descriptor.
#ifndef VINTREL_MUX_MUX_H
#define VINTREL_MUX_MUX_H

#include <cstdint>

#include "media/clock.h"
#include "media/output_formats.h"

enum MuxCode : int32_t {
    MUX_OK = 0,
    MUX_NULL_HANDLE = 1,
    MUX_BAD_ARGUMENT = 3,
};

// Which output a record belongs to: the one container of most muxers, or
// one file of a segmented output.
enum MuxPart : uint32_t {
    MUX_PART_CONTAINER = 0,
    MUX_PART_INIT = 1,         // the initialisation segment
    MUX_PART_SEGMENT = 2,      // bytes of media segment `number`, front to back
    // Media segment `number` is complete: no bytes, its duration in durationUs.
    MUX_PART_SEGMENT_END = 3,
};

// One piece of container output. offset is 64-bit so that recordings past
// 4 GiB keep their positions.
struct MuxOutput {
    uint32_t size;  // sizeof(MuxOutput)
    const uint8_t* data;
    uint32_t length;
    uint32_t origin;  // 0 from the start (the muxers always put 0)
    uint64_t offset;
    uint32_t part;    // MuxPart
    uint32_t number;  // the media segment, from 1
    uint64_t durationUs;
    uint32_t flags;   // MuxOutputFlags
};

enum MuxOutputFlags : uint32_t {
    // MUX_PART_SEGMENT_END: the frame being taken now begins the next segment.
    MUX_NEXT_SEGMENT_STARTS_NOW = 1,
};

using MuxAllocFn = void* (*)(uint32_t byteCount);
using MuxFreeFn = void (*)(void* block, uint32_t byteCount);
using MuxOutputFn = int (*)(MuxOutput* record, void* user);

struct MuxParams {
    uint32_t size;  // 20; not read
    void* user;
    MuxAllocFn alloc;
    MuxFreeFn free;
    MuxOutputFn output;
};

// Twenty-one 32-bit fields and a 64-bit time (96 bytes on 32-bit builds);
// size must hold 96.
struct MuxFrame {
    uint32_t size;
    const uint8_t* data;
    uint32_t length;
    uint32_t mediaType;  // FrameType: video, audio or data
    uint32_t frameKind;  // video: VIDEO_INTRA is a key frame (ASF also takes VIDEO_INTRA_FB)
    uint32_t codec;      // FrameEncoding
    uint32_t timeStamp;
    uint32_t wallClock;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t videoLayout;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t channels;
    // Fields 15 to 18: what a frame count cannot tell; zero for a stream that
    // lost nothing and has no reordered pictures.
    uint32_t flags;      // MuxFrameFlags
    // kMuxClock ticks of this medium lost right before the frame; on the
    // first audio frame, where the audio starts after the first key frame.
    uint32_t gapBefore;
    union {
        int32_t compositionOffset;  // video: presentation minus decoding time, kMuxClock ticks
        // Audio, on the first frame: samples at the start that are not to be
        // played (an encoder's delay, audio stamped before the first picture).
        uint32_t primingSamples;
    };
    uint32_t sourceSamples;  // encoded audio: samples the encoder has taken in so far, modulo 2^32
    // Video key frame: the exact rate, frameRateNum frames per frameRateDen
    // seconds, that frameRate is the whole part of; 0 where only frameRate
    // is known.
    uint32_t frameRateNum;
    uint32_t frameRateDen;
    // Video with MUX_FRAME_TIMED: where the frame is decoded on the output's
    // timeline, kMuxClock ticks from its first picture. The muxer places the
    // frame there, converting once into its own clock, instead of counting
    // it a frame period after the one before.
    alignas(8) uint64_t decodeTime;
};

constexpr uint32_t kMuxFrameSize = 96;
// The unit of gapBefore and compositionOffset: the library's clock.
constexpr uint32_t kMuxClock = kClockRate;

enum MuxFrameFlags : uint32_t {
    // The input has no video: this audio frame may start the container.
    MUX_FRAME_AUDIO_ONLY = 1,
    // Audio from the writer's own encoder: sourceSamples holds.
    MUX_FRAME_ENCODED_AUDIO = 2,
    // Video placed by its own time stamps: decodeTime holds, and gapBefore
    // is already part of it.
    MUX_FRAME_TIMED = 4,
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(MuxFrame) == 96, "MuxFrame is twenty-one 32-bit fields and a 64-bit time");
#endif

class CMuxerBase;
using MuxHandle = CMuxerBase*;

// What a muxer has put into its container so far.
struct MuxProgress {
    uint64_t frames;      // frames that went into the container
    uint64_t durationMs;  // the media time the container holds
};

MuxHandle Mux_Create(uint32_t type, const MuxParams* params);
int32_t Mux_Destroy(MuxHandle handle);
int32_t Mux_Start(MuxHandle handle, uint32_t reserved);
int32_t Mux_InputFrame(MuxHandle handle, const MuxFrame* frame);
int32_t Mux_End(MuxHandle handle, uint32_t reserved);
int32_t Mux_GetProgress(MuxHandle handle, MuxProgress* progress);
// A setting of the muxer by name, before the first frame: MUX_OK, or
// MUX_BAD_ARGUMENT for a key the muxer does not know or a bad value.
int32_t Mux_SetOption(MuxHandle handle, const char* key, const char* value);

#endif
