// Damaged recordings of every converted input format through the CLI: cut,
// bit errors, zero-filled stretches, garbage in front, a repeated stretch,
// absurd length fields and a frame larger than the carry buffer. The tool
// must finish a container that ffprobe reads and ffmpeg decodes, holding
// every video frame the damage left whole (from the first whole key frame
// on). Each variant goes to one container, picked with a fixed seed, so that
// the matrix stays small.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/h265_media.h"
#include "support/input_formats.h"
#include "support/media.h"
#include "support/mpeg_video_builder.h"
#include "support/output_forms.h"
#include "support/parse_harness.h"
#include "support/ps_builder.h"
#include "support/recorder_builders.h"
#include "support/recordings.h"
#include "support/test_env.h"
#include "support/ts_builder.h"

namespace {

using vtest::Bytes;

const std::string kCli = VT_CLI_PATH;

// Ten frames per key frame, so that damage leaves whole groups behind it.
const vtest::Recording kH264 = {"damaged_h264_alaw_8000", "main", 176, 144, 10, 40, "alaw", 8000, 1, 0};
const vtest::Recording kMpeg4 = {"damaged_mpeg4_alaw_8000", "mpeg4", 176, 144, 10, 40, "alaw", 8000, 1, 0};
const vtest::Recording kH264Aac = {"damaged_h264_aac_16000", "main", 176, 144, 10, 40, "aac", 16000, 1, 0};
const vtest::Recording kH265 = {"damaged_h265_alaw_8000", "h265", 176, 144, 10, 40, "alaw", 8000, 1, 0};

// Where a video frame lies in the input: from its first byte up to the first
// byte of the next video frame (or the end), which the parser may need to see
// before it hands the frame out.
struct FrameSpan {
    size_t begin;
    size_t end;
    bool key;
};

// A length field that the absurd-length variant overwrites.
struct LengthField {
    size_t offset;
    int width;  // bytes
};

struct Source {
    std::string name;
    Bytes bytes;
    std::vector<FrameSpan> video;  // empty for audio-only input
    std::vector<LengthField> lengths;
    // Where the oversized variant makes one frame larger than the carry
    // buffer, and how (null where the format has no such variant).
    size_t growAt = 0;
    Bytes (*grow)(const Source& source) = nullptr;
    const vtest::Recording* recording = nullptr;
    bool mp4Only = false;  // audio only MP4 takes
};

// More than the conversion's 1 MiB carry buffer.
constexpr size_t kOversize = 0x140000;

void PutBeAt(Bytes* bytes, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}

void PutLeAt(Bytes* bytes, size_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLe(const Bytes& bytes, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | bytes[at + i];
    return v;
}

uint64_t GetBe(const Bytes& bytes, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v = v << 8 | bytes[at + i];
    return v;
}

// Every frame of a recorder format lies in the input whole and in order: its
// header comes between the previous frame's payload and its own. The length
// fields are the 32-bit (else 16-bit) fields in the header whose value is the
// payload length plus at most a header's worth.
struct LocatedFrame {
    size_t headerBegin;
    size_t payloadBegin;
    size_t payloadEnd;
};

bool LocateFrames(const Bytes& input, const std::vector<vtest::MediaFrame>& frames, std::vector<LocatedFrame>* out)
{
    size_t pos = 0;
    for (const vtest::MediaFrame& f : frames) {
        auto at = std::search(input.begin() + static_cast<long>(pos), input.end(), f.payload.begin(), f.payload.end());
        if (at == input.end())
            return false;
        const size_t begin = static_cast<size_t>(at - input.begin());
        out->push_back({pos, begin, begin + f.payload.size()});
        pos = begin + f.payload.size();
    }
    return true;
}

// The header's length field: the 32-bit (else 16-bit) field, in either byte
// order, whose value is nearest above the payload length (by at most a
// header's worth).
std::vector<LengthField> HeaderLengthFields(const Bytes& input, const LocatedFrame& frame, size_t payloadLength)
{
    for (int width : {4, 2}) {
        LengthField best{0, 0};
        uint64_t bestExcess = 513;
        for (size_t at = frame.headerBegin; at + width <= frame.payloadBegin; ++at) {
            for (uint64_t v : {GetLe(input, at, width), GetBe(input, at, width)}) {
                if (v >= payloadLength && v - payloadLength < bestExcess) {
                    bestExcess = v - payloadLength;
                    best = {at, width};
                }
            }
        }
        if (best.width)
            return {best};
    }
    return {};
}

const vtest::Recording* CarriedRecording(const vtest::InputFormat& format)
{
    for (const vtest::Recording* r : {&kH264, &kMpeg4, &kH265})
        if (format.carries(*r))
            return r;
    return nullptr;
}

// Into MP4 only, as the H.265 program stream below.
bool IsH265(const vtest::InputFormat& format)
{
    const vtest::Recording* r = CarriedRecording(format);
    return r && r->H265();
}

// The frames the probe and its parser deliver for an undamaged input.
std::vector<vtest::MediaFrame> ParsedFrames(const Bytes& input)
{
    std::vector<vtest::MediaFrame> frames;
    for (const vtest::CapturedFrame& f : vtest::FeedInBlocks(input, vtest::BlockSchedule::Whole())) {
        if (f.info.status != 0 || f.payload.empty() ||
            (f.info.type != FRAME_TYPE_VIDEO && f.info.type != FRAME_TYPE_AUDIO))
            return {};
        vtest::MediaFrame m;
        m.video = f.info.type == FRAME_TYPE_VIDEO;
        m.key = m.video && IsKeySubType(f.info.subType);
        m.payload = f.payload;
        frames.push_back(std::move(m));
    }
    return frames;
}

// A row of the input-format table: the recording wrapped by its builder.
Source TableSource(const vtest::InputFormat& format)
{
    Source s;
    s.name = format.name;
    s.recording = CarriedRecording(format);
    if (!s.recording)
        return s;
    std::vector<vtest::MediaFrame> frames = vtest::RecordingFrames(*s.recording);
    const vtest::BuiltInput input = vtest::MakeInput(format, *s.recording);
    std::vector<LocatedFrame> located;
    if (input.bytes.empty())
        return s;
    if (!LocateFrames(input.bytes, frames, &located)) {
        // A builder that rearranges the pictures (the MPEG-4 rows move each
        // picture's headers to it and leave the encoder's user data out):
        // the frames are those the parser cuts from the undamaged input.
        frames = ParsedFrames(input.bytes);
        located.clear();
        if (frames.empty() || !LocateFrames(input.bytes, frames, &located))
            return s;
    }
    s.bytes = input.bytes;
    std::vector<size_t> videoIndex;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].video)
            videoIndex.push_back(i);
    }
    for (size_t k = 0; k < videoIndex.size(); ++k) {
        const LocatedFrame& f = located[videoIndex[k]];
        const size_t end = k + 1 < videoIndex.size() ? located[videoIndex[k + 1]].payloadBegin : s.bytes.size();
        s.video.push_back({f.headerBegin, end, frames[videoIndex[k]].key});
    }
    // A predicted frame past the middle: its length fields, and where its
    // payload may grow.
    const size_t chosen = videoIndex[videoIndex.size() / 2 + 3];
    s.lengths = HeaderLengthFields(s.bytes, located[chosen], frames[chosen].payload.size());
    s.growAt = located[chosen].payloadEnd;
    s.grow = [](const Source& src) {
        // Zeros at the end of the payload (stuffing to a decoder), and the
        // frame's own length fields grown to match.
        Bytes out = src.bytes;
        out.insert(out.begin() + static_cast<long>(src.growAt), kOversize, 0);
        for (const LengthField& f : src.lengths) {
            const uint64_t le = GetLe(out, f.offset, f.width);
            const uint64_t be = GetBe(out, f.offset, f.width);
            if (f.width == 4) {
                if (le <= 0xFFFFFF)
                    PutLeAt(&out, f.offset, le + kOversize, 4);
                else
                    PutBeAt(&out, f.offset, be + kOversize, 4);
            }
        }
        return out;
    };
    return s;
}

