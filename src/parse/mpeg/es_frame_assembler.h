// Gathers the video payload of a stream's packets into whole frames, one
// access unit each however the packets divide the stream, and describes each
// with the frame processor of the stream's encoding.
#ifndef VINTREL_PARSE_ES_FRAME_ASSEMBLER_H
#define VINTREL_PARSE_ES_FRAME_ASSEMBLER_H

#include <cstdint>
#include <deque>
#include <memory>

#include "media/stream_types.h"
#include "parse/processors/frame_processor.h"
#include "parse/processors/grow_buffer.h"
#include "parse/processors/mpeg2_video_processor.h"
#include "parse/core/key_frame_carry.h"
#include "parse/core/parser_base.h"
#include "parse/mpeg/access_unit_rule.h"
#include "parse/mpeg/h264_video_stamps.h"
#include "parse/mpeg/mpeg4_video_stamps.h"
#include "parse/mpeg/mpeg_video_stamps.h"
#include "parse/mpeg/pes_header.h"
#include "parse/mpeg/time_stamp_rate.h"

// Pictures leave the assembler with this streamType; the parser that owns
// the assembler gives them its own.
constexpr uint32_t kAssembledPictureStreamType = STREAM_MPEG4_ES;

class CEsFrameAssembler {
public:
    void SetSink(CFrameSink* sink) { m_sink = sink; }
    // The encoding (1, 4, 11, 41 or 42) the owner takes from the stream, used to
    // choose the processor while there is none; 0 lets the first payload
    // decide.
    void SetEncoding(uint32_t encoding) { m_encoding = encoding; }
    // The processor's encoding, 0 while there is none.
    int32_t GetEncoding() const { return m_processor ? m_processor->GetEncoding() : 0; }

    // Takes the next payload of the stream in order: 0, or 13 when memory
    // runs out. The time stamps belong to the first frame that begins in
    // these bytes.
    int32_t PushData(const uint8_t* bytes, uint32_t length, const PesTimes& times = PesTimes());
    // Delivers the frame still being gathered (none when nothing is).
    int32_t Flush();

    // The frame rate that the decoding times of the frames imply; -1 while
    // there is none.
    int32_t TimeStampRate() const { return m_rate.Rate(); }
    FrameRate ExactTimeStampRate() const { return m_rate.Exact(); }

private:
    struct PendingTimes {
        uint32_t from;  // buffer position of the first byte of their payload
        PesTimes times;
    };

    bool ChooseProcessor(const uint8_t* bytes, uint32_t length, int32_t* result);
    // Video of a coding no processor reads: named to the sink, never cut.
    void NameUnreadVideo(uint32_t encoding);
    // H.264 and MPEG-4 frames are cut where the next access unit begins,
    // wherever that lies in a payload.
    void CutAtFrameStarts();
    PesTimes TakeTimes(uint32_t framePosition, uint32_t shift);
    void NoteTimes(const PesTimes& times);
    void EmitFrame(uint32_t length);
    // 90 kHz ticks per frame: the rate of the time stamps, else the one the
    // picture states; 0 when neither is known.
    uint64_t FrameTicks(const FrameInfo& record) const;
    // Hands on the pictures the H.264 stamps let go, in decoding order.
    void DeliverReleased();

    std::unique_ptr<CFrameProcessor> m_processor;
    // The processor when it reads MPEG video, whose frames it reads once.
    CMpeg2VideoProcessor* m_mpegVideo = nullptr;
    std::unique_ptr<CAccessUnitRule> m_rule;  // made with the processor, for its encoding
    uint32_t m_encoding = 0;
    // The coding of video no processor reads, once its bytes showed it.
    uint32_t m_unreadEncoding = 0;
    CFrameSink* m_sink = nullptr;
    CGrowBuffer m_buffer;
    uint32_t m_sequence = 1;
    CKeyFrameCarry m_carry;

    uint32_t m_scanPos = 0;
    PesTimes m_frameTimes;
    std::deque<PendingTimes> m_pending;
    uint64_t m_framesBegun = 0;
    CTimeStampRate m_rate;
    CMpegVideoStamps m_mpegStamps;
    CMpeg4VideoStamps m_mpeg4Stamps;
    CH264VideoStamps m_h264Stamps;
    std::deque<CH264VideoStamps::Released> m_released;
};

#endif
