// The interface between a conversion and the writer of its target container.
#ifndef VINTREL_WRITERS_WRITER_BASE_H
#define VINTREL_WRITERS_WRITER_BASE_H

#include <cstdint>

#include "vintrel/vintrel.h"

// The values a conversion hands a writer with each frame.
struct WriterFrameParams {
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t encoding;
    uint32_t sampleRate;
    uint32_t bitsPerSample;
    uint32_t channels;
    uint32_t kind;  // 0 key video frame, 1 other video frame, 2 audio
};

enum WriterFrameKind : uint32_t {
    WRITER_KEY_VIDEO = 0,
    WRITER_VIDEO = 1,
    WRITER_AUDIO = 2,
};

// What the conversion knows about a frame's time beyond its place in the
// stream: all zero for a stream that lost nothing.
struct WriterFrameTiming {
    uint32_t gapBefore;          // 90 kHz ticks of this medium lost right before the frame
    int32_t compositionOffset;   // video: presentation minus decoding time, 90 kHz ticks
    uint32_t flags;              // WriterTimingFlags
    // First audio frame: 90 kHz ticks of it that lie before the first
    // picture, by the stream's time stamps; they are not to be played.
    uint32_t leadIn;
    // Video: the exact frame rate where the stream tells it, 0/0 elsewhere.
    uint32_t rateNum;
    uint32_t rateDen;
    // The recorder's wall-clock date of the frame, in milliseconds since
    // 1970 UTC; 0 where the input carries no dates.
    int64_t recordedUtcMs;
    // Video with WRITER_TIMED: where the frame is decoded, 90 kHz ticks
    // from the first picture, by its own time stamps.
    uint64_t decodeTime;
    // Where the frame starts on the conversion's timeline, 90 kHz ticks from
    // its first key frame (or first audio frame without video).
    uint64_t position;
    // The recorder's date of the frame as it shows it, in milliseconds since
    // 1970 counted as if it were UTC; 0 where the input carries no dates.
    int64_t recorderClockMs;
};

enum WriterTimingFlags : uint32_t {
    // The input has no video: audio starts the container.
    WRITER_AUDIO_ONLY = 1,
    // Video placed by its own time stamps: decodeTime holds.
    WRITER_TIMED = 2,
};

// Where a writer delivers: a file path (file types 3, 6, 7) or a callback
// (stream types 8, 9). A stream writer given a path instead of a callback
// writes the stream form into that file, front to back.
struct WriterTarget {
    const char* path;
    DataCallback callback;
    void* user;
};

// What became of a frame handed to a writer.
enum WriterFrameResult : int32_t {
    WRITER_FRAME_TAKEN = 0,        // on its way into the container
    WRITER_FRAME_NOT_CARRIED = 1,  // the container does not take its encoding (Refusal says why)
    WRITER_FRAME_BEFORE_KEY = 2,   // it came before the first key frame, which every container starts with
};

enum WriterOptionResult : int32_t {
    WRITER_OPTION_TAKEN = 0,
    WRITER_OPTION_UNKNOWN = 1,    // the container has no setting of that name
    WRITER_OPTION_BAD_VALUE = 2,  // it has, and does not take the value
};

class CWriterBase {
public:
    virtual ~CWriterBase() = default;
    // A WriterFrameResult.
    virtual int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload,
                               uint32_t payloadLength, const WriterFrameParams* params,
                               const WriterFrameTiming& timing) = 0;
    // A frame at its nominal time.
    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params)
    {
        return InputFrame(scratch, scratchLength, payload, payloadLength, params, WriterFrameTiming{});
    }
    virtual uint32_t GetType() = 0;
    // 0, or non-zero when the destination could not be created.
    virtual int32_t Open(const WriterTarget& target, int32_t flag) = 0;
    // Finishes the container; called by the conversion's end of input.
    virtual void Finish() = 0;
    // Why this writer does not take frames of the kind and encoding, from
    // the table of output formats (and what the build lacks); nullptr where
    // it takes them.
    virtual const char* Refusal(bool video, uint32_t encoding) const = 0;
    // True once the output file was created or truncated; a writer creates
    // it with the first bytes it writes.
    virtual bool OutputCreated() const = 0;
    // The container is to show its media from ticks after its first frame
    // on: a cut that starts between key frames. Containers without edit
    // lists start at the first frame. Before the first frame.
    virtual void SetPresentationStart(uint64_t ticks) { (void)ticks; }
    // Whether the container has a setting of that name.
    virtual bool TakesOption(const char* key) const
    {
        (void)key;
        return false;
    }
    // A named setting of the container (such as "segment"), before the first frame.
    virtual WriterOptionResult SetOption(const char* key, const char* value)
    {
        (void)key;
        (void)value;
        return WRITER_OPTION_UNKNOWN;
    }

    // Container bytes delivered so far.
    uint64_t OutputBytes() const { return m_outputBytes; }
    // Frames that reached the container so far; a frame the writer or its
    // muxer dropped is not one of them.
    uint64_t FramesWritten() const { return m_videoWritten + m_audioWritten; }
    uint64_t VideoFramesWritten() const { return m_videoWritten; }
    uint64_t AudioFramesWritten() const { return m_audioWritten; }
    // Frames the writer took that its muxer then left out, and why.
    uint64_t VideoFramesLeftOut() const { return m_videoLeftOut; }
    uint64_t AudioFramesLeftOut() const { return m_audioLeftOut; }
    virtual const char* LeftOutReason(bool video) const
    {
        (void)video;
        return "the container left it out";
    }
    // The recorder's dates of the first and the last frame that reached the
    // container, milliseconds since 1970 UTC; 0 for an input without dates.
    int64_t RecordingStartMs() const { return m_recordingStartMs; }
    int64_t RecordingEndMs() const { return m_recordingEndMs; }
    // The media time the container holds, in milliseconds.
    virtual uint64_t DurationMs() const = 0;
    // The error number of the first failed write, seek, flush or close of the
    // output file, after which nothing more is written; 0 while none failed.
    virtual int OutputError() const = 0;

protected:
    uint64_t m_outputBytes = 0;
    uint64_t m_videoWritten = 0;
    uint64_t m_audioWritten = 0;
    uint64_t m_videoLeftOut = 0;
    uint64_t m_audioLeftOut = 0;
    int64_t m_recordingStartMs = 0;
    int64_t m_recordingEndMs = 0;
};

// A new writer for the container type, or null.
CWriterBase* CreateWriter(uint32_t type);

#endif
