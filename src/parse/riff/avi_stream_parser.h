// AVI (RIFF) data pushed as a stream: a recorded file from its first byte, or
// a stretch of a movi list without any header. The header list, when there
// is one, gives the codecs, picture size, rates and audio format; the chunks
// (ids ending in db / dc for video, wb for audio) become the frames.
#ifndef VINTREL_PARSE_AVI_STREAM_PARSER_H
#define VINTREL_PARSE_AVI_STREAM_PARSER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "media/stream_types.h"
#include "parse/processors/frame_processor.h"
#include "parse/core/parser_base.h"
#include "parse/es/presentation_queue.h"
#include "parse/mpeg/audio_frame_gatherer.h"
#include "parse/riff/raw_aac.h"

// The stream header fields from fccType on, as the strh chunk holds them.
struct AviStreamHeader {
    uint32_t fccType;
    uint32_t fccHandler;
    uint32_t flags;
    uint32_t priorityLanguage;
    uint32_t initialFrames;
    uint32_t scale;
    uint32_t rate;
    uint32_t start;
    uint32_t length;
    uint32_t suggestedBufferSize;
    uint32_t quality;
    uint32_t sampleSize;
    uint32_t frame[2];
};

class CAviStreamParser : public CFormatParser {
public:
    int32_t Parse(CInputBuffer* input, CFrameSink* sink) override;
    uint32_t GetStreamType() override { return STREAM_AVI; }
    // The last chunk of a file without an index has nothing after it; at the
    // end of the input the end of the data closes it.
    int32_t EndOfStream(CInputBuffer* input, CFrameSink* sink) override;

    ParserStreamLayout StreamLayout() const override;

    // The audio encoding that a stream header's handler and its WAVEFORMATEX
    // (formatLength bytes of the strf body) stand for; ENC_NONE when the
    // format names a coding not read here.
    static uint32_t AudioEncoding(uint32_t fccHandler, const uint8_t* format, uint32_t formatLength);
    // The video encoding of a stream header's handler, else of the
    // BITMAPINFOHEADER's biCompression; ENC_NONE for a coding not read here.
    static uint32_t VideoEncoding(uint32_t fccHandler, uint32_t compression);

protected:
    bool AcceptMagic(uint32_t window) override;
    bool ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    int32_t Validate(CInputBuffer* input, int32_t pos, FrameInfo* record) override;
    bool IsMagic(uint32_t window) override;
    // Frame numbers, the first processor of header mode and the key frame of
    // raw mode advance here, once per delivered frame.
    void EmitFrame(FrameInfo* record) override;
    // The frames given headers (raw AAC) live until the next block.
    void BeginParse() override;

private:
    enum class Search { kFound, kNothing, kIncomplete };

    // Looks for the header list or the first chunk id; *keepFrom is where the
    // buffered data must be kept from when the search has to wait, and where
    // the chunks are scanned from when it succeeds.
    Search SearchHeader(CInputBuffer* input, int64_t* keepFrom);
    // Whether the list of length bytes at pos is buffered whole, or can never
    // be: a list that cannot fit is taken as absent.
    Search ReadListAt(CInputBuffer* input, int64_t pos, int64_t length, int64_t* keepFrom);
    void ReadHeaderList(const uint8_t* list, uint32_t length);
    void ParseResumption(CInputBuffer* input, int32_t pos, FrameInfo* record);
    // Refuses the frames of a stream whose header names a coding not read
    // here.
    void MarkUnknownCoding(FrameInfo* record) const;
    // The bits per sample the audio frames state: for PCM one channel's.
    uint32_t AudioBitsPerSample() const;
    // The fourcc that names the video coding: the handler, else the
    // BITMAPINFOHEADER's.
    uint32_t VideoCodingCode() const;
    // Raw AAC becomes ADTS, as every reader of AAC frames here expects.
    void GiveAdtsHeader(FrameInfo* record);
    // AC-3 chunks need not hold whole sync frames: the chunk's bytes are
    // gathered and each whole sync frame goes on as a frame of its own.
    void DeliverSyncFrames(const FrameInfo& chunk);

    uint32_t m_mainHeader[14] = {};
    AviStreamHeader m_videoStream{};
    bool m_videoPresent = false;
    uint8_t m_videoFormat[40] = {};
    AviStreamHeader m_audioStream{};
    bool m_audioPresent = false;
    // WAVEFORMATEX(TENSIBLE) with room for an AAC configuration after it.
    uint8_t m_audioFormat[64] = {};
    uint32_t m_audioFormatLength = 0;
    bool m_rawAac = false;
    AacConfig m_aacConfig{};
    std::vector<std::vector<uint8_t>> m_copies;
    std::unique_ptr<CAudioFrameGatherer> m_ac3Frames;
    uint32_t m_videoEncoding = 0;
    uint32_t m_audioEncoding = ENC_PCM8;
    uint32_t m_chunkMedia = 0;
    bool m_headerInfo = false;
    bool m_headerDone = false;
    bool m_indexSeen = false;
    bool m_endOfInput = false;
    // Stream position up to which the header list lies: chunk ids inside it
    // (the OpenDML index entries name chunks) are not frames.
    uint64_t m_headerEnd = 0;
    uint32_t m_videoSequence = 1;
    uint32_t m_audioSequence = 1;
    FrameInfo m_lastKeyFrame{};
    std::unique_ptr<CFrameProcessor> m_processor;
    CPresentationQueue m_queue;
};

CParserBase* CreateAviStreamParser(uint32_t mode, uint32_t bufferSize);

#endif
