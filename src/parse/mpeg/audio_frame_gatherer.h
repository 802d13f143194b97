// Cuts the payloads of an AAC (ADTS), MPEG audio or AC-3 stream into whole frames,
// whatever the packet boundaries, each with the format its own header
// states.
#ifndef VINTREL_PARSE_AUDIO_FRAME_GATHERER_H
#define VINTREL_PARSE_AUDIO_FRAME_GATHERER_H

#include <cstdint>
#include <deque>

#include "parse/processors/grow_buffer.h"
#include "parse/mpeg/pes_header.h"

struct AudioFrame {
    const uint8_t* data;  // valid until the next call on the gatherer
    uint32_t length;
    uint32_t sampleRate;
    uint32_t channels;
    PesTimes times;
};

class CAudioFrameGatherer {
public:
    // The encoding (ENC_AAC or ENC_MPEG_AUDIO) of the frame header found in
    // the bytes first; 0 when they hold neither.
    static uint32_t Detect(const uint8_t* bytes, uint32_t length);

    // encoding: ENC_AAC, ENC_MPEG_AUDIO or ENC_AC3.
    explicit CAudioFrameGatherer(uint32_t encoding) : m_encoding(encoding) {}
    uint32_t Encoding() const { return m_encoding; }

    // 0, or 13 when memory runs out. The time stamps belong to the first
    // frame that begins in these bytes.
    int32_t Push(const uint8_t* bytes, uint32_t length, const PesTimes& times);
    // The next whole frame; bytes before a frame header are passed over.
    bool NextFrame(AudioFrame* frame);
    // What is left at the end of the stream, as a frame of the last format.
    bool TakeRest(AudioFrame* frame);

private:
    struct PendingTimes {
        uint64_t from;  // stream offset of the first byte of their payload
        PesTimes times;
    };

    // Frame length and format of a header at p; false when there is none.
    bool HeaderAt(const uint8_t* p, uint32_t available, uint32_t* length, uint32_t* rate, uint32_t* channels) const;
    PesTimes TimesAt(uint64_t offset);
    void Consume(uint32_t count);

    uint32_t m_encoding;
    CGrowBuffer m_buffer;
    uint32_t m_taken = 0;      // bytes at the front handed out by the last call
    uint64_t m_offset = 0;     // stream offset of the buffer's first byte
    uint32_t m_sampleRate = 0;
    uint32_t m_channels = 0;
    std::deque<PendingTimes> m_pending;
};

#endif