std::vector<Bytes> VideoUnits(const std::vector<vtest::MediaFrame>& frames, std::vector<bool>* keys, Bytes* audio)
{
    std::vector<Bytes> units;
    for (const vtest::MediaFrame& f : frames) {
        if (f.video) {
            units.push_back(f.payload);
            keys->push_back(f.key);
        } else if (audio) {
            vtest::Append(audio, f.payload);
        }
    }
    return units;
}

// Start codes of a program stream written by MakeCameraProgramStream: the
// video PES packets, a new picture at each one with a time stamp.
void WalkProgramStream(Source* s, const std::vector<bool>& keys)
{
    const Bytes& b = s->bytes;
    std::vector<size_t> pictures;
    for (size_t pos = 0; pos + 6 <= b.size();) {
        if (b[pos] != 0 || b[pos + 1] != 0 || b[pos + 2] != 1) {
            ++pos;
            continue;
        }
        const uint8_t id = b[pos + 3];
        if (id == 0xBA) {
            pos += 14;
            continue;
        }
        if (id == 0xB9)
            break;
        const size_t length = static_cast<size_t>(GetBe(b, pos + 4, 2));
        if (id == 0xE0 && (b[pos + 7] & 0x80)) {
            pictures.push_back(pos);
            if (pictures.size() == keys.size() / 2 + 3)
                s->lengths.push_back({pos + 4, 2});
        }
        pos += 6 + length;
    }
    for (size_t k = 0; k < pictures.size(); ++k)
        s->video.push_back({pictures[k], k + 1 < pictures.size() ? pictures[k + 1] : b.size(), keys[k]});
}

