// Builders for the recorder family's sibling formats (private start-code
// frames, "QR"-prefixed frames) and for WAVE files, written from their
// layouts so that a test reads as a table of frames. QRAV: qrav_builder.h.
#ifndef VINTREL_TESTS_SUPPORT_RECORDER_BUILDERS_H
#define VINTREL_TESTS_SUPPORT_RECORDER_BUILDERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vtest {

// Private start-code frames. Codes: 0xFD / 0xFB intra H.264 / MPEG-4, 0xFC /
// 0xFA predicted, 0xF0 audio, 0xF1 data (the last byte of 00 00 01 xx).
struct PrivateIntra {
    bool h264 = true;
    uint8_t encodingDetail = 0;  // low 4 bits of byte 4
    uint8_t frameRate = 25;      // low 5 bits of byte 5
    uint8_t structure = 0;       // high 3 bits of byte 5
    uint32_t width = 704;        // stored / 8
    uint32_t height = 576;
    uint32_t packedTime = 0;     // QravPackedTime layout
};
Bytes PrivateIntraFrame(const PrivateIntra& header, const Bytes& payload);
Bytes PrivatePredictedFrame(bool h264, const Bytes& payload);
Bytes PrivateAudioFrame(uint8_t encoding, uint8_t rateIndex, const Bytes& payload);
// Kind byte at offset 4, zeros up to the kind's header length (12, 12, 0,
// 17, 16, 17, 12 for kinds 1 to 7, at least the five bytes written), then body.
Bytes PrivateDataFrame(uint8_t kind, const Bytes& body);

// 0x1F0 audio frames: start code, encoding, sample-rate index, 16-bit
// payload length; the 16-byte form adds eight bytes that nothing reads.
Bytes EsAudioFrame(uint8_t encoding, uint8_t rateIndex, const Bytes& payload, bool longHeader = false);
// QRPT video frames: "QRPT", 32-bit payload length, the MPEG-4 picture.
Bytes QrptVideoFrame(const Bytes& picture);

// "QR"-prefixed frames.
struct QrFrame {
    uint8_t kind = 0x20;   // 0x20 video, 0x10 audio
    uint8_t byte3 = 0;
    uint32_t sequence = 0;
    uint32_t time = 0;     // seconds since 1970, UTC
    uint16_t timeStamp = 0;
    Bytes records;
    Bytes payload;
    int64_t lengthField = -1;  // instead of the true length
};
Bytes BuildQrFrame(const QrFrame& frame);
// 0x21: encoding, frame kind (1 intra, 2 predicted, 3 bidirectional), size, rate.
Bytes QrVideoRecord(uint8_t encoding, uint8_t frameKind, uint32_t width, uint32_t height, uint8_t frameRate);
// 0x11: audio encoding index, channels, sample-rate index.
Bytes QrAudioRecord(uint8_t encodingIndex, uint8_t channels, uint8_t rateIndex);
// 0x22, 0x23 or 0x31 with the given 16-bit length field, padded with filler
// bytes to total bytes.
Bytes QrSkipRecord(uint8_t tag, uint16_t lengthField, uint32_t total, uint8_t filler);

// RIFF WAVE: "RIFF", size, "WAVE", then the chunks (odd bodies padded).
struct RiffChunk {
    std::string id;
    Bytes body;
};
Bytes BuildWave(const std::vector<RiffChunk>& chunks);
Bytes WaveFormatBody(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t blockAlign,
                     uint16_t bitsPerSample);

// Feeds the whole input to a probing stream parser; the stream type the probe
// chose (0 for a format without a stream parser), or -1 when not recognised.
int64_t ProbedStreamType(const Bytes& input);

}  // namespace vtest

#endif
