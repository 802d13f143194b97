// The base of the MP4 box tree: each box knows its content size and writes
// its header and content through a bounded sink over a caller's buffer.
#ifndef VINTREL_MUX_MP4_BOX_H
#define VINTREL_MUX_MP4_BOX_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CByteSink;

enum Mp4TrackKind : uint32_t {
    MP4_TRACK_VIDEO = 1,
    MP4_TRACK_AUDIO = 2,
};

// Indexes into the box type table.
enum Mp4BoxType : uint32_t {
    BOX_FREE = 0,
    BOX_FTYP = 1,
    BOX_MDAT = 2,
    BOX_MOOV = 3,
    BOX_FREE_AFTER_FTYP = 4,
    BOX_SKIP = 5,
    BOX_MVHD = 6,
    BOX_TRAK = 7,
    BOX_TKHD = 8,
    BOX_MDIA = 9,
    BOX_MDHD = 10,
    BOX_HDLR = 11,
    BOX_MINF = 12,
    BOX_VMHD = 13,
    BOX_SMHD = 14,
    BOX_DINF = 15,
    BOX_STBL = 16,
    BOX_STSD = 17,
    BOX_STTS = 18,
    BOX_STSZ = 19,
    BOX_STSC = 20,
    BOX_STSS = 21,
    BOX_STCO = 22,
    BOX_DREF = 23,
    BOX_URL = 24,
    BOX_URN = 25,
    BOX_AVC1 = 26,
    BOX_AVCC = 27,
    BOX_MP4V = 28,
    BOX_MP4A = 29,
    BOX_ESDS = 30,
    BOX_QRAV = 31,
    BOX_CO64 = 32,
    BOX_EDTS = 33,
    BOX_ELST = 34,
    BOX_CTTS = 35,
    BOX_MVEX = 36,
    BOX_MEHD = 37,
    BOX_TREX = 38,
    BOX_MOOF = 39,
    BOX_MFHD = 40,
    BOX_TRAF = 41,
    BOX_TFHD = 42,
    BOX_TFDT = 43,
    BOX_TRUN = 44,
    BOX_MFRA = 45,
    BOX_TFRA = 46,
    BOX_MFRO = 47,
    BOX_AC3 = 48,
    BOX_DAC3 = 49,
    BOX_HVC1 = 50,
    BOX_HVCC = 51,
    BOX_HEV1 = 52,
    BOX_TYPE_COUNT = 53,
};

// The four-character code of a box type index.
const char* Mp4BoxFourCc(uint32_t type);

// What a track is created with, taken from its first frame.
struct Mp4TrackParams {
    uint32_t codec;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t frameRateNum;  // the exact rate where the frame gave it, else 0
    uint32_t frameRateDen;
    uint32_t channels;
    uint32_t bitsPerSample;
    uint32_t sampleRate;
    uint32_t audioObjectType;    // AAC: from the first ADTS header (2 = LC)
    uint32_t audioFrameSamples;  // MPEG audio, AC-3: from the first frame header; 0 = default
    uint32_t ac3Specific;        // AC-3: the 24 bits of 'dac3', from the first sync frame
    // The samples are listed in movie fragments: the track's own sample
    // tables stay empty and only the sample entry reads the samples.
    bool samplesInFragments;
};

// One sample; boxes may move data forward and shorten length.
struct Mp4SampleParams {
    const uint8_t* data;
    uint32_t length;
    uint32_t frameKind;  // 0 key frame
    uint32_t reserved;
    uint64_t chunkOffset;        // absolute position of the sample's first byte
    int32_t compositionOffset;  // presentation minus decoding time, in the track's time scale
};

struct CBoxHeader {
    uint32_t size = 8;
    uint32_t type = BOX_FREE;
};

class CBox {
public:
    explicit CBox(uint32_t type) { m_header.type = type; }
    virtual ~CBox() = default;
    CBox(const CBox&) = delete;
    CBox& operator=(const CBox&) = delete;

    virtual void Init(uint32_t kind, const Mp4TrackParams& params);
    virtual void AddSample(uint32_t kind, Mp4SampleParams* sample);
    // Each returns the bytes it wrote (asked the sink for).
    virtual uint32_t Write(CByteSink& out);
    virtual uint32_t GetSize() const { return m_header.size; }
    virtual uint32_t WriteBoxHeader(CByteSink& out);
    virtual uint32_t WriteData(CByteSink& out);
    // Recomputes contentSize (from the children in containers) and the header.
    virtual void Refresh() { UpdateSize(); }

    uint32_t ContentSize() const { return m_contentSize; }
    uint32_t Type() const { return m_header.type; }

protected:
    void UpdateSize();
    // The bytes written since start; prints message when they differ from
    // contentSize.
    uint32_t CheckWritten(const CByteSink& out, size_t start, const char* message) const;

    uint32_t m_contentSize = 0;
    bool m_initialised = false;
    CBoxHeader m_header;
};

// A box that is only its children, written in the order they were added.
class CBoxContainer : public CBox {
public:
    // message: what WriteData prints when the bytes written differ from the
    // size computed.
    CBoxContainer(uint32_t type, const char* message) : CBox(type), m_message(message) {}
    // Takes ownership and returns the child.
    template <typename Box>
    Box* Add(std::unique_ptr<Box> child)
    {
        Box* raw = child.get();
        m_children.push_back(std::move(child));
        return raw;
    }
    uint32_t WriteData(CByteSink& out) override;
    void Refresh() override;

private:
    const char* m_message;
    std::vector<std::unique_ptr<CBox>> m_children;
};

// Writes box when it exists.
void WriteChild(CBox* box, CByteSink& out);
uint32_t SizeOf(const CBox* box);

#endif
