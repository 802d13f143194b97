/*
 * A payload is searched for frame headers, and each whole frame is handed to libavcodec, whose
 * output is appended to the caller's buffer as interleaved little-endian 16-bit samples.
 * CodedAudioOpen fixes the encoding and allocates the packet and the frame, but the codec context
 * is opened only by the first frame found, because the MPEG layer is known from its header alone.
 * The context lives on between decode calls, so one decoder serves one stream in order.
 * CodedAudioClose releases all of it.
 */
#include "writers/coded_audio_decoder.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "writers/av_library.h"

#include "media/audio_header.h"
#include "media/frame_info.h"

struct CodedAudioDecoder {
    uint32_t encoding = 0;
    // MPEG audio: the layer the open decoder is for (each layer has its own).
    uint32_t layer = 0;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // One frame's bytes followed by the zero padding the library reads past
    // the end of its input.
    std::vector<uint8_t> input;
};

namespace {

// Frees the context alone; the packet and frame stay for the next one. avcodec_free_context also
// sets the pointer to null, by which OpenCodec sees that nothing is open.
void CloseCodec(CodedAudioDecoder* decoder)
{
    if (decoder->context)
        Av()->avcodec_free_context(&decoder->context);
    decoder->layer = 0;
}

AVCodecID CodecOf(uint32_t encoding, uint32_t layer)
{
    if (encoding == ENC_AAC)
        return AV_CODEC_ID_AAC;
    if (encoding == ENC_AC3)
        return AV_CODEC_ID_AC3;
    return layer == 1 ? AV_CODEC_ID_MP1 : layer == 2 ? AV_CODEC_ID_MP2 : AV_CODEC_ID_MP3;
}

bool OpenCodec(CodedAudioDecoder* decoder, uint32_t layer)
{
    // AAC and AC-3 pass layer 0 each time and so keep their context. An MPEG stream that goes from
    // layer 2 to layer 3 gets a new one and loses what the old one had buffered.
    if (decoder->context && decoder->layer == layer)
        return true;
    CloseCodec(decoder);
    const AVCodec* codec = Av()->avcodec_find_decoder(CodecOf(decoder->encoding, layer));
    if (!codec)
        return false;
    decoder->context = Av()->avcodec_alloc_context3(codec);
    if (!decoder->context)
        return false;
    // A single thread avoids the output delay that frame threading adds.
    decoder->context->thread_count = 1;
    if (Av()->avcodec_open2(decoder->context, codec, nullptr) < 0) {
        // The context must not stay behind: for AAC and AC-3, whose layer is 0, the check at the
        // top would take it for an open one at the next frame.
        CloseCodec(decoder);
        return false;
    }
    decoder->layer = layer;
    return true;
}

// The length of the frame that starts at data and its MPEG audio layer (0
// for AAC); 0 when no whole frame starts there.
uint32_t FrameAt(uint32_t encoding, const uint8_t* data, uint32_t length, uint32_t* layer)
{
    if (encoding == ENC_AAC) {
        AdtsHeader adts{};
        *layer = 0;
        // A frame cut off by the end of the payload counts as no frame, here and for the other
        // encodings, so the decoder is given whole frames only.
        if (!ReadAdtsHeader(data, length, &adts) || adts.sampleRate == 0 || adts.frameLength > length)
            return 0;
        return adts.frameLength;
    }
    if (encoding == ENC_AC3) {
        Ac3Header ac3{};
        *layer = 0;
        if (!ReadAc3Header(data, length, &ac3) || ac3.frameLength > length)
            return 0;
        return ac3.frameLength;
    }
    MpegAudioHeader mpeg{};
    // An MPEG audio header alone takes four bytes, so a shorter frame length cannot be real.
    if (!ReadMpegAudioHeader(data, length, &mpeg) || mpeg.frameLength < 4 || mpeg.frameLength > length)
        return 0;
    *layer = mpeg.layer;
    return mpeg.frameLength;
}

// Planar formats are mapped to their packed counterparts, so one case serves both. Floating-point
// samples have a full scale of 1.0: 0.5 becomes 16384, while 1.0 would be 32768 and is clamped to
// 32767. A format without a case gives silence.
int16_t ToSample16(const uint8_t* p, AVSampleFormat format)
{
    double value = 0;
    switch (Av()->av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: {
        int16_t s;
        std::memcpy(&s, p, sizeof s);
        return s;
    }
    case AV_SAMPLE_FMT_S32: {
        int32_t s;
        std::memcpy(&s, p, sizeof s);
        // Keeps the upper half: 0x12345678 becomes 0x1234.
        return static_cast<int16_t>(s >> 16);
    }
    case AV_SAMPLE_FMT_FLT: {
        float f;
        std::memcpy(&f, p, sizeof f);
        value = f;
        break;
    }
    case AV_SAMPLE_FMT_DBL:
        std::memcpy(&value, p, sizeof value);
        break;
    default:
        return 0;
    }
    const double scaled = std::lround(value * 32768.0);
    return static_cast<int16_t>(scaled > 32767 ? 32767 : (scaled < -32768 ? -32768 : scaled));
}

// Appends the decoded frame as interleaved 16-bit samples; false when it is
// of another format than the block's or does not fit.
bool AppendFrame(const AVFrame* frame, uint8_t* out, uint32_t capacity, CodedAudioBlock* block, bool* full)
{
    const uint32_t channels = static_cast<uint32_t>(frame->ch_layout.nb_channels);
    const uint32_t rate = static_cast<uint32_t>(frame->sample_rate);
    const auto format = static_cast<AVSampleFormat>(frame->format);
    if (channels == 0 || rate == 0 || frame->nb_samples <= 0)
        return false;
    // A rate of 0 marks a block that has no format yet, as CodedAudioDecode clears it. The format
    // stays set even if this first frame then does not fit, and later frames are measured against
    // it.
    if (block->length == 0 && block->sampleRate == 0) {
        block->sampleRate = rate;
        block->channels = channels;
    } else if (block->sampleRate != rate || block->channels != channels) {
        return false;
    }
    const uint32_t samples = static_cast<uint32_t>(frame->nb_samples);
    const uint64_t bytes = uint64_t{samples} * channels * 2;
    // The length grows only by frames that passed this check, so it never exceeds capacity and the
    // subtraction cannot wrap.
    if (bytes > capacity - block->length) {
        *full = true;
        return false;
    }
    const bool planar = Av()->av_sample_fmt_is_planar(format) != 0;
    const uint32_t size = static_cast<uint32_t>(Av()->av_get_bytes_per_sample(format));
    uint8_t* dst = out + block->length;
    for (uint32_t i = 0; i < samples; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            // Planar frames hold one array per channel, packed ones interleave the channels in the
            // first array. In packed stereo with 4-byte samples, sample 3 of channel 1 lies at (3
            // * 2 + 1) * 4 = 28.
            const uint8_t* src = planar ? frame->extended_data[c] + size_t{i} * size
                                        : frame->extended_data[0] + (size_t{i} * channels + c) * size;
            const uint16_t bits = static_cast<uint16_t>(ToSample16(src, format));
            *dst++ = static_cast<uint8_t>(bits & 0xFFu);
            *dst++ = static_cast<uint8_t>(bits >> 8);
        }
    }
    block->length += static_cast<uint32_t>(bytes);
    return true;
}

