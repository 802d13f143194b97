#include "parse/mpeg/access_unit_rule.h"

#include <new>

#include "h265/h265_nal.h"
#include "media/frame_info.h"
#include "media/mpeg_video_headers.h"

namespace {

constexpr uint32_t kH264Delimiter = 9;
constexpr uint8_t kMpeg4Vop = 0xB6;

bool IsH264Picture(uint32_t type)
{
    return type == 1 || type == 2 || type == 5;  // slices and partition A
}

// SEI, parameter sets and the reserved types that precede a picture.
bool IsH264PrefixUnit(uint32_t type)
{
    return (type >= 6 && type <= 8) || (type >= 13 && type <= 18);
}

// Visual object sequence, visual object, group of VOP, video object and
// video object layer headers all precede the VOP they describe.
bool IsMpeg4Header(uint8_t code)
{
    return code == 0xB0 || code == 0xB3 || code == 0xB5 || code <= 0x2F;
}

// H.264: an access unit delimiter, or the first slice of a new picture
// (first_mb_in_slice 0) or a unit that precedes one, after a picture.
class CH264AccessUnitRule : public CAccessUnitRule {
public:
    bool StartsAccessUnit(const uint8_t* unit, uint32_t available, bool* needMore) override
    {
        *needMore = false;
        const uint32_t type = unit[0] & 0x1F;
        bool starts = false;
        if (type == kH264Delimiter) {
            starts = true;
        } else if (IsH264Picture(type)) {
            if (available < 2) {
                *needMore = true;
                return false;
            }
            // first_mb_in_slice 0 is coded as a single 1 bit.
            starts = m_pictureSeen && (unit[1] & 0x80);
        } else if (IsH264PrefixUnit(type)) {
            starts = m_pictureSeen;
        }
        if (starts)
            m_pictureSeen = false;
        if (IsH264Picture(type))
            m_pictureSeen = true;
        return starts;
    }

    void Restart() override { m_pictureSeen = false; }

private:
    bool m_pictureSeen = false;
};

// H.265: a delimiter, or after a picture a unit that may only precede one
// (parameter sets, prefix SEI) or a slice with first_slice_segment_in_pic_flag.
class CH265AccessUnitRule : public CAccessUnitRule {
public:
    bool StartsAccessUnit(const uint8_t* unit, uint32_t available, bool* needMore) override
    {
        const H265UnitPlace place = PlaceOfH265Unit(unit, available, m_pictureSeen);
        *needMore = place == H265_UNIT_NEEDS_BYTES;
        if (*needMore)
            return false;
        const bool starts = place == H265_UNIT_BEGINS && m_pictureSeen;
        if (starts)
            m_pictureSeen = false;
        if (IsH265Vcl((unit[0] >> 1) & 0x3F))
            m_pictureSeen = true;
        return starts;
    }

    void Restart() override { m_pictureSeen = false; }

private:
    bool m_pictureSeen = false;
};

// MPEG-4 Part 2: a VOP, or a header before one, after a VOP.
class CMpeg4AccessUnitRule : public CAccessUnitRule {
public:
    bool StartsAccessUnit(const uint8_t* unit, uint32_t, bool* needMore) override
    {
        *needMore = false;
        const uint8_t code = unit[0];
        const bool starts = m_pictureSeen && (code == kMpeg4Vop || IsMpeg4Header(code));
        if (starts)
            m_pictureSeen = false;
        if (code == kMpeg4Vop)
            m_pictureSeen = true;
        return starts;
    }

    void Restart() override { m_pictureSeen = false; }

private:
    bool m_pictureSeen = false;
};

// MPEG-1 and MPEG-2 video: a picture, or a sequence or group header before
// one, after a picture. The second field picture of a frame coded as two
// fields stays with the first, so that a frame is one sample.
class CMpegVideoAccessUnitRule : public CAccessUnitRule {
public:
    bool StartsAccessUnit(const uint8_t* unit, uint32_t available, bool* needMore) override
    {
        *needMore = false;
        const uint8_t code = unit[0];
        if (code == MPEG_VIDEO_PICTURE)
            return Picture();
        if (code == MPEG_VIDEO_SEQUENCE || code == MPEG_VIDEO_GROUP) {
            const bool starts = m_pictures > 0;
            if (starts)
                Restart();
            return starts;
        }
        if (code == MPEG_VIDEO_EXTENSION && m_pictures > 0) {
            // The picture structure lies in the fourth byte of a picture
            // coding extension.
            if (available < 4) {
                *needMore = true;
                return false;
            }
            if ((unit[1] >> 4) == MPEG_EXT_PICTURE_CODING && m_pictures == 1 && !m_fieldPaired)
                m_fieldOpen = (unit[3] & 3) != MPEG_FRAME_PICTURE;
        }
        return false;
    }

    bool ZeroBeforeStartCodeEndsFrame() const override { return true; }

    void Restart() override
    {
        m_pictures = 0;
        m_fieldOpen = false;
        m_fieldPaired = false;
    }

private:
    bool Picture()
    {
        if (m_pictures == 0) {
            m_pictures = 1;
            return false;
        }
        if (m_fieldOpen) {
            // The second field of the frame.
            m_fieldOpen = false;
            m_fieldPaired = true;
            ++m_pictures;
            return false;
        }
        Restart();
        m_pictures = 1;
        return true;
    }

    uint32_t m_pictures = 0;    // picture headers in the access unit so far
    bool m_fieldOpen = false;   // its one picture is a field waiting for the other
    bool m_fieldPaired = false;
};

// Encoding 11 is not read unit by unit: a payload that begins with a long
// start code, a slice or a delimiter begins a frame.
class CPayloadStartRule : public CAccessUnitRule {
public:
    bool ScansUnits() const override { return false; }
    bool StartsAccessUnit(const uint8_t*, uint32_t, bool* needMore) override
    {
        *needMore = false;
        return false;
    }
    bool PayloadStartsFrame(const uint8_t* b, uint32_t length) const override
    {
        if (length < 5)
            return false;
        if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1)
            return true;
        const uint32_t type = b[4] & 0x1F;
        return b[1] == 0 && b[2] == 0 && b[3] == 1 && (type == 1 || type == kH264Delimiter);
    }
    void Restart() override {}
};

}  // namespace

std::unique_ptr<CAccessUnitRule> CreateAccessUnitRule(uint32_t encoding)
{
    switch (encoding) {
    case ENC_H264:
        return std::unique_ptr<CAccessUnitRule>(new (std::nothrow) CH264AccessUnitRule());
    case ENC_H265:
        return std::unique_ptr<CAccessUnitRule>(new (std::nothrow) CH265AccessUnitRule());
    case ENC_MPEG4:
        return std::unique_ptr<CAccessUnitRule>(new (std::nothrow) CMpeg4AccessUnitRule());
    case ENC_VIDEO_11:
        return std::unique_ptr<CAccessUnitRule>(new (std::nothrow) CPayloadStartRule());
    case ENC_MPEG2_VIDEO:
    case ENC_MPEG1_VIDEO:
        return std::unique_ptr<CAccessUnitRule>(new (std::nothrow) CMpegVideoAccessUnitRule());
    default:
        return nullptr;
    }
}
