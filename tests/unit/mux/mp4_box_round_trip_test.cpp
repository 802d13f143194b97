// Every box family of the MP4 and fragmented MP4 vocabulary, written through
// the bounded sink into a block of exactly its computed size and read back by
// the tests' box reader: the tree has the nesting and the sizes it claims,
// nothing prints a size mismatch, and the fields read back are those put in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/frame_info.h"
#include "mux/common/byte_sink.h"
#include "mux/mp4/mp4_boxes_entry.h"
#include "mux/mp4/mp4_boxes_file.h"
#include "mux/mp4/mp4_boxes_fragment.h"
#include "mux/mp4/mp4_boxes_index.h"
#include "mux/mp4/mp4_boxes_media.h"
#include "mux/mp4/mp4_boxes_table.h"
#include "mux/mp4/mp4_boxes_timing.h"
#include "support/mp4_boxes.h"

namespace {

using vtest::Bytes;
using vtest::GetU16BE;
using vtest::GetU32BE;
using vtest::GetU64BE;

// What a case reads back: the whole written bytes and the parsed tree.
struct Written {
    Bytes bytes;
    std::vector<vtest::Mp4Box> boxes;

    // The content of the nth box whose path ends with suffix.
    Bytes Content(const std::string& suffix, int nth = 0) const
    {
        const vtest::Mp4Box* box = vtest::FindMp4Box(boxes, suffix, nth);
        if (!box) {
            ADD_FAILURE() << "no box " << suffix << " in " << vtest::Mp4BoxShape(boxes);
            // Zeros in place of an empty array let a check go on reading the first 64 bytes after
            // the failure has been recorded.
            return Bytes(64, 0);
        }
        return vtest::Mp4BoxContent(bytes, *box);
    }
};

// One box to write and what must come back. In `shape` the children of a box stand in brackets
// after its name, separated by spaces and in file order, so a missing, extra or reordered box
// changes the string.
struct RoundTripCase {
    const char* name;
    std::function<std::unique_ptr<CBox>()> make;
    const char* shape;  // the tree the reader finds
    std::function<void(const Written&)> check;
};

// GoogleTest finds this overload through the namespace of RoundTripCase and uses it in messages;
// without it a case would be printed as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class Mp4BoxRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The block has no spare byte, so the two ways a computed size can be wrong show up separately: a
// box that writes more overflows the sink, and one that writes less returns a count below `size`.
// Only then is the tree parsed and handed to the case's own check.
TEST_P(Mp4BoxRoundTrip, WritesItsComputedSizeAndReadsBack)
{
    const RoundTripCase& c = GetParam();
    std::unique_ptr<CBox> box = c.make();
    // Refresh has to run before GetSize, because the block is allocated from that size and the
    // headers must state the same one.
    box->Refresh();
    const uint32_t size = box->GetSize();
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    CByteSink out(block.get(), size);
    ::testing::internal::CaptureStdout();
    const uint32_t written = box->Write(out);
    // Reading the captured text also ends the capture. It comes right after Write so that failure
    // messages from the later checks reach the real output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(written, size);
    EXPECT_FALSE(out.Overflow());
    Written result{Bytes(block.get(), block.get() + size), {}};
    result.boxes = vtest::ParseMp4Boxes(result.bytes);
    // The checks below use `boxes[0]`, so an output that does not parse has to stop the test here.
    ASSERT_FALSE(result.boxes.empty());
    EXPECT_EQ(result.boxes[0].size, size) << "the header states the size written";
    EXPECT_EQ(vtest::Mp4BoxShape(result.boxes), c.shape);
    c.check(result);
}

// GoogleTest accepts only letters, digits and underscores in such a name, and it must be unique
// within an instantiation, so the `name` of a new case has to follow both rules.
std::string CaseName(const ::testing::TestParamInfo<RoundTripCase>& info)
{
    return info.param.name;
}

// The {count, value} entries of stts or ctts.
std::vector<std::pair<uint32_t, int64_t>> Runs(const Bytes& content, bool signedValues = false)
{
    std::vector<std::pair<uint32_t, int64_t>> runs;
    // The entry count sits after the four bytes of version and flags, and entries of eight bytes
    // start at offset 8: first the count, then the value.
    for (uint32_t i = 0; i < GetU32BE(content, 4); ++i) {
        const uint32_t value = GetU32BE(content, 12 + 8 * i);
        // The same four bytes read differently by version: 0xFFFFFFD8 is -40 when signed and
        // 4294967256 when not. The signed path goes through int32_t first so that the sign
        // survives the widening.
        runs.push_back({GetU32BE(content, 8 + 8 * i), signedValues ? int64_t{static_cast<int32_t>(value)} : value});
    }
    return runs;
}

using RunList = std::vector<std::pair<uint32_t, int64_t>>;

// Bytes 1 to 3 are the profile (77), the constraint flags (0x40) and the level (30), which avcC
// repeats in its own header. Their values differ, so a swapped copy would be noticed.
const Bytes kSps = {0x67, 77, 0x40, 30, 0x95, 0xA0, 0x58};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};