// Sends one frame to the decoder and takes what it gives back; false when
// nothing was decoded from it.
bool DecodeFrame(CodedAudioDecoder* decoder, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity,
                 CodedAudioBlock* block, bool* full)
{
    decoder->input.assign(data, data + length);
    decoder->input.resize(size_t{length} + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    decoder->packet->data = decoder->input.data();
    decoder->packet->size = static_cast<int>(length);
    const int sent = Av()->avcodec_send_packet(decoder->context, decoder->packet);
    // The packet only borrows the input vector; clearing the pointer leaves nothing stale when the
    // next frame refills it.
    decoder->packet->data = nullptr;
    decoder->packet->size = 0;
    if (sent < 0)
        return false;
    bool decoded = false;
    // One packet can yield no frame or several. The loop runs until the library has no more to
    // give, so that it accepts the next packet.
    while (Av()->avcodec_receive_frame(decoder->context, decoder->frame) == 0) {
        // AppendFrame stands before the || so that it runs for each frame, even after an earlier
        // one succeeded.
        decoded = AppendFrame(decoder->frame, out, capacity, block, full) || decoded;
        Av()->av_frame_unref(decoder->frame);
    }
    return decoded;
}

}  // namespace

bool CodedAudioDecoderAvailable()
{
    return Av() != nullptr;
}

