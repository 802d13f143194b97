#include "parse/core/probe_evidence.h"

#include <initializer_list>

#include "parse/core/nal_stream_evidence.h"

namespace {

constexpr uint32_t kNoWindow = 0xFFFFFFFFu;
constexpr int64_t kTransportPacket = 188;
constexpr int64_t kFixedBlock = 1040;
constexpr uint32_t kQravMinimumLength = 32;
constexpr uint32_t kQrHeaderMinimumLength = 8;
constexpr uint32_t kLargestFtyp = 4096;
constexpr uint64_t kAsfFilePropertiesSize = 104;
// More seconds between two pictures than a recorder leaves is no picture.
constexpr int kMostVopSeconds = 16;

// Reads around one sighting; a read past the received bytes, or past the
// span the evidence may cover, decides the verdict on its own.
class CSighting {
public:
    CSighting(const CInputBuffer& input, int64_t p, int64_t span) : m_input(input), m_p(p), m_span(span) {}

    // False when the bytes before end are not all there; *verdict then says
    // whether to wait or give up.
    bool Has(int64_t end, Verdict* verdict) const
    {
        if (end - m_p > m_span) {
            *verdict = Verdict::kReject;
            return false;
        }
        if (end > static_cast<int64_t>(m_input.Size())) {
            *verdict = Verdict::kNeedMore;
            return false;
        }
        return true;
    }
    uint32_t At(int64_t q) const { return m_input.ByteAt(q); }
    uint32_t Le16(int64_t q) const { return At(q) | At(q + 1) << 8; }
    uint32_t Le32(int64_t q) const { return Le16(q) | Le16(q + 2) << 16; }
    uint32_t Be32(int64_t q) const { return m_input.WindowAt(q); }
    bool Printable(int64_t q, int64_t n) const
    {
        for (int64_t k = 0; k < n; ++k) {
            if (At(q + k) < 0x20 || At(q + k) > 0x7E)
                return false;
        }
        return true;
    }
    const CInputBuffer& Input() const { return m_input; }
    int64_t Start() const { return m_p; }
    int64_t Span() const { return m_span; }

private:
    const CInputBuffer& m_input;
    int64_t m_p;
    int64_t m_span;
};

Verdict Decide(bool ok)
{
    return ok ? Verdict::kAccept : Verdict::kReject;
}

// The frame that ends at next is followed by a window of its format.
Verdict NextWindowIs(const CSighting& s, int64_t next, const uint32_t* windows, size_t count)
{
    Verdict v;
    if (!s.Has(next + 4, &v))
        return v;
    const uint32_t window = s.Be32(next);
    for (size_t k = 0; k < count; ++k) {
        if (windows[k] == window)
            return Verdict::kAccept;
    }
    return Verdict::kReject;
}

Verdict QravFrame(const CSighting& s)
{
    const int64_t p = s.Start();
    Verdict v;
    if (!s.Has(p + 16, &v))
        return v;
    const uint32_t length = s.Le32(p + 12);
    if (length < kQravMinimumLength)
        return Verdict::kReject;
    if (!s.Has(p + length, &v))
        return v;
    return Decide(s.Be32(p + length - 8) == kKeyQravTrailer && s.Le32(p + length - 4) == length);
}

// A trailer is followed by the next frame's signature.
Verdict QravTrailer(const CSighting& s)
{
    const int64_t p = s.Start();
    Verdict v;
    if (!s.Has(p + 12, &v))
        return v;
    return Decide(s.Le32(p + 4) >= kQravMinimumLength && s.Be32(p + 8) == kKeyQrav);
}

Verdict QrptFrame(const CSighting& s)
{
    static const uint32_t kNext[] = {kKeyQrpt, kKeyAudioFrame, kNoWindow};
    Verdict v;
    if (!s.Has(s.Start() + 8, &v))
        return v;
    return NextWindowIs(s, s.Start() + 8 + s.Le32(s.Start() + 4), kNext, 3);
}

// Intra frames have a 16-byte header, predicted ones an 8-byte header.
Verdict PrivateFrame(const CSighting& s, bool intra)
{
    static const uint32_t kNext[] = {kKeyPrivateFA, kKeyPrivateFB, kKeyPrivateFC, kKeyPrivateFD,
                                     kKeyAudioFrame, 0x000001F1u,  kNoWindow};
    const int64_t header = intra ? 16 : 8;
    Verdict v;
    if (!s.Has(s.Start() + header, &v))
        return v;
    return NextWindowIs(s, s.Start() + header + s.Le32(s.Start() + header - 4), kNext, 7);
}

Verdict FixedBlockFrame(const CSighting& s)
{
    static const uint32_t kNext[] = {kKeyFixedBlock, kKeyAudioFrame};
    return NextWindowIs(s, s.Start() + kFixedBlock, kNext, 2);
}

// A RIFF header before the form type, and a chunk after it.
Verdict RiffForm(const CSighting& s)
{
    const int64_t p = s.Start();
    if (p < 8 || s.Be32(p - 8) != 0x52494646u)  // 'RIFF'
        return Verdict::kReject;
    Verdict v;
    if (!s.Has(p + 8, &v))
        return v;
    return Decide(s.Printable(p + 4, 4));
}

// A pack header whose marker bits are set, followed by a system start code
// (pack, system header, stream packet or end code).
Verdict PackHeader(const CSighting& s)
{
    const int64_t p = s.Start();
    Verdict v;
    if (!s.Has(p + 14, &v))
        return v;
    int64_t end = 0;
    if ((s.At(p + 4) & 0xC0u) == 0x40u) {
        if ((s.At(p + 4) & 0x04u) == 0 || (s.At(p + 6) & 0x04u) == 0 || (s.At(p + 8) & 0x04u) == 0 ||
            (s.At(p + 9) & 0x01u) == 0 || (s.At(p + 12) & 0x03u) != 0x03u)
            return Verdict::kReject;
        end = p + 14 + (s.At(p + 13) & 7u);
    } else if ((s.At(p + 4) & 0xF1u) == 0x21u) {
        if ((s.At(p + 6) & 0x01u) == 0 || (s.At(p + 8) & 0x01u) == 0 || (s.At(p + 9) & 0x80u) == 0 ||
            (s.At(p + 11) & 0x01u) == 0)
            return Verdict::kReject;
        end = p + 12;
    } else {
        return Verdict::kReject;
    }
    if (!s.Has(end + 4, &v))
        return v;
    const uint32_t next = s.Be32(end);
    return Decide((next >> 8) == 1u && (next & 0xFFu) >= 0xB9u);
}

// A pack at the stream's start counts at once, once the byte that tells an
// MPEG-1 system stream from a program stream is there for the parser.
Verdict PackFormByte(const CSighting& s)
{
    Verdict v;
    return s.Has(s.Start() + 5, &v) ? Verdict::kAccept : v;
}

// The header of a VOP: its coding type, whole seconds as a run of ones, then
// a marker bit.
Verdict VopHeader(const CSighting& s, int64_t code)
{
    Verdict v;
    if (!s.Has(code + 8, &v))
        return v;
    int64_t bit = 2;
    for (int ones = 0;; ++ones, ++bit) {
        if (ones > kMostVopSeconds)
            return Verdict::kReject;
        if (((s.At(code + 4 + bit / 8) >> (7 - bit % 8)) & 1u) == 0)
            break;
    }
    ++bit;
    return Decide(((s.At(code + 4 + bit / 8) >> (7 - bit % 8)) & 1u) != 0);
}

// The start codes an MPEG-4 Part 2 elementary stream holds between two
// pictures: object and layer headers, sequence, user data, group of VOPs,
// visual object.
bool ElementaryHeaderCode(uint32_t code)
{
    return code <= 0x2Fu || code == 0xB0u || code == 0xB1u || code == 0xB2u || code == 0xB3u || code == 0xB5u;
}

// Pictures with sound headers whose start codes lead from one to the next
// through headers and the recorders' audio frames only. Start codes are
// short, and data of other kinds holds runs of two by chance.
constexpr int kPicturesInARun = 3;

Verdict PictureRun(const CSighting& s)
{
    Verdict v = VopHeader(s, s.Start());
    if (v != Verdict::kAccept)
        return v;
    int pictures = 1;
    int64_t from = s.Start() + 4;
    for (;;) {
        const int64_t code = s.Input().FindStartCode(from);
        if (code < 0) {
            // Wait for the next start code while the span allows.
            s.Has(static_cast<int64_t>(s.Input().Size()) + 1, &v);
            return v;
        }
        if (!s.Has(code + 4, &v))
            return v;
        const uint32_t kind = s.At(code + 3);
        if (kind == 0xB6u) {
            v = VopHeader(s, code);
            if (v != Verdict::kAccept || ++pictures == kPicturesInARun)
                return v;
            from = code + 4;
        } else if (kind == 0xF0u) {
            if (!s.Has(code + 8, &v))
                return v;
            from = code + 8 + s.Le16(code + 6);
        } else if (ElementaryHeaderCode(kind)) {
            from = code + 4;
        } else {
            return Verdict::kReject;
        }
    }
}

// An audio frame, in either header form, right before another.
Verdict TwoAudioFrames(const CSighting& s)
{
    const int64_t p = s.Start();
    Verdict v;
    if (!s.Has(p + 8, &v))
        return v;
    const int64_t length = s.Le16(p + 6);
    bool waiting = false;
    for (int64_t header : {int64_t{8}, int64_t{16}}) {
        if (!s.Has(p + header + length + 4, &v)) {
            waiting = waiting || v == Verdict::kNeedMore;
            continue;
        }
        if (s.Be32(p + header + length) == kKeyAudioFrame)
            return Verdict::kAccept;
    }
    return waiting ? Verdict::kNeedMore : Verdict::kReject;
}

Verdict QrHeaderRun(const CSighting& s)
{
    int64_t at = s.Start();
    for (int header = 0; header < 2; ++header) {
        Verdict v;
        if (!s.Has(at + 8, &v))
            return v;
        const uint32_t length = s.Le32(at + 4);
        if (length < kQrHeaderMinimumLength)
            return Verdict::kReject;
        at += length;
        if (!s.Has(at + 2, &v))
            return v;
        if (s.At(at) != 'Q' || s.At(at + 1) != 'R')
            return Verdict::kReject;
    }
    return Verdict::kAccept;
}

// Three sync bytes 188 apart, each before a header that a decoder would
// take: no transport error flagged and not the reserved adaptation field
// control 00. Video data holds such byte patterns by chance (a picture of a
// test pattern did, three sync bytes with the error flag set), and a decoder
// drops those packets anyway.
Verdict PacketRun(const CSighting& s)
{
    const int64_t p = s.Start();
    Verdict v;
    if (!s.Has(p + 2 * kTransportPacket + 4, &v))
        return v;
    for (int64_t at = p; at <= p + 2 * kTransportPacket; at += kTransportPacket) {
        if (s.At(at) != 0x47u || (s.At(at + 1) & 0x80u) != 0 || (s.At(at + 3) & 0x30u) == 0)
            return Verdict::kReject;
    }
    return Verdict::kAccept;
}

bool BrandBytes(const CSighting& s, int64_t q)
{
    return s.Printable(q, 4) || s.Be32(q) == 0;
}

// An 'ftyp' box of a sensible size with brands of letters, followed by the
// header of another box.
Verdict FtypBox(const CSighting& s)
{
    const int64_t box = s.Start() - 4;
    if (box < 0)
        return Verdict::kReject;
    const uint32_t size = s.Be32(box);
    if (size < 16 || size > kLargestFtyp || size % 4 != 0)
        return Verdict::kReject;
    Verdict v;
    if (!s.Has(box + size + 8, &v))
        return v;
    if (!s.Printable(s.Start() + 4, 4))
        return Verdict::kReject;
    for (int64_t brand = s.Start() + 12; brand < box + size; brand += 4) {
        if (!BrandBytes(s, brand))
            return Verdict::kReject;
    }
    const uint32_t nextSize = s.Be32(box + size);
    return Decide((nextSize >= 8 || nextSize <= 1) && s.Printable(box + size + 4, 4));
}

// The whole identifier of the ASF file properties object and its fixed size.
Verdict AsfFileProperties(const CSighting& s)
{
    static const uint8_t kRest[] = {0x47, 0xA9, 0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const int64_t p = s.Start();
    Verdict v;
    if (!s.Has(p + 24, &v))
        return v;
    for (size_t k = 0; k < sizeof kRest; ++k) {
        if (s.At(p + 4 + static_cast<int64_t>(k)) != kRest[k])
            return Verdict::kReject;
    }
    const uint64_t size = s.Le32(p + 16) | uint64_t{s.Le32(p + 20)} << 32;
    return Decide(size == kAsfFilePropertiesSize);
}

Verdict FrameEvidence(const CSighting& s, uint32_t key)
{
    switch (key) {
    case kKeyQrav:
    case kKeyQrii:
        return QravFrame(s);
    case kKeyQravTrailer:
        return QravTrailer(s);
    case kKeyQrpt:
        return QrptFrame(s);
    case kKeyPrivateFB:
    case kKeyPrivateFD:
        return PrivateFrame(s, true);
    case kKeyPrivateFA:
    case kKeyPrivateFC:
        return PrivateFrame(s, false);
    case kKeyFixedBlock:
        return FixedBlockFrame(s);
    case kKeyProgramStream:
        return PackHeader(s);
    default:
        return Verdict::kReject;
    }
}

}  // namespace

Verdict JudgeSighting(const CInputBuffer& input, int64_t p, uint32_t key, SignatureRule rule, int64_t span,
                      bool atStreamStart)
{
    const CSighting s(input, p, span);
    switch (rule) {
    case SIGNATURE_FRAME:
        // The RIFF forms are judged by their header, which comes first.
        if (key == kKeyAvi || key == kKeyWave)
            return RiffForm(s);
        if (atStreamStart)
            return key == kKeyProgramStream ? PackFormByte(s) : Verdict::kAccept;
        return FrameEvidence(s, key);
    case SIGNATURE_TWO_FRAMES:
        return key == kKeyAudioFrame ? TwoAudioFrames(s) : PictureRun(s);
    case SIGNATURE_QR_HEADER_RUN:
        return QrHeaderRun(s);
    case SIGNATURE_PACKET_RUN:
        return PacketRun(s);
    case SIGNATURE_FILE_LAYOUT:
        return key == kKeyFtyp ? FtypBox(s) : AsfFileProperties(s);
    case SIGNATURE_NAL_STREAM:
        return JudgeNalStream(input, p, key, span);
    default:
        return Verdict::kReject;
    }
}
