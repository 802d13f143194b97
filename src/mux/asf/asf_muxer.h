// ASF output with one video stream (number 1) and one audio stream (number
// 2): a header of fixed size, fixed-size single-payload data packets and, in
// the file form, a Simple Index and a rewritten header at the end.
#ifndef VINTREL_MUX_ASF_MUXER_H
#define VINTREL_MUX_ASF_MUXER_H

#include <cstdint>
#include <vector>

#include "mux/common/media_clock.h"
#include "mux/common/muxer_base.h"

class CAsfMuxer : public CMuxerBase {
public:
    static constexpr uint32_t kHeaderObjectSize = 768;
    static constexpr uint32_t kDataHeaderSize = 50;
    static constexpr uint32_t kHeaderSize = kHeaderObjectSize + kDataHeaderSize;
    static constexpr uint32_t kPacketSize = 2076;
    static constexpr uint32_t kPayloadMax = 2048;
    static constexpr uint32_t kCodecPrivateMax = 64;

    CAsfMuxer(uint32_t type, const MuxParams* params);

    int32_t Open() override { return 0; }
    int32_t Close() override;
    int32_t WriteHeader(uint32_t, uint32_t) override { return 0; }
    int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) override;
    // The later end of the two streams.
    uint64_t DurationMs() const override { return m_videoTime > m_audioEnd ? m_videoTime : m_audioEnd; }

private:
    struct IndexEntry {
        uint32_t packetNumber;
        uint16_t packetCount;
    };

    // What the header declares, fixed when it is first built.
    struct StreamDescription {
        bool video = false;  // the header lists a video stream
        uint32_t videoCodec = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;     // frames per frameRatePer seconds
        uint32_t frameRatePer = 1;
        uint32_t codecPrivateLength = 0;
        uint8_t codecPrivate[kCodecPrivateMax] = {};
        uint16_t formatTag = 1;
        uint32_t sampleRate = 16000;
        uint32_t bitsPerSample = 16;
        uint32_t channels = 1;
    };

    bool IsStream() const { return Type() == MUX_TYPE_ASF_STREAM; }
    void InputVideo(const MuxFrame& frame) override;
    void InputAudio(const MuxFrame& frame) override;
    void TakeKeyFrame(const MuxFrame& frame, const uint8_t** data, uint32_t* length);
    // Fixes what the header declares; frame is the first video key frame, or
    // null for a recording without video. The file is dated by the first
    // frame's wallClock, or by the current time when it has none.
    void DescribeStreams(const MuxFrame* frame, uint32_t wallClock);
    // The send time of an audio frame; counts its samples.
    uint32_t AudioTime(const MuxFrame& frame);
    // Adds the index entries up to time, pointing at the latest key packets.
    void IndexUpTo(uint64_t time);
    uint32_t WriteHeaderBytes(uint8_t* dst) const;
    uint32_t WriteFileProperties(uint8_t* dst) const;
    uint32_t WriteHeaderExtension(uint8_t* dst) const;
    uint32_t WriteVideoProperties(uint8_t* dst) const;
    uint32_t WriteAudioProperties(uint8_t* dst) const;
    uint32_t WriteDataHeader(uint8_t* dst) const;
    // Cuts a frame into data packets at dst; returns the bytes written.
    uint32_t Packetise(uint8_t* dst, const uint8_t* data, uint32_t length, uint8_t streamByte, uint32_t objectNumber,
                       uint32_t sendTime, uint32_t presentationTime) const;
    uint32_t VideoPropertiesSize() const { return AudioOnly() ? 0 : 129 + m_desc.codecPrivateLength; }
    // The header was built from audio, which audio marked as a recording
    // without video alone may do: the recording has none.
    bool AudioOnly() const { return m_headerWritten && !m_desc.video; }

    uint32_t m_lastKeyPacket = 0;
    uint16_t m_lastKeyPacketCount = 0;
    bool m_headerWritten = false;
    uint32_t m_frameCounter = 1;
    // Time of the next video frame, ms.
    uint32_t m_videoTime = 0;
    uint32_t m_lastVideoTime = 0;
    CMediaClock m_videoClock;
    // Presentation minus decoding time of the first video frame: audio starts
    // with the first picture shown, not the first one decoded.
    int32_t m_presentationDelay = 0;
    uint32_t m_codecPrivateLength = 0;
    uint8_t m_codecPrivate[kCodecPrivateMax] = {};
    uint32_t m_audioCodec = 0;
    uint32_t m_sampleRate = 16000;
    uint32_t m_bitsPerSample = 16;
    uint32_t m_channels = 1;
    uint16_t m_formatTag = 1;
    uint32_t m_audioCounter = 1;
    bool m_audioStarted = false;
    CMediaClock m_audioClock;
    // End of the audio written so far, ms.
    uint32_t m_audioEnd = 0;
    uint64_t m_creationDate = 0;
    // The creation date is the recorder's, not the conversion's.
    bool m_recordingDated = false;
    uint64_t m_packetCount = 0;
    uint64_t m_fileSize = 0;
    StreamDescription m_desc;
    std::vector<IndexEntry> m_index;
};

#endif
