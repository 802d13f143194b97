/*
 * Runs audio frames through CAacTranscoder and checks refusals, pass-through of AAC, and the level
 * and pitch of encoded PCM. The working order is Init, Configure, Convert for each frame, then
 * Flush for the samples still held back. The fixture's Configure does the first two on a new
 * transcoder, and ConvertAll does the rest and gathers the bytes in m_out. Tests split or decode
 * those bytes with the shared AAC helpers.
 */
#include "writers/aac_transcoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "aac_test_util.h"

using namespace aactest;

namespace {

// The frame only points at the payload, so the payload must outlive each use of the frame. Every
// encoding but 16-bit PCM is given 8 bits per sample.
FrameInfo AudioFrame(uint32_t encoding, const Bytes& payload, uint32_t sampleRate = 8000, uint32_t channels = 1)
{
    FrameInfo frame{};
    frame.encoding = encoding;
    frame.payload = payload.data();
    frame.payloadLength = static_cast<uint32_t>(payload.size());
    frame.sampleRate = sampleRate;
    frame.bitsPerSample = encoding == ENC_PCM16 ? 16 : 8;
    frame.channels = channels;
    return frame;
}

class AacTranscoderTest : public ::testing::Test {
protected:
    void Configure(uint32_t sampleRate, uint32_t channels)
    {
        // A new object for each call, so a test that loops over cases carries no leftover samples
        // or state from one case into the next.
        m_transcoder.reset(new CAacTranscoder);
        m_out.clear();
        ASSERT_EQ(m_transcoder->Init(), 0);
        AacEncoderConfig config{sampleRate, channels, 2 * sampleRate};
        ASSERT_EQ(m_transcoder->Configure(&config), 0);
    }
    // Converts each frame and collects the AAC bytes; returns the number of
    // frames that produced nothing.
    int ConvertAll(const std::vector<FrameInfo>& frames)
    {
        int silent = 0;
        for (const FrameInfo& frame : frames) {
            uint32_t length = 0;
            EXPECT_EQ(m_transcoder->Convert(frame, m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), &length),
                      0);
            // Copied out at once, because the next Convert writes over the same buffer.
            m_out.insert(m_out.end(), m_buffer.begin(), m_buffer.begin() + length);
            silent += length == 0;
        }
        // The last samples rarely fill a whole AAC frame and come out only here. This call is not
        // part of the silent count.
        uint32_t length = 0;
        EXPECT_EQ(m_transcoder->Flush(m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), &length), 0);
        m_out.insert(m_out.end(), m_buffer.begin(), m_buffer.begin() + length);
        return silent;
    }

    // Starts without Init, which is the state the refusal test needs.
    std::unique_ptr<CAacTranscoder> m_transcoder{new CAacTranscoder};
    Bytes m_buffer = Bytes(1u << 20);
    Bytes m_out;
};

// The returned frames point into store, so the caller must keep it unchanged until they are
// converted. A tail shorter than frameBytes is dropped.
std::vector<FrameInfo> Cut(uint32_t encoding, const Bytes& payload, size_t frameBytes, std::vector<Bytes>* store)
{
    store->clear();
    for (size_t pos = 0; pos + frameBytes <= payload.size(); pos += frameBytes)
        store->emplace_back(payload.begin() + static_cast<long>(pos), payload.begin() + static_cast<long>(pos + frameBytes));
    std::vector<FrameInfo> frames;
    for (const Bytes& part : *store)
        frames.push_back(AudioFrame(encoding, part));
    return frames;
}

}  // namespace

TEST_F(AacTranscoderTest, RefusesUntilInitialised)
{
    Bytes payload(320, 0xD5);
    uint32_t length = 0;
    EXPECT_EQ(m_transcoder->Convert(AudioFrame(ENC_G711_ALAW, payload), m_buffer.data(), 1u << 20, &length), -1);
    AacEncoderConfig config{8000, 1, 16000};
    EXPECT_EQ(m_transcoder->Configure(&config), -1);
    EXPECT_EQ(m_transcoder->Shutdown(), -1);
    ASSERT_EQ(m_transcoder->Init(), 0);
    // A second Init is refused while the first is in force.
    EXPECT_EQ(m_transcoder->Init(), -1);
    EXPECT_EQ(m_transcoder->Configure(nullptr), -1);
}