void GrowOnePicture(Source* s);

Source ProgramStreamSource()
{
    Source s;
    s.name = "program_stream";
    s.recording = &kH264;
    vtest::CameraStream camera;
    camera.pictures = VideoUnits(vtest::RecordingFrames(kH264), &camera.keys, &camera.audio);
    if (camera.pictures.empty())
        return s;
    s.bytes = vtest::MakeCameraProgramStream(camera);
    WalkProgramStream(&s, camera.keys);
    GrowOnePicture(&s);
    return s;
}

// A camera's H.265 program stream with its 0x24 stream map.
Source H265ProgramStreamSource()
{
    Source s;
    s.name = "h265_program_stream";
    s.recording = &kH265;
    vtest::H265Options options;
    options.width = kH265.width;
    options.height = kH265.height;
    options.rate = kH265.frameRate;
    options.frames = kH265.frames;
    options.gop = 10;
    vtest::CameraStream camera;
    for (const vtest::H265AccessUnit& unit : vtest::SplitH265AccessUnits(vtest::MakeH265(options))) {
        camera.pictures.push_back(unit.bytes);
        const int type = vtest::FirstH265SliceType(unit.bytes);
        camera.keys.push_back(type >= 16 && type <= 23);
    }
    if (camera.pictures.empty())
        return s;
    camera.videoType = 0x24;
    camera.ticksPerPicture = 90000 / kH265.frameRate;
    camera.audio = vtest::MakeAudio("alaw", 8000, 1, 4.0);
    s.bytes = vtest::MakeCameraProgramStream(camera);
    WalkProgramStream(&s, camera.keys);
    GrowOnePicture(&s);
    return s;
}

// Unstamped PES packets of zeros after the first one of a picture make it
// one picture larger than the carry buffer.
void GrowOnePicture(Source* s)
{
    s->growAt = s->video[s->video.size() / 2 + 3].begin;
    s->grow = [](const Source& src) {
        Bytes out = src.bytes;
        const size_t after = src.growAt + 6 + static_cast<size_t>(GetBe(out, src.growAt + 4, 2));
        Bytes filler;
        for (size_t n = 0; n < kOversize; n += 60000) {
            vtest::PesFields pes;
            pes.payload = Bytes(60000, 0);
            vtest::Append(&filler, vtest::PesPacket(pes));
        }
        out.insert(out.begin() + static_cast<long>(after), filler.begin(), filler.end());
        return out;
    };
}

