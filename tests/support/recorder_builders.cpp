/*
 * Assembles parser input byte by byte: each frame builder starts from its tag or start code, adds
 * header fields with PutLe, lowest byte first, and then appends the payload unchanged. Field
 * values are not range-checked, so bits that do not fit a field are dropped. The builders share no
 * state and can be called in any order. ProbedStreamType works the other way, handing finished
 * bytes to the parser API and reporting what it recognised.
 */
#include "support/recorder_builders.h"

#include "parse/core/parser_api.h"

namespace vtest {

namespace {

Bytes StartCode(uint8_t code)
{
    return {0, 0, 1, code};
}

}  // namespace

Bytes PrivateIntraFrame(const PrivateIntra& h, const Bytes& payload)
{
    Bytes out = StartCode(h.h264 ? 0xFD : 0xFB);
    out.push_back(h.encodingDetail & 15);
    // The shift binds tighter than the OR: structure 1 with rate 25 gives 32 | 25 = 57.
    out.push_back(static_cast<uint8_t>((h.frameRate & 31) | h.structure << 5));
    // One byte in units of 8 pixels: 704 is stored as 88. Sizes that are not multiples of 8 are
    // rounded down, and 2040 is the largest that fits.
    out.push_back(static_cast<uint8_t>(h.width / 8));
    out.push_back(static_cast<uint8_t>(h.height / 8));
    PutLe(&out, h.packedTime, 4);
    PutLe(&out, payload.size(), 4);
    Append(&out, payload);
    return out;
}

Bytes PrivatePredictedFrame(bool h264, const Bytes& payload)
{
    Bytes out = StartCode(h264 ? 0xFC : 0xFA);
    PutLe(&out, payload.size(), 4);
    Append(&out, payload);
    return out;
}

Bytes PrivateAudioFrame(uint8_t encoding, uint8_t rateIndex, const Bytes& payload)
{
    Bytes out = StartCode(0xF0);
    out.push_back(encoding);
    out.push_back(rateIndex);
    PutLe(&out, payload.size(), 2);
    Append(&out, payload);
    return out;
}

Bytes EsAudioFrame(uint8_t encoding, uint8_t rateIndex, const Bytes& payload, bool longHeader)
{
    Bytes out = StartCode(0xF0);
    out.push_back(encoding);
    out.push_back(rateIndex);
    PutLe(&out, payload.size(), 2);
    if (longHeader)
        out.insert(out.end(), 8, 0x5A);
    Append(&out, payload);
    return out;
}

Bytes QrptVideoFrame(const Bytes& picture)
{
    Bytes out = {'Q', 'R', 'P', 'T'};
    PutLe(&out, picture.size(), 4);
    Append(&out, picture);
    return out;
}

Bytes PrivateDataFrame(uint8_t kind, const Bytes& body)
{
    static const size_t kLengths[8] = {0, 12, 12, 0, 17, 16, 17, 12};
    Bytes out = StartCode(0xF1);
    out.push_back(kind);
    const size_t header = kind < 8 ? kLengths[kind] : 0;
    // Lengths count the five bytes already written, so kind 1 gains seven zeros. A length of 0
    // leaves the header at five bytes.
    if (out.size() < header)
        out.resize(header, 0);
    Append(&out, body);
    return out;
}

Bytes BuildQrFrame(const QrFrame& f)
{
    // The fixed header is 24 bytes: 4 + 4 + 2 + 2 + 4 + 4 + 2 + 2.
    const uint64_t length = 24 + f.records.size() + f.payload.size();
    Bytes out = {'Q', 'R', f.kind, f.byte3};
    // Zero also counts as an override; only a negative lengthField selects the computed length.
    PutLe(&out, f.lengthField >= 0 ? static_cast<uint64_t>(f.lengthField) : length, 4);
    PutLe(&out, 0, 2);
    PutLe(&out, f.records.size(), 2);
    PutLe(&out, f.sequence, 4);
    PutLe(&out, f.time, 4);
    PutLe(&out, f.timeStamp, 2);
    PutLe(&out, 0, 2);
    Append(&out, f.records);
    Append(&out, f.payload);
    return out;
}

Bytes QrVideoRecord(uint8_t encoding, uint8_t frameKind, uint32_t width, uint32_t height, uint8_t frameRate)
{
    Bytes out = {0x21, 0, 0, 0, encoding, frameKind};
    PutLe(&out, width, 2);
    PutLe(&out, height, 2);
    out.push_back(0);
    out.push_back(frameRate);
    PutLe(&out, 0, 4);
    return out;
}

Bytes QrAudioRecord(uint8_t encodingIndex, uint8_t channels, uint8_t rateIndex)
{
    return {0x11, 0, 0, 0, encodingIndex, channels, rateIndex, 0};
}

Bytes QrSkipRecord(uint8_t tag, uint16_t lengthField, uint32_t total, uint8_t filler)
{
    Bytes out = {tag};
    PutLe(&out, lengthField, 2);
    // The length field is written as given and may disagree with total. A total below 3 still
    // yields the tag and both length bytes.
    if (out.size() < total)
        out.resize(total, filler);
    return out;
}

Bytes BuildWave(const std::vector<RiffChunk>& chunks)
{
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const RiffChunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        PutLe(&body, c.body.size(), 4);
        Append(&body, c.body);
        // The pad byte comes after the chunk's size was written, so that size excludes it while
        // the RIFF size below includes it.
        if (c.body.size() & 1)
            body.push_back(0);
    }
    Bytes out = {'R', 'I', 'F', 'F'};
    PutLe(&out, body.size(), 4);
    Append(&out, body);
    return out;
}

Bytes WaveFormatBody(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t blockAlign,
                     uint16_t bitsPerSample)
{
    Bytes out;
    PutLe(&out, formatTag, 2);
    PutLe(&out, channels, 2);
    PutLe(&out, sampleRate, 4);
    // Widened to 64 bits so the product cannot wrap before PutLe takes its low four bytes.
    PutLe(&out, uint64_t{sampleRate} * blockAlign, 4);
    PutLe(&out, blockAlign, 2);
    PutLe(&out, bitsPerSample, 2);
    return out;
}

int64_t ProbedStreamType(const Bytes& input)
{
    const int32_t handle = Parser_CreateStream(0x100000);
    if (handle == 0)
        return -1;
    Parser_InputData(handle, input.data(), static_cast<uint32_t>(input.size()));
    uint32_t streamType = 0;
    uint32_t signature = 0;
    const bool known = Parser_GetFormat(handle, &streamType, &signature) == PARSER_OK;
    // The handle is released on both outcomes; the answer is already in locals.
    Parser_Destroy(handle);
    return known ? static_cast<int64_t>(streamType) : -1;
}

}  // namespace vtest
