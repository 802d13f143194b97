/*
 * Builds WAVE files in memory from a list of chunks, runs them through the parser and checks the
 * frames that come out: their lengths, the format they report and their bytes. Tests about content
 * hand over the file as one block through ParseWhole; those about arrival call the parser step by
 * step or repeat the file under different block schedules. Plain samples are expected in frames of
 * 4096 bytes, rounded down to whole blocks, with the remainder in a shorter last frame. IMA ADPCM,
 * MPEG audio and 32-bit samples are cut by rules of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/frame_status.h"
#include "parse/core/parser_api.h"
#include "support/media.h"
#include "support/parse_harness.h"
#include "support/recorder_builders.h"

namespace vtest {
namespace {

// WAVE has no direct stream type: the probe selects it.
std::vector<CapturedFrame> ParseWhole(const Bytes& input)
{
    return FeedInBlocks(input, BlockSchedule::Whole(), 0);
}

// Takes the lengths the parser reports in the frame info, not the sizes of the captured byte
// vectors.
std::vector<uint32_t> Lengths(const std::vector<CapturedFrame>& frames)
{
    std::vector<uint32_t> out;
    for (const CapturedFrame& f : frames)
        out.push_back(f.info.payloadLength);
    return out;
}

// A tenth of a second of 16-bit stereo at 44100 Hz is about 17640 bytes, which bounds what a test
// can ask for. The EXPECT does not stop the test, so the min keeps the copy inside the buffer when
// the input came out short.
Bytes Pcm(size_t bytes)
{
    const Bytes pcm = MakeAudio("s16le", 44100, 2, 0.1);
    EXPECT_GE(pcm.size(), bytes) << "ffmpeg did not make the PCM input";
    return Bytes(pcm.begin(), pcm.begin() + static_cast<long>(std::min(bytes, pcm.size())));
}

TEST(WaveParser, PcmIsCutIntoFramesOf4096Bytes)
{
    const Bytes samples = Pcm(10000);
    const Bytes file = BuildWave({{"fmt ", WaveFormatBody(1, 2, 44100, 4, 16)}, {"data", samples}});
    EXPECT_EQ(ProbedStreamType(file), 17);
    const auto frames = ParseWhole(file);
    ASSERT_EQ(frames.size(), 3u);
    // 10000 = 4096 + 4096 + 1808; the short remainder is a frame too.
    EXPECT_EQ(Lengths(frames), std::vector<uint32_t>({4096, 4096, 1808}));
    Bytes joined;
    for (uint32_t i = 0; i < frames.size(); ++i) {
        const FrameInfo& f = frames[i].info;
        EXPECT_EQ(f.type, 2u);
        EXPECT_EQ(f.streamType, 17u);
        EXPECT_EQ(f.encoding, 16u);
        EXPECT_EQ(f.channels, 2u);
        EXPECT_EQ(f.sampleRate, 44100u);
        EXPECT_EQ(f.bitsPerSample, 16u);
        // Sequence numbers start at 1, not 0.
        EXPECT_EQ(f.sequence, i + 1);
        EXPECT_EQ(f.status, 0u);
        // For PCM the whole frame is payload: no WAVE header bytes are attached, not even to the
        // first frame.
        EXPECT_EQ(frames[i].frame, frames[i].payload);
        joined.insert(joined.end(), frames[i].payload.begin(), frames[i].payload.end());
    }
    EXPECT_EQ(joined, samples);
}

TEST(WaveParser, FormatTags)
{
    struct Case {
        const char* name;
        // These three go into the format chunk; the fields after them are what the parser must
        // report.
        uint16_t tag, blockAlign, bits;
        // The full frame length is the largest multiple of blockAlign that fits in 4096: for 6
        // bytes 682 * 6 = 4092, for 12 bytes 341 * 12 = 4092. IMA ADPCM is the exception with a
        // single block of 512.
        uint32_t encoding, bitsPerSample, frameLength;
        uint16_t subFormat;  // the WAVE_FORMAT_EXTENSIBLE sub-format tag, 0 for none
        uint32_t status;
    };
    const Case cases[] = {
        {"IMA ADPCM frames are one block", 17, 512, 4, ENC_IMA_ADPCM, 16, 512, 0, 0},
        // wider samples are told as they are, and frames hold whole sample frames
        {"24 bits, two channels", 1, 6, 24, ENC_PCM16, 24, 4092, 0, 0},
        {"six 16-bit channels", 1, 12, 16, ENC_PCM16, 16, 4092, 0, 0},
        {"bit depths of no byte width are taken for 16", 1, 2, 12, ENC_PCM16, 16, 4096, 0, 0},
        // unsigned 8-bit samples must not be taken for 16-bit ones
        {"8-bit PCM", 1, 1, 8, ENC_PCM8, 8, 4096, 0, 0},
        {"A-law", 6, 1, 8, ENC_G711_ALAW, 8, 4096, 0, 0},
        {"mu-law", 7, 1, 8, ENC_G711_ULAW, 8, 4096, 0, 0},
        {"extensible PCM", 0xFFFE, 2, 16, ENC_PCM16, 16, 4096, 1, 0},
        {"extensible A-law", 0xFFFE, 1, 8, ENC_G711_ALAW, 8, 4096, 6, 0},
        // refused, and named by the tag that says what they are
        {"float", 3, 4, 32, ENC_NONE, 16, 4096, 0, FRAME_STATUS_UNKNOWN_CODING},
        {"extensible float", 0xFFFE, 4, 32, ENC_NONE, 16, 4096, 3, FRAME_STATUS_UNKNOWN_CODING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes format = WaveFormatBody(c.tag, 1, 8000, c.blockAlign, c.bits);
        if (c.subFormat) {
            // The bit depth and the sub-format tag are each narrowed to one byte here, so a new
            // case needs values below 256 for both.
            const uint8_t extension[24] = {22, 0, static_cast<uint8_t>(c.bits), 0, 4, 0, 0, 0,
                                           static_cast<uint8_t>(c.subFormat), 0, 0, 0, 0, 0, 0x10, 0,
                                           0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            format.insert(format.end(), extension, extension + sizeof extension);
        }
        const Bytes file = BuildWave({{"fmt ", format}, {"data", Bytes(5000, 0x3C)}});
        const auto frames = ParseWhole(file);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].info.encoding, c.encoding);
        EXPECT_EQ(frames[0].info.status, c.status);
        if (c.status != 0) {
            // For an extensible format the outer tag 0xFFFE would say nothing about the coding, so
            // the sub-format is expected: 3 for the extensible float, as for the plain one.
            EXPECT_EQ(frames[0].info.encodingDetail, c.subFormat ? c.subFormat : c.tag);
        }
        EXPECT_EQ(frames[0].info.bitsPerSample, c.bitsPerSample);
        EXPECT_EQ(frames[0].info.payloadLength, c.frameLength);
        uint32_t total = 0;
        for (const CapturedFrame& f : frames)
            total += f.info.payloadLength;
        // Refused codings count here as well: their bytes are still delivered in full, only marked
        // by the status.
        EXPECT_EQ(total, 5000u);
        // The remainder need not be whole sample frames: with 6-byte blocks 5000 % 4092 leaves 908
        // bytes, which is 151 blocks and 2 bytes. A frame length that divides 5000 would make this
        // expect 0, so new cases must avoid one.
        EXPECT_EQ(frames.back().info.payloadLength, 5000u % c.frameLength);
    }
}

// 32-bit samples go on as their top 16 bits, 1024 of them a frame; a sample
// frame is never cut apart.
TEST(WaveParser, ThirtyTwoBitSamplesBecomeSixteen)
{
    Bytes samples;
    for (uint32_t i = 0; i < 1500; ++i) {
        // The upper half of sample i is i + 0x8000 and the lower half is i, so taking the wrong
        // half shows at once: sample 1 is 0x80010001 and must come out as 0x8001. With i below
        // 1500 the lower half never carries into the upper.
        const uint32_t v = i * 0x00010001u + 0x80000000u;
        samples.insert(samples.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                       static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    const auto frames = ParseWhole(BuildWave({{"fmt ", WaveFormatBody(1, 1, 8000, 4, 32)}, {"data", samples}}));
    // 1500 samples shrink from 6000 to 3000 bytes: 1024 * 2 = 2048, then the remaining 476 * 2 =
    // 952.
    EXPECT_EQ(Lengths(frames), std::vector<uint32_t>({2048, 952}));
    // Runs on across frames, so a sample lost or repeated at the frame boundary shifts the
    // comparisons after it.
    uint32_t index = 0;
    for (const CapturedFrame& f : frames) {
        EXPECT_EQ(f.info.encoding, ENC_PCM16);
        EXPECT_EQ(f.info.bitsPerSample, 16u);
        for (uint32_t at = 0; at + 1 < f.payload.size(); at += 2, ++index)
            ASSERT_EQ(f.payload[at] | f.payload[at + 1] << 8, (index + 0x8000) & 0xFFFF) << index;
    }
    EXPECT_EQ(index, 1500u);
}

TEST(WaveParser, ChunksAreWalkedToTheFormatAndTheData)
{
    // Less than 4096 bytes, so each case must give exactly one frame holding the data chunk's body
    // and nothing else.
    const Bytes samples(3000, 0x21);
    const Bytes fmt = WaveFormatBody(1, 1, 16000, 2, 16);
    // The two zero bytes are the size of an extension that is empty.
    Bytes fmt18 = fmt;
    fmt18.insert(fmt18.end(), {0, 0});
    struct Case {
        const char* name;
        std::vector<RiffChunk> chunks;
        uint32_t sampleRate;
    };
    // The 7-byte chunk is followed by a pad byte that its size does not count; a walk that skips
    // only 7 bytes would look for the next chunk one byte early. Without a format chunk the
    // samples are still delivered, with a sample rate of 0.
    const std::vector<Case> cases = {
        {"LIST before the format", {{"LIST", Bytes(26, 'i')}, {"fmt ", fmt}, {"data", samples}}, 16000},
        {"odd chunk padded", {{"JUNK", Bytes(7, 'd')}, {"fmt ", fmt}, {"data", samples}}, 16000},
        {"18-byte format and a fact chunk", {{"fmt ", fmt18}, {"fact", Bytes(4, 1)}, {"data", samples}}, 16000},
        // A chunk body that holds the word "data" is not taken for the data chunk.
        {"'data' inside another chunk", {{"LIST", Bytes{'d', 'a', 't', 'a', 1, 0}}, {"fmt ", fmt}, {"data", samples}},
         16000},
        {"no format before the data", {{"data", samples}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto frames = ParseWhole(BuildWave(c.chunks));
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].info.sampleRate, c.sampleRate);
        EXPECT_EQ(frames[0].payload, samples);
    }
}

TEST(WaveParser, NothingBeyondTheDeclaredDataSize)
{
    // The two fill values tell the chunks apart: a 0x22 in a payload would come from the LIST
    // chunk behind the data.
    const Bytes file = BuildWave({{"fmt ", WaveFormatBody(1, 1, 8000, 2, 16)},
                                  {"data", Bytes(5000, 0x11)},
                                  {"LIST", Bytes(9000, 0x22)}});
    const auto frames = ParseWhole(file);
    EXPECT_EQ(Lengths(frames), std::vector<uint32_t>({4096, 904}));
    for (const CapturedFrame& f : frames)
        EXPECT_EQ(f.payload, Bytes(f.payload.size(), 0x11));
}

TEST(WaveParser, ALongTailAfterTheDataIsDroppedNotKept)
{
    // More trailing bytes than the carry buffer holds: every block must still
    // be accepted.
    const Bytes file = BuildWave({{"fmt ", WaveFormatBody(1, 1, 8000, 2, 16)},
                                  {"data", Bytes(8192, 0x11)},
                                  {"LIST", Bytes(3 * 1024 * 1024, 0x22)}});
    const int32_t h = Parser_CreateStream(0x100000);
    ASSERT_NE(h, 0);
    int frames = 0;
    FrameInfo f;
    for (size_t pos = 0; pos < file.size(); pos += 65536) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(65536, file.size() - pos));
        const int32_t code = Parser_InputData(h, file.data() + pos, n);
        // Only the first block may be answered with PARSER_NOT_RECOGNISED; from the second on,
        // anything but PARSER_OK fails.
        EXPECT_TRUE(code == PARSER_OK || (pos == 0 && code == PARSER_NOT_RECOGNISED)) << pos << ": " << code;
        // Frames are drained after each block, as a caller would do, so undelivered frames are not
        // what fills the buffer.
        while (Parser_GetFrame(h, &f) == PARSER_OK)
            ++frames;
    }
    // 8192 bytes of data are exactly two frames; a third would have been made from the tail.
    EXPECT_EQ(frames, 2);
    Parser_Destroy(h);
}

TEST(WaveParser, DataArrivingLaterIsDeliveredOnce)
{
    // The data size is larger than the data so far, as in a recording still being written.
    Bytes file = BuildWave({{"fmt ", WaveFormatBody(1, 1, 8000, 2, 16)}, {"data", Bytes(4096 * 2 + 100, 0x44)}});
    // The data chunk is last and its 8292 bytes are an even number, so no pad byte follows and
    // what precedes them is the header.
    const size_t header = file.size() - (4096 * 2 + 100);
    const int32_t handle = Parser_CreateStream(0x100000);
    ASSERT_NE(handle, 0);
    FrameInfo frame;
    // Fetches until the parser has no more. The frame variable is shared, so the length check at
    // the end reads the last frame delivered.
    auto pull = [&] {
        std::vector<uint32_t> got;
        while (Parser_GetFrame(handle, &frame) == PARSER_OK)
            got.push_back(frame.sequence);
        return got;
    };
    // Each block ends exactly after a frame: no error, and no byte comes back.
    EXPECT_EQ(Parser_InputData(handle, file.data(), static_cast<uint32_t>(header + 4096)), PARSER_OK);
    EXPECT_EQ(pull(), std::vector<uint32_t>({1}));
    const uint8_t* rest = nullptr;
    // Starts at a value other than 0 so that a call which leaves it unwritten is noticed.
    uint32_t restLength = 99;
    EXPECT_EQ(Parser_GetRemainder(handle, &rest, &restLength), PARSER_OK);
    EXPECT_EQ(restLength, 0u);
    EXPECT_EQ(Parser_InputData(handle, file.data() + header + 4096, 4096), PARSER_OK);
    EXPECT_EQ(pull(), std::vector<uint32_t>({2}));
    // An empty block is accepted and yields nothing.
    EXPECT_EQ(Parser_InputData(handle, nullptr, 0), PARSER_OK);
    EXPECT_TRUE(pull().empty());
    // 60 of the last 100 bytes: less than a full frame and not yet the end of the declared data,
    // so they are held back. The 40 that follow reach the declared size, which releases the short
    // frame.
    EXPECT_EQ(Parser_InputData(handle, file.data() + header + 8192, 60), PARSER_OK);
    EXPECT_TRUE(pull().empty());
    EXPECT_EQ(Parser_InputData(handle, file.data() + header + 8192 + 60, 40), PARSER_OK);
    EXPECT_EQ(pull(), std::vector<uint32_t>({3}));
    EXPECT_EQ(frame.payloadLength, 100u);
    Parser_Destroy(handle);
}

TEST(WaveParser, SameFramesForEveryBlockSchedule)
{
    const Bytes samples = Pcm(15000);
    // The 33-byte chunk in front has an odd size, so the padding too gets split by the schedules;
    // the trailing chunk must add no frame.
    const Bytes file = BuildWave({{"LIST", Bytes(33, 'x')},
                                  {"fmt ", WaveFormatBody(1, 2, 44100, 4, 16)},
                                  {"data", samples},
                                  {"id3 ", Bytes(50, 0)}});
    const auto frames = ExpectSameFramesForEverySchedule(file, 0);
    // 15000 = 3 * 4096 + 2712.
    EXPECT_EQ(Lengths(frames), std::vector<uint32_t>({4096, 4096, 4096, 2712}));
    // Junk before the RIFF header.
    const auto probed = ExpectSameFramesForEverySchedule(Concat({Bytes(77, 0x13), file}), 0);
    // Stops on a different count, since the loop indexes both lists by the same position.
    ASSERT_EQ(probed.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(FrameDifference(probed[i], frames[i]), "");
}

// MPEG audio in a WAVE file is cut at its own frames, however the 4096-byte
// pieces and the blocks fall; raw AAC states no frame lengths and is refused.
TEST(WaveParser, MpegAudioIsCutAtItsFrames)
{
    // Written without a Xing header and ID3 tag, so the file holds nothing but audio frames and
    // the joined payloads can be compared with it byte for byte.
    const Bytes mp3 = FfmpegCached("wave_test_mp3_22050", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 "
                                   "-c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 -f mp3", "mp3");
    ASSERT_GT(mp3.size(), 4096u * 2) << "ffmpeg did not make the input";
    const Bytes file = BuildWave({{"fmt ", WaveFormatBody(0x55, 1, 22050, 1, 0)}, {"data", mp3}});
    const auto frames = ExpectSameFramesForEverySchedule(file, 0);
    // An MPEG audio frame at 22050 Hz holds 576 samples, so one second gives about 38 of them;
    // 4096-byte pieces would give only a few.
    ASSERT_GT(frames.size(), 30u);
    Bytes joined;
    for (const CapturedFrame& f : frames) {
        EXPECT_EQ(f.info.encoding, ENC_MPEG_AUDIO);
        EXPECT_EQ(f.info.sampleRate, 22050u);
        EXPECT_EQ(f.info.status, 0u);
        ASSERT_GE(f.payload.size(), 4u);
        // The frame sync, eleven set bits: each payload must begin at a frame header.
        EXPECT_TRUE(f.payload[0] == 0xFF && (f.payload[1] & 0xE0) == 0xE0) << "frame " << f.info.sequence;
        joined.insert(joined.end(), f.payload.begin(), f.payload.end());
    }
    EXPECT_EQ(joined, mp3);

    Bytes rawAac = WaveFormatBody(0xFF, 1, 16000, 1, 16);
    rawAac.insert(rawAac.end(), {2, 0, 0x14, 0x08});  // cbSize 2, AudioSpecificConfig: LC, 16 kHz, mono
    const auto refused = ParseWhole(BuildWave({{"fmt ", rawAac}, {"data", Bytes(5000, 0x21)}}));
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0].info.status, FRAME_STATUS_UNKNOWN_CODING);
    EXPECT_EQ(refused[0].info.encodingDetail, 0xFFu);
}

}  // namespace
}  // namespace vtest