// A length-prefixed key frame with its parameter sets.
Bytes PrefixedKeyFrame()
{
    Bytes out;
    for (const Bytes& unit : {kSps, kPps, Bytes{0x65, 0x88, 0x84}}) {
        const uint32_t n = static_cast<uint32_t>(unit.size());
        // Only the low byte of the four-byte length is filled in, so a unit must stay under 256
        // bytes. The three units here are 7, 4 and 3 bytes long, which makes 26 bytes with their
        // prefixes.
        out.insert(out.end(), {0, 0, 0, static_cast<uint8_t>(n)});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// 25 frames per second give the 40-unit sample durations that the tables are checked for. With
// `fragmented` set, the sample tables must stay empty although samples are still added.
Mp4TrackParams VideoParams(uint32_t codec, bool fragmented = false)
{
    Mp4TrackParams params{};
    params.codec = codec;
    params.width = 352;
    params.height = 288;
    params.frameRate = 25;
    params.samplesInFragments = fragmented;
    return params;
}

Mp4TrackParams AudioParams(uint32_t codec, uint32_t rate, uint32_t channels)
{
    Mp4TrackParams params{};
    params.codec = codec;
    params.sampleRate = rate;
    params.channels = channels;
    params.bitsPerSample = 16;
    return params;
}

// Adds `count` samples with the same bytes. The first of each call is a key frame and the rest are
// not. Offsets step by 100 whatever the data size, so two samples from 48 lie at 48 and 148. Many
// callers pass a temporary for `data`, so a box has to read what it needs during AddSample and not
// keep the pointer.
void AddSamples(CBox* box, uint32_t kind, const Bytes& data, int count, uint64_t firstOffset = 48,
                int32_t compositionOffset = 0)
{
    for (int i = 0; i < count; ++i) {
        Mp4SampleParams sample{data.data(), static_cast<uint32_t>(data.size()), i == 0 ? VIDEO_INTRA : 1u, 0,
                               firstOffset + 100u * static_cast<uint64_t>(i), compositionOffset};
        box->AddSample(kind, &sample);
    }
}

// Gives the lambdas one return type, whatever box they build. The box is later deleted through
// CBox, which therefore needs a virtual destructor.
template <typename Box>
std::unique_ptr<CBox> Own(Box* box)
{
    return std::unique_ptr<CBox>(box);
}

// ftyp, free, mdat, mvhd and moov with its tracks and movie extends.
const RoundTripCase kFileCases[] = {
    {"ftyp_of_the_mp4_file", [] { return Own(new CBox_ftyp); }, "ftyp",
     [](const Written& w) {
         const Bytes c = w.Content("ftyp");
         EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "isom");
         EXPECT_EQ(GetU32BE(c, 4), 512u);
         // After the major brand and the minor version, the compatible brands run to the end of
         // the box at four characters each, with no count before them.
         EXPECT_EQ(std::string(c.begin() + 8, c.end()), "isomiso2avc1mp41");
     }},
    {"ftyp_of_fragmented_mp4", [] { return Own(new CBox_ftyp(kFragmentedBrands)); }, "ftyp",
     [](const Written& w) {
         const Bytes c = w.Content("ftyp");
         EXPECT_EQ(std::string(c.begin(), c.begin() + 4), "iso6");
         EXPECT_EQ(GetU32BE(c, 4), 0u);
         EXPECT_EQ(std::string(c.begin() + 8, c.end()), "iso6iso5mp41");
     }},
    {"free_is_its_header", [] { return Own(new CBox_free); }, "free",
     [](const Written& w) { EXPECT_EQ(w.bytes.size(), 8u); }},
    {"mdat_holds_the_sample",
     [] {
         // The box is written after this lambda has returned, so the bytes are static to outlive
         // it, whether or not SetData copies them.
         static const Bytes kSample = {1, 2, 3, 4, 5};
         auto* mdat = new CBox_mdat;
         mdat->SetData(5, kSample.data());
         return Own(mdat);
     },
     "mdat", [](const Written& w) { EXPECT_EQ(w.Content("mdat"), (Bytes{1, 2, 3, 4, 5})); }},
    {"mdat_of_a_fragment_holds_the_runs_in_turn",
     [] {
         static const Bytes kVideo = {1, 2, 3};
         static const Bytes kAudio = {7, 8};
         auto* mdat = new CBox_mdat;
         mdat->AddData(3, kVideo.data());
         // An empty run between two others must leave no trace: the content is 1 2 3 7 8 with
         // nothing in between.
         mdat->AddData(0, nullptr);
         mdat->AddData(2, kAudio.data());
         return Own(mdat);
     },
     "mdat", [](const Written& w) { EXPECT_EQ(w.Content("mdat"), (Bytes{1, 2, 3, 7, 8})); }},
    {"moov_with_both_tracks",
     [] {
         auto* moov = new CBox_moov;
         moov->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264));
         moov->Init(MP4_TRACK_AUDIO, AudioParams(ENC_AAC, 16000, 1));
         // 25 samples of 40 ms make the 1000 units expected in mvhd. The audio below lasts 10 *
         // 1024 / 16000 = 0.64 s, so the video alone decides the movie's duration.
         AddSamples(moov, MP4_TRACK_VIDEO, PrefixedKeyFrame(), 25);
         AddSamples(moov, MP4_TRACK_AUDIO, Bytes(20, 0x21), 10, 5000);
         return Own(moov);
     },
     "moov[mvhd trak[tkhd mdia[mdhd hdlr minf[vmhd dinf[dref[url ]] stbl[stsd[avc1[avcC]] stts stss stsc stsz "
     "stco]]]] trak[tkhd mdia[mdhd hdlr minf[smhd dinf[dref[url ]] stbl[stsd[mp4a[esds]] stts stsc stsz stco]]]]]",
     [](const Written& w) {
         const Bytes mvhd = w.Content("moov/mvhd");
         EXPECT_EQ(GetU32BE(mvhd, 12), 1000u);
         EXPECT_EQ(GetU32BE(mvhd, 16), 1000u) << "25 pictures of 40 ms";
         EXPECT_EQ(GetU32BE(mvhd, 96), 3u) << "next track ID";
         // Index 1 picks the second track, the audio. Its duration counts in the track's own time
         // scale, 1024 for each AAC frame, and not in the movie's 1000 per second.
         EXPECT_EQ(GetU32BE(w.Content("trak/mdia/mdhd", 1), 16), 10u * 1024);
     }},
    {"moov_of_fragmented_mp4_ends_with_mvex",
     [] {
         auto* moov = new CBox_moov;
         moov->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264, true));
         // These samples must not be listed in the tables, but their SPS and PPS are the source of
         // the avcC that the check reads.
         AddSamples(moov, MP4_TRACK_VIDEO, PrefixedKeyFrame(), 3);
         std::unique_ptr<CBox_mvex> mvex(new CBox_mvex);
         mvex->Add(std::unique_ptr<CBox_trex>(new CBox_trex(1, kFmp4NonSyncSample)));
         moov->SetExtends(std::move(mvex));
         return Own(moov);
     },
     "moov[mvhd trak[tkhd mdia[mdhd hdlr minf[vmhd dinf[dref[url ]] stbl[stsd[avc1[avcC]] stts stsc stsz stco]]]] "
     "mvex[trex]]",
     [](const Written& w) {
         // The samples are in the fragments; the sample entry still read them.
         for (const char* table : {"stbl/stts", "stbl/stsc", "stbl/stco"})
             EXPECT_EQ(GetU32BE(w.Content(table), 4), 0u) << table;
         EXPECT_EQ(GetU32BE(w.Content("stbl/stsz"), 8), 0u);
         // The upper three bits of this byte are reserved and set, and the lower five hold the
         // count, so one SPS reads as 0xE1.
         EXPECT_EQ(w.Content("avc1/avcC")[5], 0xE1) << "one SPS";
         EXPECT_EQ(GetU32BE(w.Content("moov/mvhd"), 16), 0u);
         EXPECT_EQ(GetU32BE(w.Content("trak/tkhd"), 20), 0u);
     }},
};

