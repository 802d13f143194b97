// AAC into the FLV and ASF writers: FLV passes it through in every build,
// ASF decodes it where the build has a decoder and otherwise counts each
// frame as dropped; FLV with AAC audio encodes G.711 where the build has an
// encoder and otherwise counts it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "aac_test_util.h"
#include "media/frame_info.h"
#include "support/container_readers.h"
#include "support/test_env.h"
#include "writers/aac_encoder.h"
#include "writers/coded_audio_decoder.h"
#include "writers/flv_writer.h"
#include "writers/writer_base.h"

namespace {

using vtest::Bytes;

// ADTS frames of a 440 Hz tone at 16000 Hz mono from the encoder adapter, or
// (a build without one) frames with the right headers and empty data, which
// no decoder is there to read.
std::vector<Bytes> AacFrames(uint32_t count)
{
    std::vector<Bytes> frames;
    AacEncoderContext* encoder = nullptr;
    AacEncCreate(&encoder);
    const AacEncoderConfig config{16000, 1, 32000};
    if (AacEncOpen(&config, encoder) == AACENC_OK) {
        Bytes pcm = aactest::Sine16(16000, 1, 1024 * (count + 2));
        PcmBlock block{pcm.data(), 16000, static_cast<uint32_t>(pcm.size()), 16, 2, 1};
        Bytes out(1 << 20);
        uint32_t length = 0;
        AacEncEncode(encoder, &block, out.data(), static_cast<uint32_t>(out.size()), &length);
        bool ok = false;
        size_t pos = 0;
        for (const aactest::AdtsInfo& info : aactest::SplitAdts(Bytes(out.begin(), out.begin() + length), &ok)) {
            if (frames.size() < count)
                frames.emplace_back(out.begin() + static_cast<long>(pos), out.begin() + static_cast<long>(pos + info.length));
            pos += info.length;
        }
    }
    AacEncClose(encoder);
    while (frames.size() < count)
        frames.push_back({0xFF, 0xF1, 0x60, 0x40, 0x01, 0x7F, 0xFC, 0x00, 0x00, 0x00, 0x00});
    return frames;
}

struct WriterCase {
    int32_t type;
    uint32_t encoding;  // of the audio frames
    bool needsDecoder;  // the container does not carry the encoding as it is
    bool needsEncoder;
};

TEST(CodedAudioWriters, CarriedWhereTheBuildCanAndCountedWhereNot)
{
    const WriterCase cases[] = {
        {VT_CONTAINER_FLV_STREAM, ENC_AAC, false, false},
        {VT_CONTAINER_FLV_AAC_STREAM, ENC_AAC, false, false},
        {VT_CONTAINER_ASF_STREAM, ENC_AAC, true, false},
        {VT_CONTAINER_FLV_AAC_STREAM, ENC_G711_ALAW, false, true},
    };
    const std::vector<Bytes> aac = AacFrames(20);
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.encoding));
        Bytes stream;
        std::unique_ptr<CWriterBase> writer(CreateWriter(static_cast<uint32_t>(c.type)));
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->Open(WriterTarget{nullptr, vtest::CollectOutput, &stream}, 0), 0);
        uint32_t capacity = 0x100000;
        const Bytes key = {0, 0, 0, 1, 0x67, 0x4D, 0x40, 0x1E, 0x11, 0, 0, 0, 1, 0x68, 0xEE, 0x3C, 0x80, 0, 0, 0, 1,
                           0x65, 1, 2, 3};
        const WriterFrameParams video{25, 352, 288, ENC_H264, 0, 0, 0, WRITER_KEY_VIDEO};
        writer->InputFrame(nullptr, &capacity, key.data(), static_cast<uint32_t>(key.size()), &video);
        const Bytes alaw(640, 0xD5);
        size_t refused = 0;
        for (const Bytes& frame : aac) {
            const Bytes& payload = c.encoding == ENC_AAC ? frame : alaw;
            const WriterFrameParams audio{0, 0, 0, c.encoding, c.encoding == ENC_AAC ? 16000u : 8000u, 16, 1,
                                          WRITER_AUDIO};
            refused += writer->InputFrame(nullptr, &capacity, payload.data(), static_cast<uint32_t>(payload.size()),
                                          &audio) == WRITER_FRAME_NOT_CARRIED;
        }
        writer->Finish();
        const bool possible = (!c.needsDecoder || CodedAudioDecoderAvailable()) &&
                              (!c.needsEncoder || AacEncoderAvailable());
        // What the build cannot do is refused at once, with its reason.
        EXPECT_EQ(refused, possible ? 0u : aac.size());
        EXPECT_EQ(writer->Refusal(false, c.encoding) == nullptr, possible);
        // Video and every audio frame, or video alone.
        if (possible)
            EXPECT_EQ(writer->FramesWritten(), 1 + aac.size());
        else
            EXPECT_EQ(writer->FramesWritten(), 1u);
    }
}

// Which MPEG audio FLV carries as it is: layer III at its rates.
TEST(CodedAudioWriters, FlvCarriesMp3AtItsRatesOnly)
{
    struct Case {
        Bytes payload;
        uint32_t encoding;
        bool carried;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x04}, ENC_MPEG_AUDIO, true},         // MP3, 44100 Hz
        {{0x00, 0xFF, 0xFB, 0x90, 0x04}, ENC_MPEG_AUDIO, true},   // after a stray byte
        {{0xFF, 0xFB, 0x94, 0x04}, ENC_MPEG_AUDIO, false},        // MP3, 48000 Hz
        {{0xFF, 0xE3, 0x18, 0xC4}, ENC_MPEG_AUDIO, false},        // MP3, 8000 Hz: SoundFormat 14 is reserved
        {{0xFF, 0xF3, 0x84, 0xC4}, ENC_MPEG_AUDIO, false},        // MP3, 16000 Hz
        {{0xFF, 0xFD, 0x90, 0x04}, ENC_MPEG_AUDIO, false},        // layer II
        {{0x01, 0x02, 0x03, 0x04}, ENC_MPEG_AUDIO, false},        // no header
        {{0xFF, 0xF1, 0x60, 0x40}, ENC_AAC, true},
        {{0xD5, 0xD5}, ENC_G711_ALAW, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFlvWriter::CarriedAsItIs(c.payload.data(), static_cast<uint32_t>(c.payload.size()), c.encoding),
                  c.carried)
            << int{c.payload[1]} << " " << c.encoding;
}

}  // namespace
