// ASF output with one video stream (number 1) and one audio stream (number
// 2): a header of fixed size, fixed-size single-payload data packets and, in
// the file form, a Simple Index and a rewritten header at the end.
#ifndef VINTREL_MUX_ASF_MUXER_H
#define VINTREL_MUX_ASF_MUXER_H

#include <cstdint>
#include <vector>

#include "muxer_base.h"

class CAsfMuxer : public CMuxerBase {
public:
    static constexpr uint32_t kHeaderObjectSize = 768;
    static constexpr uint32_t kDataHeaderSize = 50;
    static constexpr uint32_t kHeaderSize = kHeaderObjectSize + kDataHeaderSize;
    static constexpr uint32_t kPacketSize = 2076;
    static constexpr uint32_t kPayloadMax = 2048;
    static constexpr uint32_t kCodecPrivateMax = 64;
    static constexpr uint32_t kDefaultFrameRate = 25;

    CAsfMuxer(uint32_t type, const MuxParams* params);

    int32_t Open() override { return 0; }
    int32_t Close() override;
    int32_t WriteHeader(uint32_t, uint32_t) override { return 0; }
    int32_t WriteTrailer(uint32_t reserved1, uint32_t reserved2) override;
    // Audio is stamped with the time of the video frame before it, so the
    // video time is the file's.
    uint64_t DurationMs() const override { return m_videoTime; }

private:
    struct IndexEntry {
        uint32_t packetNumber;
        uint16_t packetCount;
    };

    // What the header declares, fixed when it is first built.
    struct StreamDescription {
        uint32_t videoCodec = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t frameRate = 0;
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
    uint32_t WriteHeaderBytes(uint8_t* dst) const;
    uint32_t WriteFileProperties(uint8_t* dst) const;
    uint32_t WriteHeaderExtension(uint8_t* dst) const;
    uint32_t WriteVideoProperties(uint8_t* dst) const;
    uint32_t WriteAudioProperties(uint8_t* dst) const;
    uint32_t WriteDataHeader(uint8_t* dst) const;
    // Cuts a frame into data packets at dst; returns the bytes written.
    uint32_t Packetise(uint8_t* dst, const uint8_t* data, uint32_t length, uint8_t streamByte, uint32_t objectNumber,
                       uint32_t time) const;
    uint32_t VideoPropertiesSize() const { return 129 + m_desc.codecPrivateLength; }

    uint32_t m_lastKeyPacket = 0;
    uint16_t m_lastKeyPacketCount = 0;
    bool m_headerWritten = false;
    uint32_t m_frameRate = 0;
    uint32_t m_frameCounter = 1;
    uint32_t m_videoTime = 0;
    // The clock restarts from these when a key frame brings a new rate.
    uint32_t m_timeBase = 0;
    uint32_t m_countBase = 1;
    uint32_t m_codecPrivateLength = 0;
    uint8_t m_codecPrivate[kCodecPrivateMax] = {};
    uint32_t m_audioCodec = 0;
    uint32_t m_sampleRate = 16000;
    uint32_t m_bitsPerSample = 16;
    uint32_t m_channels = 1;
    uint16_t m_formatTag = 1;
    uint32_t m_audioCounter = 1;
    uint32_t m_audioTime = 0;
    uint64_t m_creationDate = 0;
    uint64_t m_packetCount = 0;
    uint64_t m_fileSize = 0;
    StreamDescription m_desc;
    std::vector<IndexEntry> m_index;
};

#endif