// Track and media headers, handler and data reference.
const RoundTripCase kMediaCases[] = {
    {"tkhd_of_video",
     [] {
         auto* tkhd = new CBox_tkhd;
         tkhd->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264));
         tkhd->SetDuration(1234);
         return Own(tkhd);
     },
     "tkhd",
     [](const Written& w) {
         const Bytes c = w.Content("tkhd");
         EXPECT_EQ(GetU32BE(c, 0), 0x0Fu) << "flags";
         EXPECT_EQ(GetU32BE(c, 12), 1u) << "track ID";
         EXPECT_EQ(GetU32BE(c, 20), 1234u);
         EXPECT_EQ(GetU16BE(c, 36), 0u) << "volume";
         // Width and height are 16.16 fixed point, so the pixel count stands in the upper half.
         EXPECT_EQ(GetU32BE(c, 76), 352u << 16);
         EXPECT_EQ(GetU32BE(c, 80), 288u << 16);
     }},
    {"tkhd_of_audio",
     [] {
         auto* tkhd = new CBox_tkhd;
         tkhd->Init(MP4_TRACK_AUDIO, AudioParams(ENC_AAC, 8000, 1));
         return Own(tkhd);
     },
     "tkhd",
     [](const Written& w) {
         const Bytes c = w.Content("tkhd");
         EXPECT_EQ(GetU32BE(c, 12), 2u);
         // The volume is 8.8 fixed point, so 0x0100 is 1.0. The video track above has 0 here, and
         // the audio track has no width instead.
         EXPECT_EQ(GetU16BE(c, 36), 0x0100u);
         EXPECT_EQ(GetU32BE(c, 76), 0u);
     }},
    {"mdhd",
     [] {
         auto* mdhd = new CBox_mdhd;
         mdhd->SetTimeScale(16000);
         mdhd->SetDuration(99);
         return Own(mdhd);
     },
     "mdhd",
     [](const Written& w) {
         const Bytes c = w.Content("mdhd");
         EXPECT_EQ(GetU32BE(c, 12), 16000u);
         EXPECT_EQ(GetU32BE(c, 16), 99u);
         // The language packs three letters into five bits each, counted from 0x60: u is 21, n is
         // 14 and d is 4, and 21 * 1024 + 14 * 32 + 4 is 0x55C4.
         EXPECT_EQ(GetU16BE(c, 20), 0x55C4u) << "und";
     }},
    {"hdlr_of_audio",
     [] {
         auto* hdlr = new CBox_hdlr;
         hdlr->Init(MP4_TRACK_AUDIO, AudioParams(ENC_AAC, 8000, 1));
         return Own(hdlr);
     },
     "hdlr",
     [](const Written& w) {
         const Bytes c = w.Content("hdlr");
         EXPECT_EQ(std::string(c.begin() + 8, c.begin() + 12), "soun");
         // The length of 13 takes in the terminating zero, which is part of the box: the name
         // itself has 12 characters.
         EXPECT_EQ(std::string(c.begin() + 24, c.end()), std::string("SoundHandler", 13));
     }},
    {"vmhd", [] { return Own(new CBox_vmhd); }, "vmhd",
     [](const Written& w) { EXPECT_EQ(w.Content("vmhd"), (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})); }},
    {"smhd", [] { return Own(new CBox_smhd); }, "smhd",
     [](const Written& w) { EXPECT_EQ(w.Content("smhd"), Bytes(8, 0)); }},
    {"dinf_refers_to_this_file", [] { return Own(new CBox_dinf); }, "dinf[dref[url ]]",
     [](const Written& w) {
         EXPECT_EQ(GetU32BE(w.Content("dinf/dref"), 4), 1u);
         EXPECT_EQ(GetU32BE(w.Content("dref/url "), 0), 1u) << "self-contained";
     }},
};

