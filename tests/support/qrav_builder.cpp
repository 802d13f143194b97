/*
 * Builds QRAV test streams from the inside out. The record helpers make the extension bytes,
 * BuildQravFrame wraps them and a payload in a header and trailer, and QravFromMedia fills one
 * such frame for each media frame. MakeQravStream sits on top and has InterleaveMedia order the
 * pictures and audio first. Lengths and checksums come from the bytes themselves unless a frame's
 * damage fields override them, and nothing is kept from one call to the next.
 */
#include "support/qrav_builder.h"

#include "parse/recorder/checksums.h"

namespace vtest {

namespace {

// Total size of a record, its tag byte included; QravRecord pads up to it.
uint32_t RecordLength(uint8_t tag)
{
    switch (tag) {
    case 0x82:
    case 0x88:
    case 0x92:
    case 0x93:
    case 0x95:
        return 8;
    default:
        return 4;
    }
}

uint32_t CheckValue(uint8_t algorithm, const Bytes& payload)
{
    uint32_t n = static_cast<uint32_t>(payload.size());
    switch (algorithm) {
    case kQravCheckWordSum:
        return WordSum32(payload.data(), n);
    case kQravCheckXor:
        return ByteXor8(payload.data(), n);
    case kQravCheckCrc:
        return Crc32(payload.data(), n);
    default:
        return 0;
    }
}

}  // namespace

Bytes BuildQravFrame(const QravFrame& f)
{
    // The length counts the whole frame: 24 header bytes, records, payload and 8 trailer bytes. A
    // key frame with 20 bytes of records and 100 of payload gives 152.
    const uint64_t trueLength = 24 + f.records.size() + f.payload.size() + 8;
    const uint64_t length = f.lengthField >= 0 ? static_cast<uint64_t>(f.lengthField) : trueLength;
    Bytes out = {'Q', 'R', 'A', 'V', f.kind, f.subKind, 0, 0};
    PutLe(&out, f.sequence, 4);
    PutLe(&out, length, 4);
    PutLe(&out, f.packedTime, 4);
    PutLe(&out, f.timeStamp, 2);
    out.push_back(static_cast<uint8_t>(f.records.size()));
    // The sum covers the 23 bytes written so far, so this must come after every other header
    // field. A false lengthField is summed too, which leaves the checksum valid and only the
    // length wrong.
    out.push_back(static_cast<uint8_t>(ByteSum8(out.data(), 23) + f.checksumDelta));
    Append(&out, f.records);
    Append(&out, f.payload);
    out.insert(out.end(), {'q', 'r', 'a', static_cast<uint8_t>(f.breakTrailerTag ? 'X' : 'v')});
    // The trailer repeats the header's length, even a false one, unless trailerLength sets it
    // apart.
    PutLe(&out, f.trailerLength >= 0 ? static_cast<uint64_t>(f.trailerLength) : length, 4);
    return out;
}

Bytes BuildQravStream(const std::vector<QravFrame>& frames)
{
    Bytes out;
    for (const QravFrame& f : frames)
        Append(&out, BuildQravFrame(f));
    return out;
}

uint32_t QravPackedTime(int year, int month, int day, int hour, int minute, int second)
{
    // From the top bit down: 6 bits of years since 2000, 4 of month, 5 of day, 5 of hour, 6 of
    // minute and 6 of second. 2024-03-01 08:00:00 packs to 0x60C28000.
    return static_cast<uint32_t>(year - 2000) << 26 | static_cast<uint32_t>(month & 15) << 22 |
           static_cast<uint32_t>(day & 31) << 17 | static_cast<uint32_t>(hour & 31) << 12 |
           static_cast<uint32_t>(minute & 63) << 6 | static_cast<uint32_t>(second & 63);
}

uint32_t QravPackedTimeAt(uint64_t milliseconds)
{
    const uint64_t s = milliseconds / 1000;
    const uint64_t base = 8 * 3600;  // 08:00:00 on 2024-03-01
    uint64_t t = base + s;
    // Only the day carries over, never the month: 16 hours after the start gives day 2 at
    // 00:00:00, and times must stay within March.
    int day = 1 + static_cast<int>(t / 86400);
    t %= 86400;
    return QravPackedTime(2024, 3, day, static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60),
                          static_cast<int>(t % 60));
}

uint8_t QravSampleRateIndex(uint32_t sampleRate)
{
    // 8000 stands at places 0 and 2; the search stops at the first, so 2 is never returned.
    static const uint32_t kRates[] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    for (uint8_t i = 0; i < 10; ++i) {
        if (kRates[i] == sampleRate)
            return i;
    }
    return 0;
}

Bytes QravRecord(uint8_t tag, std::initializer_list<uint8_t> rest)
{
    Bytes out = {tag};
    out.insert(out.end(), rest.begin(), rest.end());
    // Only shorter records are changed; a longer one keeps all its bytes.
    if (out.size() < RecordLength(tag))
        out.resize(RecordLength(tag), 0);
    return out;
}