// A camera's program stream with MPEG-2 video (map type 0x02) and G.711: a
// key frame every ten pictures.
Source Mpeg2ProgramStreamSource()
{
    Source s;
    s.name = "mpeg2_program_stream";
    s.mp4Only = true;
    const Bytes es = vtest::FfmpegCached("damaged_mpeg2_es",
                                         "-f lavfi -i testsrc=size=176x144:rate=25 -t 4 -c:v mpeg2video "
                                         "-pix_fmt yuv420p -g 10 -bf 0 -f mpeg2video",
                                         "m2v");
    if (es.empty())
        return s;
    vtest::CameraStream camera;
    camera.pictures = vtest::SplitMpegVideoPictures(es, &camera.keys);
    camera.videoType = 0x02;
    camera.audio = vtest::MakeAudio("alaw", 8000, 1, 4.0);
    s.bytes = vtest::MakeCameraProgramStream(camera);
    WalkProgramStream(&s, camera.keys);
    return s;
}

// H.264 and ADTS AAC in PES packets, the tables before every key frame.
Source TransportStreamSource()
{
    Source s;
    s.name = "transport_stream";
    s.recording = &kH264Aac;
    s.mp4Only = true;
    const std::vector<vtest::MediaFrame>& frames = vtest::RecordingFrames(kH264Aac);
    if (frames.empty())
        return s;
    uint8_t videoCc = 0;
    uint8_t audioCc = 0;
    uint8_t tableCc = 0;
    std::vector<size_t> starts;
    std::vector<bool> keys;
    for (const vtest::MediaFrame& f : frames) {
        const int64_t pts = 90000 + static_cast<int64_t>(f.ms) * 90;
        if (f.video) {
            if (f.key) {
                vtest::Append(&s.bytes, vtest::PatPacket({{1, vtest::kTestPmtPid}}));
                vtest::Append(&s.bytes, vtest::PmtPacket(vtest::kTestPmtPid, {{0x1B, vtest::kTestVideoPid, {}},
                                                                               {0x0F, vtest::kTestAudioPid, {}}}));
                ++tableCc;
            }
            starts.push_back(s.bytes.size());
            keys.push_back(f.key);
            vtest::PesOptions o;
            o.pts = pts;
            for (const Bytes& p : vtest::PesPackets(vtest::kTestVideoPid, f.payload, o, &videoCc))
                vtest::Append(&s.bytes, p);
        } else {
            vtest::PesOptions o;
            o.streamId = 0xC0;
            o.pts = pts;
            o.bounded = true;
            for (const Bytes& p : vtest::PesPackets(vtest::kTestAudioPid, f.payload, o, &audioCc))
                vtest::Append(&s.bytes, p);
        }
    }
    for (size_t k = 0; k < starts.size(); ++k)
        s.video.push_back({starts[k], k + 1 < starts.size() ? starts[k + 1] + 188 : s.bytes.size(), keys[k]});
    // The adaptation field of a video packet: a length beyond the packet.
    const size_t chosen = starts[starts.size() / 2 + 3];
    for (size_t at = chosen; at + 188 <= s.bytes.size(); at += 188) {
        const uint16_t pid = static_cast<uint16_t>((s.bytes[at + 1] & 0x1F) << 8 | s.bytes[at + 2]);
        if (pid == vtest::kTestVideoPid && (s.bytes[at + 3] & 0x20)) {
            s.lengths.push_back({at + 4, 1});
            break;
        }
    }
    // Packets of zeros on the video PID after a picture's first packet.
    s.growAt = chosen;
    s.grow = [](const Source& src) {
        Bytes out = src.bytes;
        Bytes filler;
        uint8_t cc = static_cast<uint8_t>(out[src.growAt + 3] + 1);
        for (size_t n = 0; n < kOversize; n += 184)
            vtest::Append(&filler, vtest::TsPacketOf(vtest::kTestVideoPid, false, cc++, Bytes(184, 0)));
        out.insert(out.begin() + static_cast<long>(src.growAt + 188), filler.begin(), filler.end());
        return out;
    };
    return s;
}

Source WaveSource()
{
    Source s;
    s.name = "wave";
    const Bytes samples = vtest::MakeAudio("s16le", 8000, 1, 4.0);
    if (samples.empty())
        return s;
    s.bytes = vtest::BuildWave({{"fmt ", vtest::WaveFormatBody(1, 1, 8000, 2, 16)}, {"data", samples}});
    auto data = std::search(s.bytes.begin(), s.bytes.end(), std::begin("data"), std::end("data") - 1);
    s.lengths.push_back({static_cast<size_t>(data - s.bytes.begin()) + 4, 4});
    return s;
}