// The sample tables.
const RoundTripCase kTableCases[] = {
    {"stts_with_a_longer_sample_before_lost_time",
     [] {
         auto* stts = new CBox_stts;
         stts->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264));
         AddSamples(stts, MP4_TRACK_VIDEO, Bytes(4, 0), 3);
         // Lengthens only the third sample, from 40 to 60, so the run of three splits into two of
         // 40 and one of 60. The sample added afterwards is 40 again and needs a run of its own.
         stts->ExtendLastSample(20);
         AddSamples(stts, MP4_TRACK_VIDEO, Bytes(4, 0), 1);
         return Own(stts);
     },
     "stts",
     [](const Written& w) { EXPECT_EQ(Runs(w.Content("stts")), (RunList{{2, 40}, {1, 60}, {1, 40}})); }},
    {"stts_without_samples_keeps_one_entry",
     [] {
         auto* stts = new CBox_stts;
         stts->Init(MP4_TRACK_AUDIO, AudioParams(ENC_MPEG_AUDIO, 48000, 2));
         return Own(stts);
     },
     "stts",
     [](const Written& w) {
         const Bytes c = w.Content("stts");
         // The single entry counts no samples but already carries the sample duration, 1152 for
         // this audio codec.
         EXPECT_EQ(GetU32BE(c, 4), 1u);
         EXPECT_EQ(GetU32BE(c, 8), 0u);
         EXPECT_EQ(GetU32BE(c, 12), 1152u);
     }},
    {"stts_of_a_fragmented_track_lists_nothing",
     [] {
         auto* stts = new CBox_stts;
         stts->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264, true));
         return Own(stts);
     },
     "stts", [](const Written& w) { EXPECT_EQ(w.Content("stts"), Bytes(8, 0)); }},
    {"stss",
     [] {
         auto* stss = new CBox_stss;
         for (uint32_t n : {1u, 26u, 51u})
             stss->AddKeyFrame(n);
         return Own(stss);
     },
     "stss",
     [](const Written& w) {
         EXPECT_EQ(vtest::Mp4TableEntries(w.Content("stss"), 4, 4), (std::vector<uint64_t>{1, 26, 51}));
     }},
    {"stsc_one_sample_per_chunk", [] { return Own(new CBox_stsc); }, "stsc",
     [](const Written& w) {
         // After version and flags come the entry count and one entry: first chunk 1, one sample
         // per chunk, sample description 1. An entry applies to the chunks that follow until
         // another replaces it, so this one covers a track of any length.
         EXPECT_EQ(w.Content("stsc"), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
     }},
    {"stsc_of_a_fragmented_track_lists_nothing",
     [] {
         auto* stsc = new CBox_stsc;
         stsc->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264, true));
         return Own(stsc);
     },
     "stsc", [](const Written& w) { EXPECT_EQ(w.Content("stsc"), Bytes(8, 0)); }},
    {"stsz",
     [] {
         auto* stsz = new CBox_stsz;
         AddSamples(stsz, MP4_TRACK_VIDEO, Bytes(10, 0), 1);
         AddSamples(stsz, MP4_TRACK_VIDEO, Bytes(20, 0), 1);
         return Own(stsz);
     },
     "stsz",
     [](const Written& w) {
         // The count is at offset 8 here and not at 4 as in the other tables, because stsz has its
         // common sample size field before it.
         EXPECT_EQ(vtest::Mp4TableEntries(w.Content("stsz"), 8, 4), (std::vector<uint64_t>{10, 20}));
     }},
    {"stco",
     [] {
         auto* stco = new CBox_stco;
         AddSamples(stco, MP4_TRACK_VIDEO, Bytes(4, 0), 2, 48);
         return Own(stco);
     },
     "stco",
     [](const Written& w) {
         EXPECT_EQ(vtest::Mp4TableEntries(w.Content("stco"), 4, 4), (std::vector<uint64_t>{48, 148}));
     }},
    {"co64_past_4_gib",
     [] {
         auto* stco = new CBox_stco;
         // The first offset still fits in 32 bits, but the second is 0x100000054. One such offset
         // changes the box type to co64 and widens every entry to eight bytes, the first included.
         AddSamples(stco, MP4_TRACK_VIDEO, Bytes(4, 0), 2, 0xFFFFFFF0u);
         return Own(stco);
     },
     "co64",
     [](const Written& w) {
         EXPECT_EQ(vtest::Mp4TableEntries(w.Content("co64"), 4, 8),
                   (std::vector<uint64_t>{0xFFFFFFF0u, 0xFFFFFFF0u + 100ull}));
     }},
    {"stbl_of_reordered_video",
     [] {
         auto* stbl = new CBox_stbl;
         stbl->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264));
         // The composition offset of 40 is what brings ctts into the tree. Only the first of the
         // two samples is a key frame, so stss lists sample 1 alone.
         AddSamples(stbl, MP4_TRACK_VIDEO, PrefixedKeyFrame(), 2, 48, 40);
         return Own(stbl);
     },
     "stbl[stsd[avc1[avcC]] stts ctts stss stsc stsz stco]",
     [](const Written& w) {
         EXPECT_EQ(vtest::Mp4TableEntries(w.Content("stbl/stss"), 4, 4), (std::vector<uint64_t>{1}));
         EXPECT_EQ(GetU32BE(w.Content("stbl/ctts"), 12), 40u);
     }},
    {"stbl_of_a_fragmented_track_lists_no_sample",
     [] {
         auto* stbl = new CBox_stbl;
         stbl->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264, true));
         // The same samples as in the case above, but here neither ctts nor stss may appear, and
         // the tables that remain are empty.
         AddSamples(stbl, MP4_TRACK_VIDEO, PrefixedKeyFrame(), 2, 48, 40);
         return Own(stbl);
     },
     "stbl[stsd[avc1[avcC]] stts stsc stsz stco]",
     [](const Written& w) {
         EXPECT_EQ(GetU32BE(w.Content("stbl/stsz"), 8), 0u);
         EXPECT_EQ(w.Content("avc1/avcC")[5], 0xE1) << "the sample entry read the parameter sets";
     }},
};