bool IsCodedAudio(uint32_t encoding)
{
    return encoding == ENC_AAC || encoding == ENC_MPEG_AUDIO || encoding == ENC_AC3;
}

int32_t CodedAudioOpen(uint32_t encoding, CodedAudioDecoder** decoder)
{
    if (!decoder)
        return CODEDAUDIO_NULL_ARGUMENT;
    *decoder = nullptr;
    if (!IsCodedAudio(encoding))
        return CODEDAUDIO_BAD_ENCODING;
    // Without the library no decoder opens, as in a build without one.
    if (!Av())
        return CODEDAUDIO_NO_DECODER;
    // The library reports nothing on its own; a host that chose a log level
    // of its own keeps it.
    if (Av()->av_log_get_level() == AV_LOG_INFO)
        Av()->av_log_set_level(AV_LOG_QUIET);
    auto* made = new (std::nothrow) CodedAudioDecoder;
    if (!made)
        return CODEDAUDIO_NO_DECODER;
    made->encoding = encoding;
    made->packet = Av()->av_packet_alloc();
    made->frame = Av()->av_frame_alloc();
    if (!made->packet || !made->frame) {
        // A half-built decoder can be closed this way, because the library's free functions accept
        // a null packet or frame.
        CodedAudioClose(made);
        return CODEDAUDIO_NO_DECODER;
    }
    *decoder = made;
    return CODEDAUDIO_OK;
}

int32_t CodedAudioDecode(CodedAudioDecoder* decoder, const uint8_t* payload, uint32_t length, uint8_t* out,
                         uint32_t capacity, CodedAudioBlock* block)
{
    if (!decoder || !payload || !out || !block)
        return CODEDAUDIO_NULL_ARGUMENT;
    *block = CodedAudioBlock{};
    bool any = false;
    bool full = false;
    for (uint32_t pos = 0; pos < length;) {
        uint32_t layer = 0;
        const uint32_t frameLength = FrameAt(decoder->encoding, payload + pos, length - pos, &layer);
        if (frameLength == 0) {
            // Without a frame here the search moves on one byte. After a frame it moves by the
            // frame's length, which is not 0 and stays within the payload, so the loop ends.
            ++pos;
            continue;
        }
        if (OpenCodec(decoder, layer))
            any = DecodeFrame(decoder, payload + pos, frameLength, out, capacity, block, &full) || any;
        pos += frameLength;
    }
    // This comes before the other results: the block can still hold the samples of the frames that
    // did fit, and callers should look at its length.
    if (full)
        return CODEDAUDIO_OUTPUT_FULL;
    return any ? CODEDAUDIO_OK : CODEDAUDIO_NO_FRAME;
}

void CodedAudioClose(CodedAudioDecoder* decoder)
{
    if (!decoder)
        return;
    CloseCodec(decoder);
    // A decoder is made only once the library is loaded.
    Av()->av_packet_free(&decoder->packet);
    Av()->av_frame_free(&decoder->frame);
    delete decoder;
}
