/*
 * Answers questions about an MPEG-1 or MPEG-2 frame from one header reading, either made afresh or
 * kept by Hold. Picture information also updates the processor's encoding and exact rate, which
 * stay until another sequence header is read. Frame kinds depend on a running count of sequence
 * headers, so frames should be classified once each, in stream order.
 */
#include "parse/processors/mpeg2_video_processor.h"

#include "media/diagnostics.h"
#include "media/frame_rate.h"

void CMpeg2VideoProcessor::Hold(const uint8_t* bytes, uint32_t length)
{
    m_held = false;
    m_heldDamage = nullptr;
    m_heldResult = ReadMpegVideoFrame(bytes, length, &m_heldFacts, &m_heldDamage);
    m_heldBytes = bytes;
    m_heldLength = length;
    m_held = true;
}

MpegVideoResult CMpeg2VideoProcessor::Read(const uint8_t* bytes, uint32_t length, MpegVideoFrameFacts* facts,
                                           const char** what)
{
    // The held frame is recognised by address and length, not by content, so Release must come
    // before its buffer is reused or altered.
    if (!m_held || bytes != m_heldBytes || length != m_heldLength)
        return ReadMpegVideoFrame(bytes, length, facts, what);
    *facts = m_heldFacts;
    // Without damage the caller's text stays as it was; GetFrameStatus relies on this for its "no
    // picture header" default.
    if (what && m_heldResult == MPEG_VIDEO_DAMAGED)
        *what = m_heldDamage;
    return m_heldResult;
}

int32_t CMpeg2VideoProcessor::GetPictureInfo(const uint8_t* bytes, uint32_t length, FrameInfo* record)
{
    MpegVideoFrameFacts facts;
    // A sequence header without a picture is enough here. On failure the record is left untouched.
    if (!record || Read(bytes, length, &facts, nullptr) == MPEG_VIDEO_DAMAGED || !facts.hasSequence)
        return -1;
    const MpegVideoSequence& seq = facts.sequence;
    m_encoding = seq.mpeg2 ? ENC_MPEG2_VIDEO : ENC_MPEG1_VIDEO;
    m_rateNum = seq.rateNum;
    m_rateDen = seq.rateDen;
    record->width = seq.width;
    record->height = seq.height;
    const FrameRate exact = ReducedFrameRate(seq.rateNum, seq.rateDen);
    record->frameRate = exact.Known() ? exact.Whole() : kDefaultFrameRate;
    record->frameRateNum = exact.num;
    record->frameRateDen = exact.den;
    record->encoding = m_encoding;
    return 0;
}

int32_t CMpeg2VideoProcessor::GetFrameKind(const uint8_t* bytes, uint32_t length)
{
    MpegVideoFrameFacts facts;
    if (Read(bytes, length, &facts, nullptr) != MPEG_VIDEO_OK)
        return FRAME_KIND_UNKNOWN;
    if (facts.hasSequence)
        ++m_sequenceHeaders;
    switch (facts.first.codingType) {
    case MPEG_PICTURE_I:
    case MPEG_PICTURE_D:
        // After one counted header, an I-picture without its own is still a key frame. Once a
        // second is counted, the stream is known to repeat them, and an I-picture lacking one is
        // classed as predicted.
        return facts.hasSequence || m_sequenceHeaders <= 1 ? FRAME_KIND_KEY : FRAME_KIND_PREDICTED;
    case MPEG_PICTURE_B:
        return VIDEO_BIDIRECTIONAL;
    default:
        return FRAME_KIND_PREDICTED;
    }
}

uint32_t CMpeg2VideoProcessor::GetFrameStatus(const uint8_t* bytes, uint32_t length)
{
    MpegVideoFrameFacts facts;
    const char* what = "no picture header";
    if (Read(bytes, length, &facts, &what) == MPEG_VIDEO_OK)
        return FRAME_STATUS_OK;
    Diagnose(DIAGNOSTIC_WARNING, "MPEG video frame of %u bytes dropped: %s", length, what);
    return FRAME_STATUS_PICTURE_HEADER;
}