// Composition offsets and edit lists.
const RoundTripCase kTimingCases[] = {
    {"ctts_turns_signed_with_a_negative_offset",
     [] {
         // The argument stands for one earlier sample without an offset, which is why the runs
         // begin with {1, 0} and cover four samples although only three are added here.
         auto* ctts = new CBox_ctts(1);
         AddSamples(ctts, MP4_TRACK_VIDEO, Bytes(4, 0), 2, 0, 40);
         AddSamples(ctts, MP4_TRACK_VIDEO, Bytes(4, 0), 1, 0, -40);
         return Own(ctts);
     },
     "ctts",
     [](const Written& w) {
         const Bytes c = w.Content("ctts");
         EXPECT_EQ(c[0], 1) << "version 1";
         EXPECT_EQ(Runs(c, true), (RunList{{1, 0}, {2, 40}, {1, -40}}));
     }},
    {"edts_with_an_empty_stretch_and_a_media_time",
     [] {
         auto* edts = new CBox_edts;
         // A media time of -1 marks an empty edit, during which nothing plays, and is written as
         // 0xFFFFFFFF. Each entry takes 12 bytes for duration, media time and rate, so the second
         // one starts at offset 20.
         edts->SetEdits({{500, -1}, {1000, 1024}});
         return Own(edts);
     },
     "edts[elst]",
     [](const Written& w) {
         const Bytes c = w.Content("edts/elst");
         EXPECT_EQ(c[0], 0);
         EXPECT_EQ(GetU32BE(c, 4), 2u);
         EXPECT_EQ(GetU32BE(c, 8), 500u);
         EXPECT_EQ(GetU32BE(c, 12), 0xFFFFFFFFu);
         EXPECT_EQ(GetU32BE(c, 20), 1000u);
         EXPECT_EQ(GetU32BE(c, 24), 1024u);
         EXPECT_EQ(GetU32BE(c, 28), 0x00010000u) << "rate 1.0";
     }},
    {"elst_widens_past_32_bits",
     [] {
         auto* elst = new CBox_elst;
         // The smallest duration that no longer fits in 32 bits. It turns the box to version 1,
         // where the media time is widened along with the duration and so moves to offset 16.
         elst->SetEdits({{0x100000000ull, 5}});
         return Own(elst);
     },
     "elst",
     [](const Written& w) {
         const Bytes c = w.Content("elst");
         EXPECT_EQ(c[0], 1);
         EXPECT_EQ(GetU64BE(c, 8), 0x100000000ull);
         EXPECT_EQ(GetU64BE(c, 16), 5u);
     }},
};