// The inputs, without their bytes: what the cases are made from when the
// tests are listed.
struct SourceKind {
    std::string name;
    const vtest::Recording* recording;  // null for audio-only input
    bool mp4Only;
    bool framed;  // has frames that can grow beyond the carry buffer
    Source (*build)(size_t tableRow);
    size_t tableRow;
};

Source BuildTableRow(size_t row)
{
    return TableSource(vtest::ConvertedInputFormats()[row]);
}

const std::vector<SourceKind>& SourceKinds()
{
    static const std::vector<SourceKind> kinds = [] {
        std::vector<SourceKind> all;
        const std::vector<vtest::InputFormat>& formats = vtest::ConvertedInputFormats();
        // Audio-only rows have no pictures to count: WAVE comes from its own
        // source below. Fixed blocks cut every picture across 1040-byte blocks, so a
        // picture is no stretch of the input that the damage could count as
        // whole; their damaged input is the fuzz harness's and the sync-state
        // tests' part. Program and transport streams come from their own
        // sources below, with the frame positions those know.
        for (size_t row = 0; row < formats.size(); ++row) {
            const std::string name = formats[row].name;
            if (!formats[row].audioOnly && name != "fixed_blocks" && name != "program_stream" &&
                name != "transport_stream")
                all.push_back({formats[row].name, CarriedRecording(formats[row]), IsH265(formats[row]), true,
                               BuildTableRow, row});
        }
        all.push_back({"program_stream", &kH264, false, true, [](size_t) { return ProgramStreamSource(); }, 0});
        all.push_back({"transport_stream", &kH264Aac, true, true, [](size_t) { return TransportStreamSource(); }, 0});
        all.push_back({"wave", nullptr, false, false, [](size_t) { return WaveSource(); }, 0});
        all.push_back({"mpeg2_program_stream", nullptr, true, false, [](size_t) { return Mpeg2ProgramStreamSource(); },
                       0});
        // Into MP4 only: ffmpeg's ASF reader needs the H.265 decoder named.
        all.push_back({"h265_program_stream", &kH265, true, true, [](size_t) { return H265ProgramStreamSource(); }, 0});
        return all;
    }();
    return kinds;
}

// Each test process builds the one input it converts.
const Source& SourceOf(size_t kind)
{
    static std::vector<std::unique_ptr<Source>> built(SourceKinds().size());
    if (!built[kind])
        built[kind] = std::make_unique<Source>(SourceKinds()[kind].build(SourceKinds()[kind].tableRow));
    return *built[kind];
}

enum class Damage { Cut, FlippedBits, ZeroFilled, GarbagePrefix, RepeatedStretch, AbsurdLength, Oversized };

