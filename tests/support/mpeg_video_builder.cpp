/*
 * Writes each header's fields into a BitWriter, pads to a whole byte where needed and puts the
 * start code in front, so that the results can be joined into a stream. The splitter goes the
 * other way and cuts such a stream into pictures by looking at start codes alone.
 */
#include "support/mpeg_video_builder.h"

#include "support/bit_writer.h"

namespace vtest {

namespace {

Bytes WithStartCode(uint8_t code, const BitWriter& w)
{
    Bytes out = {0, 0, 1, code};
    out.insert(out.end(), w.Bytes().begin(), w.Bytes().end());
    return out;
}

// Zero bits up to the next byte.
void Align(BitWriter* w)
{
    while (w->BitCount() % 8)
        w->Bits(0, 1);
}

}  // namespace

Bytes MpegSequenceHeader(uint32_t width, uint32_t height, uint32_t aspect, uint32_t rateCode)
{
    BitWriter w;
    // Only the low 12 bits of each dimension fit here; the sequence extension carries two more for
    // each. A width of 4100 is written as 4 and needs widthExt 1.
    w.Bits(width & 0xFFF, 12).Bits(height & 0xFFF, 12).Bits(aspect, 4).Bits(rateCode, 4);
    w.Bits(20000, 18).Bits(1, 1).Bits(112, 10).Bits(0, 1);
    w.Bits(0, 1).Bits(0, 1);  // no quantiser matrices
    Align(&w);
    return WithStartCode(0xB3, w);
}

Bytes MpegSequenceExtension(uint32_t profileAndLevel, bool progressive, uint32_t rateN, uint32_t rateD,
                            uint32_t widthExt, uint32_t heightExt)
{
    BitWriter w;
    // The leading 1 identifies the sequence extension; the picture coding extension has the same
    // start code and begins with 8. All fields add up to 48 bits, so no alignment is needed.
    w.Bits(1, 4).Bits(profileAndLevel, 8).Flag(progressive).Bits(1, 2).Bits(widthExt, 2).Bits(heightExt, 2);
    w.Bits(0, 12).Bits(1, 1).Bits(0, 8).Bits(0, 1).Bits(rateN, 2).Bits(rateD, 5);
    return WithStartCode(0xB5, w);
}

Bytes MpegGroupHeader(bool closed)
{
    BitWriter w;
    w.Bits(0, 1).Bits(0, 5).Bits(0, 6).Bits(1, 1).Bits(0, 6).Bits(0, 6);  // time code with its marker
    w.Flag(closed).Bits(0, 1);
    Align(&w);
    return WithStartCode(0xB8, w);
}

Bytes MpegPictureHeader(uint32_t temporalReference, uint32_t codingType)
{
    BitWriter w;
    w.Bits(temporalReference, 10).Bits(codingType, 3).Bits(0xFFFF, 16);
    if (codingType == 2 || codingType == 3)
        w.Bits(0, 1).Bits(7, 3);  // full_pel_forward_vector, forward_f_code
    if (codingType == 3)
        w.Bits(0, 1).Bits(7, 3);
    w.Bits(0, 1);  // extra_bit_picture
    Align(&w);
    return WithStartCode(0x00, w);
}

Bytes MpegPictureCodingExtension(uint32_t structure, bool topFieldFirst, bool repeatFirstField)
{
    BitWriter w;
    w.Bits(8, 4).Bits(0xFFFF, 16).Bits(0, 2).Bits(structure, 2).Flag(topFieldFirst);
    w.Bits(1, 1).Bits(0, 4).Flag(repeatFirstField).Bits(1, 1).Bits(1, 1).Bits(0, 1);
    Align(&w);
    return WithStartCode(0xB5, w);
}

Bytes MpegSlice(uint8_t row, size_t bytes)
{
    Bytes out = {0, 0, 1, row};
    // The values run from 0x11 to 0x70 and start over, so no zero byte can begin a start code.
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(0x11 + i % 0x60));
    return out;
}

std::vector<Bytes> SplitMpegVideoPictures(const Bytes& es, std::vector<bool>* keys)
{
    std::vector<Bytes> pictures;
    size_t begin = 0;
    bool pictureSeen = false;
    bool sequence = false;
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1)
            continue;
        const uint8_t code = es[i + 3];
        const bool opens = code == 0x00 || code == 0xB3 || code == 0xB8;
        // Headers before the first picture code do not cut. For the codes B3, B8, 00, 01, 00 the
        // cut falls at the second 00, and the first piece is marked as key because of its B3.
        if (opens && pictureSeen) {
            pictures.emplace_back(es.begin() + static_cast<long>(begin), es.begin() + static_cast<long>(i));
            keys->push_back(sequence);
            begin = i;
            pictureSeen = false;
            sequence = false;
        }
        pictureSeen = pictureSeen || code == 0x00;
        sequence = sequence || code == 0xB3;
    }
    // The last piece has no following header to close it. It is added even for an empty stream,
    // which gives one empty picture, and keys gets one entry for each picture.
    pictures.emplace_back(es.begin() + static_cast<long>(begin), es.end());
    keys->push_back(sequence);
    return pictures;
}

}  // namespace vtest