// Sample descriptions.
const RoundTripCase kEntryCases[] = {
    {"avc1_takes_the_parameter_sets",
     [] {
         auto* stsd = new CBox_stsd;
         stsd->Init(MP4_TRACK_VIDEO, VideoParams(ENC_H264));
         AddSamples(stsd, MP4_TRACK_VIDEO, PrefixedKeyFrame(), 1);
         return Own(stsd);
     },
     "stsd[avc1[avcC]]",
     [](const Written& w) {
         EXPECT_EQ(GetU16BE(w.Content("stsd/avc1"), 24), 352u);
         const Bytes avcC = w.Content("avc1/avcC");
         // The 11 bytes are six of header with the SPS count, two for the SPS length, one for the
         // PPS count and two for the PPS length; with units of 7 and 4 bytes the box holds 22.
         EXPECT_EQ(avcC.size(), 11 + kSps.size() + kPps.size());
         EXPECT_EQ(avcC[1], kSps[1]);
         EXPECT_EQ(avcC[3], kSps[3]);
     }},
    {"mp4v_takes_the_configuration_headers",
     [] {
         auto* stsd = new CBox_stsd;
         stsd->Init(MP4_TRACK_VIDEO, VideoParams(ENC_MPEG4));
         // The configuration is what stands before the picture start code 00 00 01 B6, here the
         // first five bytes. The check expects exactly those in the esds.
         AddSamples(stsd, MP4_TRACK_VIDEO, Bytes{0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB6, 0x10}, 1);
         return Own(stsd);
     },
     "stsd[mp4v[esds]]",
     [](const Written& w) {
         const Bytes esds = w.Content("mp4v/esds");
         EXPECT_EQ(esds[17], 0x20) << "MPEG-4 Visual";
         // Tag 0x05 opens the decoder specific information. Its length takes the next four bytes,
         // so the configuration itself starts at offset 35.
         EXPECT_EQ(esds[30], 0x05);
         EXPECT_EQ(Bytes(esds.begin() + 35, esds.begin() + 40), (Bytes{0, 0, 1, 0xB0, 1}));
     }},
    {"mp4a_of_aac",
     [] {
         auto* stsd = new CBox_stsd;
         stsd->Init(MP4_TRACK_AUDIO, AudioParams(ENC_AAC, 44100, 2));
         return Own(stsd);
     },
     "stsd[mp4a[esds]]",
     [](const Written& w) {
         const Bytes mp4a = w.Content("stsd/mp4a");
         EXPECT_EQ(GetU16BE(mp4a, 16), 2u);
         // The sample rate is 16.16 fixed point. 44100 still fits in the upper half, which ends at
         // 65535.
         EXPECT_EQ(GetU32BE(mp4a, 24), 44100u << 16);
         const Bytes esds = w.Content("mp4a/esds");
         EXPECT_EQ(esds[17], 0x40);
         // The two bytes pack object type 2 (AAC LC) in five bits, frequency index 4 (44100 Hz) in
         // four and 2 channels in four, with three zero bits after them: 0x12 0x10.
         EXPECT_EQ(Bytes(esds.begin() + 35, esds.begin() + 37), (Bytes{0x12, 0x10}));
     }},
    {"mp4a_of_mpeg1_audio",
     [] {
         auto* stsd = new CBox_stsd;
         stsd->Init(MP4_TRACK_AUDIO, AudioParams(ENC_MPEG_AUDIO, 48000, 2));
         return Own(stsd);
     },
     "stsd[mp4a[esds]]", [](const Written& w) { EXPECT_EQ(w.Content("mp4a/esds")[17], 0x6B); }},
    {"stsd_without_an_entry_for_unknown_video",
     [] {
         auto* stsd = new CBox_stsd;
         // A codec without a sample entry leaves stsd with an entry count of 0, so its content is
         // only the eight zero bytes of version, flags and count.
         stsd->Init(MP4_TRACK_VIDEO, VideoParams(ENC_VIDEO_OTHER));
         return Own(stsd);
     },
     "stsd", [](const Written& w) { EXPECT_EQ(w.Content("stsd"), Bytes(8, 0)); }},
};

