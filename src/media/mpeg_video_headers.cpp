/*
 * Walks the start codes of one MPEG-1 or MPEG-2 video frame and gathers what its sequence, group
 * and picture headers state. ReadMpegVideoFrame cuts the bytes into units, ReadUnit picks the
 * reader for each, and a FrameReadState carries what an extension needs to know about the headers
 * before it. Base headers first store MPEG-1 values, which a following MPEG-2 extension then
 * refines, so the units must be read in stream order. The first damaged header ends the walk. Two
 * further functions locate the sequence headers as a byte range and derive the MP4 object type
 * from a parsed sequence.
 */
#include "media/mpeg_video_headers.h"

#include "media/start_code.h"

namespace {

// A big-endian bit reader that stops at its end instead of reading past it.
class CBoundedBits {
public:
    CBoundedBits(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_bits(uint64_t{length} * 8) {}

    // Past the end it returns 0 and sets a flag that is never cleared, so a caller can read a
    // whole header and check Overrun() once before using the values.
    uint32_t Read(uint32_t count)
    {
        uint32_t value = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (m_pos >= m_bits) {
                m_overrun = true;
                return 0;
            }
            const uint32_t bit = (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1;
            value = value << 1 | bit;
            ++m_pos;
        }
        return value;
    }

    void Skip(uint64_t count)
    {
        // m_pos never exceeds m_bits, so the subtraction cannot wrap, as adding a large count to
        // the position could.
        if (m_bits - m_pos < count) {
            m_overrun = true;
            m_pos = m_bits;
            return;
        }
        m_pos += count;
    }

    bool Overrun() const { return m_overrun; }

private:
    const uint8_t* m_bytes;
    uint64_t m_bits;
    uint64_t m_pos = 0;
    bool m_overrun = false;
};

struct RateRow {
    uint32_t num;
    uint32_t den;
};

// frame_rate_code 1 to 8.
constexpr RateRow kFrameRates[] = {
    {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1},
};

// 64 coefficients of 8 bits each.
constexpr uint32_t kQuantiserMatrixBits = 64 * 8;

const char* ReadSequenceHeader(const uint8_t* unit, size_t length, MpegVideoSequence* seq)
{
    CBoundedBits bits(unit, length);
    seq->width = bits.Read(12);
    seq->height = bits.Read(12);
    seq->aspectCode = bits.Read(4);
    seq->frameRateCode = bits.Read(4);
    bits.Skip(18);  // bit_rate_value
    const uint32_t marker = bits.Read(1);
    bits.Skip(10 + 1);  // vbv_buffer_size_value, constrained_parameters_flag
    // The second matrix flag comes after the first matrix, so the first has to be skipped before
    // the second flag can be read.
    if (bits.Read(1))
        bits.Skip(kQuantiserMatrixBits);
    if (bits.Read(1))
        bits.Skip(kQuantiserMatrixBits);
    if (bits.Overrun())
        return "sequence header cut short";
    if (seq->width == 0 || seq->height == 0)
        return "sequence header with a picture size of 0";
    if (seq->aspectCode == 0 || seq->aspectCode == 15 || marker != 1)
        return "sequence header with a forbidden value";
    if (!MpegVideoFrameRate(seq->frameRateCode, 0, 0, &seq->rateNum, &seq->rateDen))
        return "sequence header with a reserved frame rate code";
    // These are the MPEG-1 values, with chroma format 1 for 4:2:0. They stand unless a sequence
    // extension follows.
    seq->mpeg2 = false;
    seq->profileAndLevel = 0;
    seq->progressive = true;
    seq->chromaFormat = 1;
    return nullptr;
}

const char* ReadSequenceExtension(CBoundedBits* bits, MpegVideoSequence* seq)
{
    // Fields go to locals first, so an extension that is cut short or forbidden leaves the
    // sequence as its header stated it.
    const uint32_t profileAndLevel = bits->Read(8);
    const bool progressive = bits->Read(1) != 0;
    const uint32_t chroma = bits->Read(2);
    const uint32_t widthExt = bits->Read(2);
    const uint32_t heightExt = bits->Read(2);
    bits->Skip(12);  // bit_rate_extension
    const uint32_t marker = bits->Read(1);
    bits->Skip(8 + 1);  // vbv_buffer_size_extension, low_delay
    const uint32_t rateN = bits->Read(2);
    const uint32_t rateD = bits->Read(5);
    if (bits->Overrun())
        return "sequence extension cut short";
    if (chroma == 0 || marker != 1)
        return "sequence extension with a forbidden value";
    seq->mpeg2 = true;
    seq->profileAndLevel = profileAndLevel;
    seq->progressive = progressive;
    seq->chromaFormat = chroma;
    // The extension carries the top two bits of a 14-bit size. A width of 7680 arrives as 3584 in
    // the header and 1 here: 1 << 12 is 4096, and 4096 + 3584 = 7680.
    seq->width |= widthExt << 12;
    seq->height |= heightExt << 12;
    // The result needs no check: the code passed the same test in the sequence header, and a
    // failure there ends the walk before any extension is read.
    MpegVideoFrameRate(seq->frameRateCode, rateN, rateD, &seq->rateNum, &seq->rateDen);
    return nullptr;
}

const char* ReadPictureHeader(const uint8_t* unit, size_t length, MpegVideoPicture* picture)
{
    CBoundedBits bits(unit, length);
    picture->temporalReference = bits.Read(10);
    picture->codingType = bits.Read(3);
    bits.Skip(16);  // vbv_delay
    if (bits.Overrun())
        return "picture header cut short";
    if (picture->codingType < MPEG_PICTURE_I || picture->codingType > MPEG_PICTURE_D)
        return "picture header with a forbidden picture coding type";
    // MPEG-1 has only frame pictures, so this holds until a picture coding extension says
    // otherwise.
    picture->structure = MPEG_FRAME_PICTURE;
    picture->topFieldFirst = false;
    picture->repeatFirstField = false;
    return nullptr;
}

const char* ReadPictureCodingExtension(CBoundedBits* bits, MpegVideoPicture* picture)
{
    bits->Skip(16 + 2);  // f_code[2][2], intra_dc_precision
    const uint32_t structure = bits->Read(2);
    const bool topFieldFirst = bits->Read(1) != 0;
    bits->Skip(5);  // frame_pred_frame_dct to alternate_scan
    const bool repeatFirstField = bits->Read(1) != 0;
    bits->Skip(3);  // chroma_420_type, progressive_frame, composite_display_flag
    if (bits->Overrun())
        return "picture coding extension cut short";
    if (structure == 0)
        return "picture coding extension with a reserved picture structure";
    picture->structure = structure;
    picture->topFieldFirst = topFieldFirst;
    picture->repeatFirstField = repeatFirstField;
    return nullptr;
}

// Where the current frame's headers stand while its units are read.
struct FrameReadState {
    MpegVideoFrameFacts* facts;
    MpegVideoPicture current;
    bool afterSequence = false;  // no picture since the last sequence header
};

const char* ReadExtension(const uint8_t* unit, size_t length, FrameReadState* state)
{
    CBoundedBits bits(unit, length);
    const uint32_t id = bits.Read(4);
    if (bits.Overrun())
        return "extension cut short";
    MpegVideoFrameFacts* facts = state->facts;
    // A sequence extension counts only between a sequence header and the next picture; elsewhere
    // it is passed over without being called damage.
    if (id == MPEG_EXT_SEQUENCE && state->afterSequence)
        return ReadSequenceExtension(&bits, &facts->sequence);
    if (id == MPEG_EXT_PICTURE_CODING && facts->pictureCount > 0) {
        const char* damage = ReadPictureCodingExtension(&bits, &state->current);
        // facts->first was copied when the picture header was read, before this extension, so it
        // is copied again. From the second picture on, such as the second field of a frame, only
        // state->current changes.
        if (!damage && facts->pictureCount == 1)
            facts->first = state->current;
        return damage;
    }
    return nullptr;
}

const char* ReadUnit(uint8_t code, const uint8_t* unit, size_t length, FrameReadState* state)
{
    MpegVideoFrameFacts* facts = state->facts;
    switch (code) {
    case MPEG_VIDEO_SEQUENCE:
        facts->hasSequence = true;
        state->afterSequence = true;
        return ReadSequenceHeader(unit, length, &facts->sequence);
    case MPEG_VIDEO_EXTENSION:
        return ReadExtension(unit, length, state);
    case MPEG_VIDEO_GROUP:
        facts->hasGroup = true;
        // Time code and two flags take 27 bits, hence four bytes.
        return length < 4 ? "group of pictures header cut short" : nullptr;
    case MPEG_VIDEO_PICTURE: {
        state->afterSequence = false;
        const char* damage = ReadPictureHeader(unit, length, &state->current);
        // The count goes up only for a picture whose header is sound, since the increment is not
        // reached on damage.
        if (!damage && ++facts->pictureCount == 1)
            facts->first = state->current;
        return damage;
    }
    // Slices, user data and other units are passed over unread.
    default:
        return nullptr;
    }
}

}  // namespace

bool MpegVideoFrameRate(uint32_t code, uint32_t extN, uint32_t extD, uint32_t* num, uint32_t* den)
{
    // Also guards the table index below; on failure num and den are left untouched. With code 4,
    // extN 1 and extD 0 the result is 60000/1001. The fraction is not reduced: code 3 with both
    // extensions 1 gives 50/2.
    if (code < 1 || code > 8)
        return false;
    *num = kFrameRates[code - 1].num * (extN + 1);
    *den = kFrameRates[code - 1].den * (extD + 1);
    return true;
}

MpegVideoResult ReadMpegVideoFrame(const uint8_t* bytes, size_t length, MpegVideoFrameFacts* facts,
                                   const char** what)
{
    *facts = MpegVideoFrameFacts();
    FrameReadState state{facts, MpegVideoPicture()};
    if (!bytes)
        return MPEG_VIDEO_NO_PICTURE;
    // The bound keeps the read of the code byte inside the buffer and ends the loop once no
    // complete start code is left.
    for (size_t at = FindStartCode(bytes, length, 0); at + 3 < length;) {
        const uint8_t code = bytes[at + 3];
        const size_t unit = at + 4;
        const size_t next = FindStartCode(bytes, length, unit);
        // A header never runs into the next start code.
        const char* damage = ReadUnit(code, bytes + unit, next - unit, &state);
        if (damage) {
            if (what)
                *what = damage;
            // Facts gathered from earlier units stay filled in, so the result must be looked at
            // before the facts.
            return MPEG_VIDEO_DAMAGED;
        }
        at = next;
    }
    // A buffer with only a sequence header ends as MPEG_VIDEO_NO_PICTURE, yet its sequence facts
    // are set.
    return facts->pictureCount > 0 ? MPEG_VIDEO_OK : MPEG_VIDEO_NO_PICTURE;
}

bool FindMpegSequenceHeaders(const uint8_t* bytes, size_t length, size_t* begin, size_t* end)
{
    static const uint8_t kAfterHeaders[] = {MPEG_VIDEO_GROUP, MPEG_VIDEO_PICTURE, MPEG_VIDEO_SEQUENCE_END};
    const size_t first = FindStartCodeOf(bytes, length, 0, MPEG_VIDEO_SEQUENCE);
    if (first >= length)
        return false;
    // Extensions and user data do not stop this search, so they fall inside the range. If none of
    // the three codes follows, the headers may be incomplete and nothing is reported.
    const size_t last = FindStartCodeOfAny(bytes, length, first + 4, kAfterHeaders, 3);
    // Twelve bytes at least: start code and the fixed fields.
    if (last >= length || last - first < 12)
        return false;
    *begin = first;
    *end = last;
    return true;
}

uint32_t MpegVideoObjectType(const MpegVideoSequence& sequence)
{
    // mpeg2 is set only by a sequence extension; without one the stream is MPEG-1 video, object
    // type 0x6A.
    if (!sequence.mpeg2)
        return 0x6A;
    // The escape bit marks the profiles outside the hierarchy; of those the
    // 4:2:2 profile has an object type of its own.
    if (sequence.profileAndLevel & 0x80) {
        const uint32_t escaped = sequence.profileAndLevel & 0x0F;
        // A value of 0x85 has the escape bit and low bits 5, which gives 0x65.
        return escaped == 0x02 || escaped == 0x05 ? 0x65 : 0x61;
    }
    // The profile sits in bits 4 to 6 and the level below it: 0x48 gives 4, Main, and so 0x61.
    switch ((sequence.profileAndLevel >> 4) & 7) {
    case 5:
        return 0x60;  // Simple
    case 3:
        return 0x62;  // SNR
    case 2:
        return 0x63;  // Spatial
    case 1:
        return 0x64;  // High
    default:
        return 0x61;  // Main, and what is not stated
    }
}
