// MPEG-1 and MPEG-2 video: one processor serves both, telling them apart by
// the sequence extension that only MPEG-2 streams carry after their sequence
// headers. Key frames are I-pictures that follow a sequence header.
#ifndef VINTREL_PARSE_MPEG2_VIDEO_PROCESSOR_H
#define VINTREL_PARSE_MPEG2_VIDEO_PROCESSOR_H

#include "media/mpeg_video_headers.h"
#include "parse/processors/frame_processor.h"

class CMpeg2VideoProcessor : public CFrameProcessor {
public:
    // encoding: ENC_MPEG2_VIDEO or ENC_MPEG1_VIDEO, what the container
    // states until a sequence header says otherwise.
    explicit CMpeg2VideoProcessor(uint32_t encoding = ENC_MPEG2_VIDEO) : m_encoding(encoding) {}

    int32_t GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record) override;
    // 0 key frame, 1 P-picture, 2 B-picture, -1 no readable picture.
    int32_t GetFrameKind(const uint8_t* bytes, uint32_t length) override;
    int32_t GetEncoding() override { return static_cast<int32_t>(m_encoding); }
    // FRAME_STATUS_PICTURE_HEADER for a frame whose headers are damaged or
    // that holds no picture; the damage is reported through the diagnostics.
    uint32_t GetFrameStatus(const uint8_t* bytes, uint32_t length) override;

    // The exact rate of the last sequence header read; 0/0 before one.
    uint32_t RateNum() const { return m_rateNum; }
    uint32_t RateDen() const { return m_rateDen; }

    // From Hold to Release, the questions about that frame's bytes share
    // one reading of its headers, which visits every slice start code.
    void Hold(const uint8_t* bytes, uint32_t length);
    void Release() { m_held = false; }
    // ReadMpegVideoFrame, or what it gave for the frame held.
    MpegVideoResult Read(const uint8_t* bytes, uint32_t length, MpegVideoFrameFacts* facts, const char** what);

private:

    bool m_held = false;
    const uint8_t* m_heldBytes = nullptr;
    uint32_t m_heldLength = 0;
    MpegVideoResult m_heldResult = MPEG_VIDEO_NO_PICTURE;
    MpegVideoFrameFacts m_heldFacts;
    const char* m_heldDamage = nullptr;  // set when the result is MPEG_VIDEO_DAMAGED

    uint32_t m_encoding;
    uint32_t m_rateNum = 0;
    uint32_t m_rateDen = 0;
    // Sequence headers seen in GetFrameKind: a stream that states one only
    // at its start has I-pictures without one that are still key frames.
    uint32_t m_sequenceHeaders = 0;
};

#endif