// The movie extends boxes and a movie fragment.
const RoundTripCase kFragmentCases[] = {
    {"mvex_with_mehd_and_a_trex_per_track",
     [] {
         auto* mvex = new CBox_mvex;
         mvex->Add(std::unique_ptr<CBox_mehd>(new CBox_mehd(0x123456789ull)));
         mvex->Add(std::unique_ptr<CBox_trex>(new CBox_trex(1, kFmp4NonSyncSample)));
         mvex->Add(std::unique_ptr<CBox_trex>(new CBox_trex(2, kFmp4SyncSample)));
         return Own(mvex);
     },
     "mvex[mehd trex trex]",
     [](const Written& w) {
         // Reads from the start of the output: 8 skips the mvex header, and kDurationAt counts
         // from the start of mehd. This holds only while mehd is the first child. The value needs
         // more than 32 bits, so a narrowed duration would show.
         EXPECT_EQ(GetU64BE(w.bytes, 8 + CBox_mehd::kDurationAt), 0x123456789ull);
         const Bytes trex = w.Content("mvex/trex", 1);
         EXPECT_EQ(GetU32BE(trex, 4), 2u);
         EXPECT_EQ(GetU32BE(trex, 8), 1u) << "sample description";
         EXPECT_EQ(GetU32BE(trex, 20), kFmp4SyncSample);
     }},
    {"moof_with_reordered_video",
     [] {
         auto* moof = new CBox_moof;
         moof->Add(std::unique_ptr<CBox_mfhd>(new CBox_mfhd(7)));
         // The fragment owns the traf, and Add hands back a plain pointer for filling it. That
         // pointer must not be used once `moof` is gone.
         CBox_traf* traf = moof->Add(std::unique_ptr<CBox_traf>(new CBox_traf));
         traf->Add(std::unique_ptr<CBox_tfhd>(new CBox_tfhd(1)));
         traf->Add(std::unique_ptr<CBox_tfdt>(new CBox_tfdt(1ull << 33)));
         // Each sample gives duration, size, flags and composition offset, the order in which trun
         // writes them. The second offset is negative to cover signed values.
         const std::vector<Fmp4SampleEntry> samples = {{40, 1000, kFmp4SyncSample, 80},
                                                       {40, 200, kFmp4NonSyncSample, -40}};
         traf->Add(std::unique_ptr<CBox_trun>(new CBox_trun(samples, true)))->SetDataOffset(123);
         return Own(moof);
     },
     "moof[mfhd traf[tfhd tfdt trun]]",
     [](const Written& w) {
         EXPECT_EQ(GetU32BE(w.Content("moof/mfhd"), 4), 7u);
         const Bytes tfhd = w.Content("traf/tfhd");
         EXPECT_EQ(GetU32BE(tfhd, 0), 0x020000u) << "default base is the moof";
         EXPECT_EQ(GetU32BE(tfhd, 4), 1u);
         const Bytes tfdt = w.Content("traf/tfdt");
         EXPECT_EQ(tfdt[0], 1);
         EXPECT_EQ(GetU64BE(tfdt, 4), 1ull << 33);
         const Bytes trun = w.Content("traf/trun");
         // Version 1 is what makes the composition offsets signed; in version 0 the -40 below
         // would read as a huge positive number.
         EXPECT_EQ(GetU32BE(trun, 0), 0x01000F01u) << "version 1; offset, durations, sizes, flags, offsets";
         EXPECT_EQ(GetU32BE(trun, 4), 2u);
         EXPECT_EQ(GetU32BE(trun, 8), 123u);
         EXPECT_EQ(GetU32BE(trun, 12 + 4), 1000u);
         EXPECT_EQ(GetU32BE(trun, 12 + 8), kFmp4SyncSample);
         // Entries start at offset 12, after version and flags, the count and the data offset, and
         // take 16 bytes each with all four fields. The second sample's composition offset is
         // therefore at 12 + 16 + 12.
         EXPECT_EQ(static_cast<int32_t>(GetU32BE(trun, 12 + 16 + 12)), -40);
     }},
    {"trun_of_audio_takes_the_track_defaults",
     [] { return Own(new CBox_trun({{1024, 60, kFmp4SyncSample, 0}}, false)); }, "trun",
     [](const Written& w) {
         const Bytes trun = w.Content("trun");
         // Only the data offset (0x001), durations (0x100) and sizes (0x200) are announced. Sample
         // flags and composition offsets are left out, which shrinks an entry from 16 bytes to 8.
         EXPECT_EQ(GetU32BE(trun, 0), 0x000301u);
         EXPECT_EQ(trun.size(), 12u + 8);
         EXPECT_EQ(GetU32BE(trun, 12), 1024u);
         EXPECT_EQ(GetU32BE(trun, 16), 60u);
     }},
};