struct DamageCase {
    std::string name;
    size_t source;  // index into SourceKinds()
    Damage damage;
    uint32_t seed;
    const char* form;  // OutputForm name
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

// The damaged input and the byte ranges of the original whose frames it
// spoiled.
struct Damaged {
    Bytes bytes;
    std::vector<std::pair<size_t, size_t>> spoiled;
    bool applicable = true;
};

Damaged Apply(const Source& s, Damage damage, uint32_t seed)
{
    std::mt19937 rng(seed);
    const size_t size = s.bytes.size();
    auto pick = [&](size_t from, size_t to) { return std::uniform_int_distribution<size_t>(from, to)(rng); };
    Damaged d;
    d.bytes = s.bytes;
    switch (damage) {
    case Damage::Cut: {
        const size_t at = pick(size / 5, size - 1);
        d.bytes.resize(at);
        d.spoiled.push_back({at, size});
        break;
    }
    case Damage::FlippedBits:
        for (int i = 0; i < 8; ++i) {
            const size_t at = pick(size / 10, size - 1);
            d.bytes[at] ^= static_cast<uint8_t>(1u << pick(0, 7));
            d.spoiled.push_back({at, at + 1});
        }
        break;
    case Damage::ZeroFilled: {
        const size_t length = pick(500, 4000);
        const size_t at = pick(size / 10, size - length - 1);
        std::fill_n(d.bytes.begin() + static_cast<long>(at), length, 0);
        d.spoiled.push_back({at, at + length});
        break;
    }
    case Damage::GarbagePrefix: {
        Bytes garbage(pick(100, 3000));
        for (uint8_t& b : garbage)
            b = static_cast<uint8_t>(rng());
        d.bytes.insert(d.bytes.begin(), garbage.begin(), garbage.end());
        break;
    }
    case Damage::RepeatedStretch: {
        const size_t length = pick(1000, size / 4);
        const size_t at = pick(size / 10, size - length - 1);
        d.bytes.insert(d.bytes.begin() + static_cast<long>(at + length), s.bytes.begin() + static_cast<long>(at),
                       s.bytes.begin() + static_cast<long>(at + length));
        d.spoiled.push_back({at + length, at + length + 1});
        break;
    }
    case Damage::AbsurdLength:
        if (s.lengths.empty()) {
            d.applicable = false;
            break;
        }
        for (const LengthField& f : s.lengths) {
            std::fill_n(d.bytes.begin() + static_cast<long>(f.offset), f.width, 0xFF);
            d.spoiled.push_back({f.offset, f.offset + f.width});
        }
        break;
    case Damage::Oversized:
        if (!s.grow) {
            d.applicable = false;
            break;
        }
        d.bytes = s.grow(s);
        d.spoiled.push_back({s.growAt, s.growAt + 1});
        break;
    }
    return d;
}

// Video frames the damage left whole, from the first whole key frame on.
uint32_t GoodFrames(const Source& s, const Damaged& d)
{
    uint32_t good = 0;
    bool keySeen = false;
    for (const FrameSpan& f : s.video) {
        const bool whole = std::none_of(d.spoiled.begin(), d.spoiled.end(), [&](const std::pair<size_t, size_t>& r) {
            return r.first < f.end && f.begin < r.second;
        });
        keySeen = keySeen || (whole && f.key);
        if (whole && keySeen)
            ++good;
    }
    return good;
}

const char* const kDamageNames[] = {"cut", "flipped_bits", "zero_filled", "garbage_prefix",
                                    "repeated_stretch", "absurd_length", "oversized"};

std::vector<DamageCase> AllCases()
{
    // Three cuts and one of each other damage per format; each into one
    // container picked by the seed.
    static const Damage kDamages[] = {Damage::Cut,           Damage::Cut,          Damage::Cut,
                                      Damage::FlippedBits,   Damage::ZeroFilled,   Damage::GarbagePrefix,
                                      Damage::RepeatedStretch, Damage::AbsurdLength, Damage::Oversized};
    static const char* const kForms[] = {"mp4_file", "flv_file", "flv_stream", "asf_file", "asf_stream"};
    std::vector<DamageCase> cases;
    std::mt19937 rng(20260317);
    const std::vector<SourceKind>& kinds = SourceKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        int cut = 0;
        for (Damage damage : kDamages) {
            const uint32_t seed = static_cast<uint32_t>(rng());
            const SourceKind& s = kinds[i];
            if (damage == Damage::Oversized && !s.framed)
                continue;
            // A bare elementary stream is known only by the units it opens
            // with: other bytes before them make it unrecognised input, which
            // the format's own tests check.
            if (damage == Damage::GarbagePrefix && (s.name == "h264_es" || s.name == "h265_es"))
                continue;
            std::vector<const char*> forms;
            for (const char* form : kForms) {
                const vtest::OutputForm* f = vtest::FindOutputForm(form);
                if (s.mp4Only && f->container != vtest::kInMp4)
                    continue;
                if (s.recording && !vtest::Carries(*f, *s.recording))
                    continue;
                forms.push_back(form);
            }
            const char* form = forms[seed % forms.size()];
            std::string name = s.name + "_" + kDamageNames[static_cast<int>(damage)];
            if (damage == Damage::Cut)
                name += std::to_string(++cut);
            cases.push_back({name + "_" + form, i, damage, seed, form});
        }
    }
    return cases;
}

// ffprobe's count of the packets in the container, without decoding them
// (the decoder's complaints about damaged pictures stay out of the report:
// Run joins stderr to the output after any redirection, so only -v quiet
// keeps them out of the JSON).
struct StreamCounts {
    bool ok = false;
    bool video = false;
    bool audio = false;
    int64_t videoPackets = -1;
    int64_t audioPackets = -1;
    std::string raw;
};

