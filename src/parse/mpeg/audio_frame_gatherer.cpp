/*
 * Payload bytes gather in one buffer, and frames are cut from its front by the length each header
 * states, so a frame may span several payloads. Push appends, then NextFrame is called until it
 * returns false, and TakeRest hands out the remainder at the end. Frames point into the buffer, so
 * their bytes are dropped only when the next of these calls begins. Stream offsets, which keep
 * growing as the buffer shrinks, tie queued time stamps to frames.
 */
#include "parse/mpeg/audio_frame_gatherer.h"

#include "media/audio_header.h"
#include "media/frame_info.h"
#include "media/parser_codes.h"

namespace {

constexpr uint32_t kLongestHeader = 7;  // an ADTS header without its CRC
constexpr uint32_t kAc3HeaderBytes = 8;  // up to the LFE flag
constexpr size_t kMaxPendingTimes = 16;

}  // namespace

// The lowest offset with a readable header decides; at each 0xFF byte ADTS is tried before MPEG
// audio.
uint32_t CAudioFrameGatherer::Detect(const uint8_t* bytes, uint32_t length)
{
    for (uint32_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] != 0xFF)
            continue;
        AdtsHeader adts;
        MpegAudioHeader mpeg;
        if (ReadAdtsHeader(bytes + i, length - i, &adts) && adts.sampleRate)
            return ENC_AAC;
        if (ReadMpegAudioHeader(bytes + i, length - i, &mpeg) && mpeg.frameLength)
            return ENC_MPEG_AUDIO;
    }
    return 0;
}

// The outputs are written only when the result is true.
bool CAudioFrameGatherer::HeaderAt(const uint8_t* p, uint32_t available, uint32_t* length, uint32_t* rate,
                                   uint32_t* channels) const
{
    if (m_encoding == ENC_AC3) {
        Ac3Header h;
        if (!ReadAc3Header(p, available, &h))
            return false;
        *length = h.frameLength;
        *rate = h.sampleRate;
        *channels = h.channels;
        return true;
    }
    if (m_encoding == ENC_AAC) {
        AdtsHeader h;
        if (!ReadAdtsHeader(p, available, &h) || !h.sampleRate)
            return false;
        *length = h.frameLength;
        *rate = h.sampleRate;
        // Channel configuration 0 leaves the count to the stream's own
        // configuration; one channel is the safe reading.
        *channels = h.channels ? h.channels : 1;
        return true;
    }
    MpegAudioHeader h;
    // Free-format frames state no length to cut them by.
    if (!ReadMpegAudioHeader(p, available, &h) || !h.frameLength)
        return false;
    *length = h.frameLength;
    *rate = h.sampleRate;
    *channels = h.channels;
    return true;
}

int32_t CAudioFrameGatherer::Push(const uint8_t* bytes, uint32_t length, const PesTimes& times)
{
    Consume(m_taken);
    m_taken = 0;
    // Stream offset at which the new payload's first byte will lie.
    const uint64_t from = m_offset + m_buffer.Length();
    if (length == 0)
        return PARSER_OK;
    if (m_buffer.AppendGrowing(bytes, length) != PARSER_OK)
        return PARSER_NO_MEMORY;
    if (times.flags) {
        // When the queue is full the oldest stamps give way to the new ones.
        if (m_pending.size() == kMaxPendingTimes)
            m_pending.pop_front();
        m_pending.push_back({from, times});
    }
    return PARSER_OK;
}

bool CAudioFrameGatherer::NextFrame(AudioFrame* frame)
{
    Consume(m_taken);
    m_taken = 0;
    for (;;) {
        const uint8_t* data = m_buffer.Data();
        const uint32_t available = m_buffer.Length();
        const uint32_t headerBytes = m_encoding == ENC_AC3 ? kAc3HeaderBytes : kLongestHeader;
        if (available < headerBytes)
            return false;
        uint32_t length = 0;
        uint32_t rate = 0;
        uint32_t channels = 0;
        if (!HeaderAt(data, available, &length, &rate, &channels)) {
            // Not a frame start: look for the next one.
            uint32_t next = 1;
            // Without a hit, headerBytes - 1 bytes stay, since a header may be split between
            // payloads: of 100 AAC bytes, 94 go and 6 wait.
            while (next + headerBytes <= available && !HeaderAt(data + next, available - next, &length, &rate,
                                                                    &channels))
                ++next;
            Consume(next);
            continue;
        }
        // Nothing is consumed here; the same header is read again once more bytes arrive.
        if (length > available)
            return false;
        m_sampleRate = rate;
        m_channels = channels;
        *frame = AudioFrame{data, length, rate, channels, TimesAt(m_offset)};
        m_taken = length;
        return true;
    }
}

// The remainder may be a cut-off frame; its rate and channels are 0 if NextFrame never delivered
// one.
bool CAudioFrameGatherer::TakeRest(AudioFrame* frame)
{
    Consume(m_taken);
    m_taken = 0;
    if (m_buffer.Length() == 0)
        return false;
    *frame = AudioFrame{m_buffer.Data(), m_buffer.Length(), m_sampleRate, m_channels, TimesAt(m_offset)};
    m_taken = m_buffer.Length();
    return true;
}

// The newest time stamps of a payload that began at or before the frame's
// first byte; each goes to one frame only.
PesTimes CAudioFrameGatherer::TimesAt(uint64_t offset)
{
    PesTimes times;
    // With stamped payloads at 0 and 500 and frames of 400 bytes, the frame at 0 takes the first
    // stamps, the one at 400 none, the one at 800 the second.
    while (!m_pending.empty() && m_pending.front().from <= offset) {
        times = m_pending.front().times;
        m_pending.pop_front();
    }
    return times;
}

void CAudioFrameGatherer::Consume(uint32_t count)
{
    if (count == 0)
        return;
    // Buffer and offset must move together, or TimesAt would match stamps to the wrong frames.
    m_buffer.DropFront(count);
    m_offset += count;
}