// The random access index.
const RoundTripCase kIndexCases[] = {
    {"mfra_closed_by_mfro",
     [] {
         auto* mfra = new CBox_mfra;
         mfra->Add(std::unique_ptr<CBox_tfra>(new CBox_tfra(1, {{0, 100, 1, 1}, {2000, 5000, 1, 1}})));
         mfra->Add(std::unique_ptr<CBox_tfra>(new CBox_tfra(2, {{0, 100, 2, 1}})));
         mfra->Refresh();
         // The mfro states the size of the whole index, itself included, before it has been added.
         // Refresh first brings the size up to date with both tfra boxes, and 16 is the mfro's own
         // size: 8 of header, 4 of version and flags, 4 for the value. Anything added after this
         // would make the value wrong.
         mfra->Add(std::unique_ptr<CBox_mfro>(new CBox_mfro(mfra->GetSize() + 16)));
         return Own(mfra);
     },
     "mfra[tfra tfra mfro]",
     [](const Written& w) {
         const Bytes tfra = w.Content("mfra/tfra");
         EXPECT_EQ(GetU32BE(tfra, 4), 1u);
         EXPECT_EQ(GetU32BE(tfra, 12), 2u);
         // 16 bytes precede the entries. Each entry takes 22: eight for the time, eight for the
         // moof offset and two for each of the three numbers, so the second entry starts at 16 +
         // 22.
         EXPECT_EQ(GetU64BE(tfra, 16 + 22), 2000u);
         EXPECT_EQ(GetU64BE(tfra, 16 + 22 + 8), 5000u);
         // The last four bytes give the whole index's size.
         EXPECT_EQ(GetU32BE(w.bytes, w.bytes.size() - 4), w.bytes.size());
     }},
};

INSTANTIATE_TEST_SUITE_P(File, Mp4BoxRoundTrip, ::testing::ValuesIn(kFileCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Media, Mp4BoxRoundTrip, ::testing::ValuesIn(kMediaCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Table, Mp4BoxRoundTrip, ::testing::ValuesIn(kTableCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Timing, Mp4BoxRoundTrip, ::testing::ValuesIn(kTimingCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Entry, Mp4BoxRoundTrip, ::testing::ValuesIn(kEntryCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Fragment, Mp4BoxRoundTrip, ::testing::ValuesIn(kFragmentCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Index, Mp4BoxRoundTrip, ::testing::ValuesIn(kIndexCases), CaseName);

}  // namespace