StreamCounts ProbeCounts(const std::string& path)
{
    StreamCounts counts;
    if (vtest::Run("ffprobe -v quiet -count_packets -show_streams -of json " + vtest::Quote(path),
                   &counts.raw) != 0)
        return counts;
    const nlohmann::json parsed = nlohmann::json::parse(counts.raw, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("streams"))
        return counts;
    for (const nlohmann::json& stream : parsed["streams"]) {
        const std::string type = stream.value("codec_type", "");
        if (type == "video" && !counts.video) {
            counts.video = true;
            counts.videoPackets = std::stoll(stream.value("nb_read_packets", "-1"));
        } else if (type == "audio" && !counts.audio) {
            counts.audio = true;
            counts.audioPackets = std::stoll(stream.value("nb_read_packets", "-1"));
        }
    }
    counts.ok = true;
    return counts;
}

// The library's diagnostics about the damage stay off stdout: every line
// probe --json prints there is a JSON object, the summary last.
void ExpectProbeJsonLines(const std::string& in)
{
    const std::string out = in + ".jsonl";
    vtest::Run("(" + vtest::Quote(kCli) + " probe --json " + vtest::Quote(in) + " > " + vtest::Quote(out) +
               " 2>/dev/null)");
    Bytes text;
    ASSERT_TRUE(vtest::ReadFile(out, &text));
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line, last;
    for (int number = 1; std::getline(lines, line); ++number) {
        ASSERT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << "line " << number << ": " << line;
        last = line;
    }
    ASSERT_FALSE(last.empty()) << "probe printed nothing on stdout";
    EXPECT_EQ(nlohmann::json::parse(last, nullptr, false).value("kind", ""), "summary") << last;
}

class DamagedInputTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInputTest, TheToolFinishesAPlayableContainerWithEveryWholeFrame)
{
    for (const char* tool : {"ffmpeg", "ffprobe"})
        ASSERT_TRUE(vtest::HaveTool(tool)) << tool << " is missing; scripts/install-deps.sh installs it";
    const DamageCase& c = GetParam();
    const Source& s = SourceOf(c.source);
    ASSERT_FALSE(s.bytes.empty()) << "the input of " << s.name
                                  << " could not be made, or its frames were not found in it whole and in order";
    const Damaged d = Apply(s, c.damage, c.seed);
    if (!d.applicable)
        GTEST_SKIP() << s.name << " has no field or frame for this damage";
    const vtest::OutputForm& form = *vtest::FindOutputForm(c.form);
    const std::string dir = vtest::ScratchDir("damaged_input");
    const std::string in = dir + "/" + c.name + ".in";
    const std::string out = dir + "/" + c.name + "." + form.extension;
    ASSERT_TRUE(vtest::WriteFile(in, d.bytes));
    ExpectProbeJsonLines(in);
    std::string messages;
    const int code = vtest::Run(vtest::Quote(kCli) + " convert -q -y " + form.cliArgs + " -o " + vtest::Quote(out) +
                                    " " + vtest::Quote(in),
                                &messages);
    ASSERT_EQ(code, 0) << messages;

    const StreamCounts probe = ProbeCounts(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    std::string decoded;
    EXPECT_EQ(vtest::Run("ffmpeg -nostdin -v quiet -i " + vtest::Quote(out) + " -f null -", &decoded), 0) << decoded;
    if (s.video.empty()) {
        // Audio alone makes an audio-only container with what survived.
        EXPECT_FALSE(probe.video) << probe.raw;
        ASSERT_TRUE(probe.audio) << probe.raw;
        EXPECT_GT(probe.audioPackets, 0) << probe.raw;
        return;
    }
    ASSERT_TRUE(probe.video) << probe.raw;
    const uint32_t good = GoodFrames(s, d);
    RecordProperty("whole_frames", static_cast<int>(good));
    RecordProperty("video_packets", static_cast<int>(probe.videoPackets));
    EXPECT_GE(probe.videoPackets, static_cast<int64_t>(good)) << probe.raw;
}

INSTANTIATE_TEST_SUITE_P(Variants, DamagedInputTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

}  // namespace