TEST_F(AacTranscoderTest, AacPassesThroughUnchanged)
{
    Configure(8000, 1);
    Bytes payload = {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    uint32_t length = 0;
    // The frame states 44100 Hz and two channels against a configuration of 8000 Hz and one, so
    // pass-through does not depend on the two matching.
    ASSERT_EQ(m_transcoder->Convert(AudioFrame(ENC_AAC, payload, 44100, 2), m_buffer.data(), 1u << 20, &length), 0);
    EXPECT_EQ(Bytes(m_buffer.begin(), m_buffer.begin() + length), payload);
    EXPECT_EQ(m_transcoder->Convert(AudioFrame(ENC_MPEG_AUDIO, payload), m_buffer.data(), 1u << 20, &length), -1);
}

// Each case turns the same 16-bit sine into its own encoding. The frame sizes of 640 and 320 bytes
// both hold 320 samples, or 40 ms.
struct DecodeCase {
    const char* name;
    uint32_t encoding;
    Bytes (*make)(const Bytes& sine16);
    size_t frameBytes;
};

namespace {

Bytes AsPcm16(const Bytes& sine) { return sine; }

// Unsigned 8-bit samples: the high byte of each 16-bit sample, recentred.
Bytes AsPcm8(const Bytes& sine)
{
    // A sample of 20000 is 0x4E20: its high byte, 78, becomes 206. A sample of 0 becomes 128.
    Bytes out;
    for (size_t i = 0; i + 1 < sine.size(); i += 2)
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(sine[i + 1]) + 128));
    return out;
}

}  // namespace

TEST_F(AacTranscoderTest, PcmIsEncodedAtItsLevel)
{
    const DecodeCase cases[] = {
        {"16-bit PCM", ENC_PCM16, AsPcm16, 640},
        {"8-bit PCM", ENC_PCM8, AsPcm8, 320},
    };
    for (const DecodeCase& c : cases) {
        Configure(8000, 1);
        std::vector<Bytes> store;
        Bytes payload = c.make(Sine16(8000, 1, 16000, 20000));
        int silent = ConvertAll(Cut(c.encoding, payload, c.frameBytes, &store));
        // 50 frames go in and about 16 AAC frames come out, so 30 silent calls is a loose lower
        // bound.
        EXPECT_GE(silent, 30) << c.name;
        std::vector<int16_t> decoded;
        ASSERT_TRUE(DecodeAdts(m_out, std::string("level") + std::to_string(c.encoding), &decoded)) << c.name;
        // 8-bit samples taken as 16-bit ones would be noise at another level.
        EXPECT_NEAR(Rms(decoded, 2048), 20000 / std::sqrt(2.0), 2000) << c.name;
        // The level alone would also accept noise of equal power. This checks that the power sits
        // at the 440 Hz that Sine16 generates.
        EXPECT_GT(ToneFraction(decoded, 2048, 8000, 440), 0.9) << c.name;
    }
}

TEST_F(AacTranscoderTest, LargeFramesAreEncodedInPieces)
{
    Configure(8000, 1);
    Bytes payload(3u << 20, 0xD5);  // 3 MiB of A-law: six times the sample buffer's room
    uint32_t length = 0;
    ASSERT_EQ(m_transcoder->Convert(AudioFrame(ENC_G711_ALAW, payload), m_buffer.data(), 1u << 20, &length), 0);
    m_out.assign(m_buffer.begin(), m_buffer.begin() + length);
    bool ok = false;
    std::vector<AdtsInfo> frames = SplitAdts(m_out, &ok);
    ASSERT_TRUE(ok);
    // 3145728 samples make 3072 frames. Two may be missing, since no Flush follows to bring out
    // what the encoder still holds.
    EXPECT_GE(frames.size(), (3u << 20) / 1024 - 2);
}