Bytes QravSize80(uint8_t structure, uint32_t width, uint32_t height)
{
    // Each size must fit a byte after the division, so 2040 is the largest; 352x288 is written as
    // 44 and 36.
    return QravRecord(0x80, {structure, static_cast<uint8_t>(width / 8), static_cast<uint8_t>(height / 8)});
}

Bytes QravVideoFormat(uint8_t encodingByte, uint8_t frameRate)
{
    return QravRecord(0x81, {0, encodingByte, frameRate});
}

Bytes QravSize82(uint8_t structure, uint32_t width, uint32_t height)
{
    // Width lands in bytes 4 and 5 and height in 6 and 7, low byte first: 1920 becomes 0x80, 0x07.
    return QravRecord(0x82, {structure, 0, 0, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                             static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8)});
}

Bytes QravAudioFormat(uint8_t channels, uint8_t encodingByte, uint8_t rateIndex)
{
    return QravRecord(0x83, {channels, encodingByte, rateIndex});
}

Bytes QravPayloadCheckValue(uint8_t algorithm, uint32_t expected)
{
    return QravRecord(0x88, {static_cast<uint8_t>(expected), static_cast<uint8_t>(expected >> 8),
                             static_cast<uint8_t>(expected >> 16), static_cast<uint8_t>(expected >> 24), 0, 0,
                             algorithm});
}

Bytes QravPayloadCheck(uint8_t algorithm, const Bytes& payload)
{
    return QravPayloadCheckValue(algorithm, CheckValue(algorithm, payload));
}

Bytes QravPicture(const char kind[4], const Bytes& picture)
{
    // Exactly four characters are read, so kind needs no terminating zero.
    Bytes out(kind, kind + 4);
    PutLe(&out, Crc32(picture.data(), static_cast<uint32_t>(picture.size())), 4);
    PutLe(&out, picture.size(), 4);
    Append(&out, picture);
    return out;
}

std::vector<Bytes> SplitMpeg4Frames(const Bytes& es)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < es.size(); ++i) {
        // The first frame starts at 0 rather than at its VOP. With start codes at 40 and 900 in
        // 1000 bytes, the frames are 0 to 900 and 900 to 1000; without any start code there are
        // none.
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0xB6)
            starts.push_back(starts.empty() ? 0 : i);
    }
    std::vector<Bytes> frames;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
        frames.emplace_back(es.begin() + static_cast<long>(starts[k]), es.begin() + static_cast<long>(end));
    }
    return frames;
}

Bytes QravFromMedia(const std::vector<MediaFrame>& frames, const QravMediaFormat& format)
{
    Bytes out;
    for (const MediaFrame& m : frames) {
        QravFrame f;
        f.sequence = m.index;
        f.payload = m.payload;
        if (!m.video) {
            f.kind = kQravAudio;
            Append(&f.records, QravAudioFormat(static_cast<uint8_t>(format.channels),
                                               static_cast<uint8_t>(format.audioEncodingByte),
                                               QravSampleRateIndex(format.sampleRate)));
        } else if (m.key) {
            f.kind = kQravIntra;
            Append(&f.records, QravSize82(0, format.width, format.height));
            Append(&f.records, QravVideoFormat(static_cast<uint8_t>(format.videoEncodingByte),
                                               static_cast<uint8_t>(format.frameRate)));
        } else {
            f.kind = kQravPredicted;
        }
        // Needs the final payload, since the CRC is taken over it here.
        Append(&f.records, QravPayloadCheck(kQravCheckCrc, f.payload));
        // Keeps the low 16 bits, so the stamp wraps every 65536 ms: 70000 is written as 4464,
        // while the packed time goes on counting.
        f.timeStamp = static_cast<uint16_t>(m.ms);
        f.packedTime = QravPackedTimeAt(m.ms);
        Append(&out, BuildQravFrame(f));
    }
    return out;
}

Bytes MakeQravStream(const std::vector<Bytes>& accessUnits, uint32_t width, uint32_t height, uint32_t frameRate,
                     uint32_t videoEncodingByte, const Bytes& audio, uint32_t audioEncodingByte, uint32_t sampleRate,
                     uint32_t channels, uint32_t bitsPerSample, uint32_t audioBytesPerFrame)
{
    AudioCut cut;
    cut.aac = audioEncodingByte == kQravAudioAac;
    cut.sampleRate = sampleRate;
    cut.channels = channels;
    cut.bitsPerSample = bitsPerSample;
    cut.bytesPerFrame = audioBytesPerFrame;
    const bool mpeg4 = videoEncodingByte == kQravVideoMpeg4;
    // Filled by position, so the values must follow the field order of QravMediaFormat.
    const QravMediaFormat format{width, height, frameRate, videoEncodingByte, audioEncodingByte, sampleRate, channels};
    return QravFromMedia(InterleaveMedia(accessUnits, mpeg4, frameRate, audio, cut), format);
}

}  // namespace vtest
