/*
 * Feeds interleaved 16-bit samples to libavcodec's AAC encoder and writes the packets it gives
 * back as ADTS frames. A context is created, opened, given blocks, flushed and closed; the
 * accepting flag is set at the end of a successful open and cleared by flush and release, and
 * encoding and flushing are refused without it. Samples gather in the context's buffer until one
 * encoder frame is full, then they are converted to planar floats and sent, and the packets that
 * are ready are drained into the caller's output. The encoder holds samples back, so a call may
 * return no bytes, or bytes that belong to earlier input.
 */
#include "writers/aac_encoder.h"

#include <cstring>
#include <new>
#include <vector>

#include "writers/av_library.h"

#include "media/audio_header.h"
#include "writers/aac_encoder_checks.h"

namespace {

constexpr uint32_t kFrameSamples = 1024;
// Up to 6 the ADTS channel configuration equals the channel count, so PutAdtsHeader can write the
// count as it is.
constexpr uint32_t kMaxChannels = 6;
constexpr uint32_t kAdtsHeaderLength = 7;
// The largest value the header's 13-bit frame length field can hold, 8191 bytes with the header
// counted.
constexpr uint32_t kMaxAdtsFrameLength = 0x1FFF;

}  // namespace

// buffer, capacity, frameSamples and fill count single 16-bit values over all channels, while pts
// and taken count samples per channel. A full stereo frame is thus a fill of 2048 but moves pts by
// 1024.
struct AacEncoderContext {
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<int16_t> buffer;
    uint32_t capacity = 0;
    uint32_t frameSamples = 0;
    uint32_t maxOutputBytes = 0;
    uint32_t channels = 0;
    uint32_t fill = 0;
    int32_t frequencyIndex = 0;
    int64_t pts = 0;
    uint64_t taken = 0;
    bool accepting = false;
};

namespace {

// The library's free functions set the pointers to null, so a context released after a failed open
// can be released again by AacEncClose.
void ReleaseEncoder(AacEncoderContext* context)
{
    // Only what was made is freed: the library is loaded then, and a context
    // never opened does not load it.
    if (context->encoder || context->frame || context->packet) {
        Av()->avcodec_free_context(&context->encoder);
        Av()->av_frame_free(&context->frame);
        Av()->av_packet_free(&context->packet);
    }
    context->accepting = false;
}

// The frame length includes these 7 bytes and is spread over three of them. A length of 300 puts 0
// in the low bits of out[3], 37 in out[4] and the remaining 4 in the top bits of out[5], which
// becomes 0x9F.
void PutAdtsHeader(uint8_t* out, int32_t frequencyIndex, uint32_t channels, uint32_t frameLength)
{
    uint32_t channelConfig = channels & 7;
    out[0] = 0xFF;
    out[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    // The 1 is the object type less one, Low Complexity being type 2. Frequency index 4 with two
    // channels gives 0x50 here and 0x80 in the top bits of the next byte.
    out[2] = static_cast<uint8_t>((1u << 6) | (static_cast<uint32_t>(frequencyIndex) << 2) | (channelConfig >> 2));
    out[3] = static_cast<uint8_t>(((channelConfig & 3) << 6) | (frameLength >> 11));
    out[4] = static_cast<uint8_t>(frameLength >> 3);
    out[5] = static_cast<uint8_t>(((frameLength & 7) << 5) | 0x1F);
    out[6] = 0xFC;  // buffer fullness "variable", one raw data block
}

// Moves every packet the encoder has ready into out as ADTS frames.
bool ReceivePackets(AacEncoderContext* context, uint8_t* out, uint32_t outCapacity, uint32_t* produced)
{
    bool complete = true;
    while (Av()->avcodec_receive_packet(context->encoder, context->packet) == 0) {
        uint32_t frameLength = kAdtsHeaderLength + static_cast<uint32_t>(context->packet->size);
        // The subtraction cannot wrap, because produced grows only by lengths that passed this
        // test.
        if (frameLength <= kMaxAdtsFrameLength && frameLength <= outCapacity - *produced) {
            PutAdtsHeader(out + *produced, context->frequencyIndex, context->channels, frameLength);
            std::memcpy(out + *produced + kAdtsHeaderLength, context->packet->data, context->packet->size);
            *produced += frameLength;
        } else {
            // The loop goes on after a dropped frame: the encoder has to be emptied before it
            // takes more input, and a smaller packet may still fit.
            complete = false;
        }
        Av()->av_packet_unref(context->packet);
    }
    return complete;
}

// Encodes the first frames sample frames of the buffer.
bool EncodeBuffered(AacEncoderContext* context, uint32_t frames, uint8_t* out, uint32_t outCapacity,
                    uint32_t* produced)
{
    AVFrame* frame = context->frame;
    // The encoder may still hold a reference to the samples sent last time; the frame then gets a
    // buffer of its own before it is overwritten.
    if (Av()->av_frame_make_writable(frame) < 0)
        return false;
    // Less than 1024 only in the flush, as the encoder accepts a short frame only as its last.
    frame->nb_samples = static_cast<int>(frames);
    for (uint32_t c = 0; c < context->channels; ++c) {
        float* plane = reinterpret_cast<float*>(frame->extended_data[c]);
        // Each channel starts at its own offset and steps by the channel count, so the left plane
        // of stereo takes values 0, 2, 4. The scale maps -32768 to -1.0 and 16384 to 0.5.
        const int16_t* source = context->buffer.data() + c;
        for (uint32_t i = 0; i < frames; ++i)
            plane[i] = static_cast<float>(source[i * context->channels]) * (1.0f / 32768.0f);
    }
    frame->pts = context->pts;
    context->pts += frames;
    if (Av()->avcodec_send_frame(context->encoder, frame) < 0)
        return false;
    return ReceivePackets(context, out, outCapacity, produced);
}

}  // namespace

bool AacEncoderAvailable()
{
    return Av() != nullptr;
}

int32_t AacEncCreate(AacEncoderContext** context)
{
    if (!context)
        return AACENC_NULL_ARGUMENT;
    *context = new (std::nothrow) AacEncoderContext;
    return *context ? AACENC_OK : AACENC_NO_MEMORY;
}

int32_t AacEncOpen(const AacEncoderConfig* config, AacEncoderContext* context)
{
    if (int32_t rc = AacCheckOpenArguments(config, context))
        return rc;
    // The encoder stays allocated after a flush, so a flushed context cannot be opened again; each
    // recording needs a new one.
    if (context->encoder || context->channels)
        return AACENC_NO_MEMORY;
    int32_t frequencyIndex = AacFrequencyIndex(config->sampleRate);
    // ADTS can describe neither other rates nor more channels.
    if (frequencyIndex < 0 || config->channels > kMaxChannels)
        return AACENC_BAD_CONFIG;
    // Without the library no encoder opens, as in a build without one.
    if (!Av())
        return AACENC_NO_MEMORY;
    // The library reports nothing on its own; a host that chose a log level
    // of its own keeps it.
    if (Av()->av_log_get_level() == AV_LOG_INFO)
        Av()->av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = Av()->avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return AACENC_NO_MEMORY;
    context->buffer.assign(kFrameSamples * config->channels, 0);
    context->encoder = Av()->avcodec_alloc_context3(codec);
    context->frame = Av()->av_frame_alloc();
    context->packet = Av()->av_packet_alloc();
    // The three allocations are tested together, since the release copes with those that are
    // missing.
    if (!context->encoder || !context->frame || !context->packet) {
        ReleaseEncoder(context);
        return AACENC_NO_MEMORY;
    }
    AVCodecContext* encoder = context->encoder;
    // EncodeBuffered writes one float plane per channel, so this format and the frame's must stay
    // planar float.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = static_cast<int>(config->sampleRate);
    Av()->av_channel_layout_default(&encoder->ch_layout, static_cast<int>(config->channels));
    encoder->bit_rate = config->bitRate;
    encoder->profile = FF_PROFILE_AAC_LOW;
    // One tick is one sample per channel, the unit in which pts advances.
    encoder->time_base = AVRational{1, static_cast<int>(config->sampleRate)};
    // Measured on recorder audio and speech at 8000 Hz, 2 bits a sample: the
    // fast coder over the whole band encodes several times faster than the
    // default two-loop search at 3200 Hz and its decoded audio is closer to
    // the source. The conversion stays on the host's thread.
    encoder->cutoff = static_cast<int>(config->sampleRate / 2);
    encoder->thread_count = 1;
    AVDictionary* options = nullptr;
    Av()->av_dict_set(&options, "aac_coder", "fast", 0);
    const int opened = Av()->avcodec_open2(encoder, codec, &options);
    // Opening leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open succeeded.
    Av()->av_dict_free(&options);
    // The buffer and the frame are laid out for 1024 samples, so an encoder with another frame
    // size cannot be used.
    if (opened < 0 || encoder->frame_size != static_cast<int>(kFrameSamples)) {
        ReleaseEncoder(context);
        return AACENC_BAD_CONFIG;
    }
    context->frame->format = AV_SAMPLE_FMT_FLTP;
    context->frame->nb_samples = static_cast<int>(kFrameSamples);
    context->frame->sample_rate = encoder->sample_rate;
    // The buffer's size follows from the format, sample count and channel layout, which therefore
    // have to be set first.
    if (Av()->av_channel_layout_copy(&context->frame->ch_layout, &encoder->ch_layout) < 0 ||
        Av()->av_frame_get_buffer(context->frame, 0) < 0) {
        ReleaseEncoder(context);
        return AACENC_NO_MEMORY;
    }
    // Set only once nothing can fail any more: a failed open leaves channels at 0 and the context
    // may be opened again.
    context->capacity = kFrameSamples * config->channels;
    context->frameSamples = context->capacity;
    context->maxOutputBytes = AacMaxFrameBytes(config->channels);
    context->channels = config->channels;
    context->frequencyIndex = frequencyIndex;
    context->fill = 0;
    context->accepting = true;
    return AACENC_OK;
}

int32_t AacEncEncode(AacEncoderContext* context, const PcmBlock* block, uint8_t* out, uint32_t outCapacity,
                     uint32_t* outLength)
{
    if (int32_t rc = AacCheckEncodeArguments(context, block, out, outLength))
        return rc;
    if (!context->accepting || block->channels < 1 || static_cast<uint32_t>(block->channels) != context->channels ||
        block->channels > static_cast<int32_t>(kMaxChannels))
        return AACENC_BAD_CHANNELS;
    // A larger alignment is allowed; the bytes after the channels' samples are then skipped in
    // each sample frame.
    if (block->blockAlign < 1 || block->blockAlign < 2 * block->channels)
        return AACENC_BAD_BLOCK_ALIGN;
    *outLength = 0;
    uint32_t produced = 0;
    bool complete = true;
    uint32_t blockAlign = static_cast<uint32_t>(block->blockAlign);
    uint32_t frames = block->length / blockAlign;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint8_t* source = block->data + static_cast<size_t>(i) * blockAlign;
        // Copied as bytes because the block's data need not be aligned for 16-bit access.
        std::memcpy(context->buffer.data() + context->fill, source, 2 * context->channels);
        context->fill += context->channels;
        ++context->taken;
        // fill grows by the channel count and the limit is a multiple of it, so the two meet
        // exactly.
        if (context->fill == context->frameSamples) {
            // The call stands before the && so that later frames are still encoded after one that
            // did not fit.
            complete = EncodeBuffered(context, kFrameSamples, out, outCapacity, &produced) && complete;
            context->fill = 0;
        }
    }
    *outLength = produced;
    return complete ? AACENC_OK : AACENC_OUTPUT_FULL;
}

int32_t AacEncFlush(AacEncoderContext* context, uint8_t* out, uint32_t outCapacity, uint32_t* outLength)
{
    if (!context || !out || !outLength)
        return AACENC_NULL_ARGUMENT;
    *outLength = 0;
    if (!context->accepting)
        return AACENC_BAD_CHANNELS;
    uint32_t produced = 0;
    bool complete = true;
    // A partly filled frame is sent at its true length: a stereo fill of 600 is 300 samples per
    // channel.
    if (context->fill > 0)
        complete = EncodeBuffered(context, context->fill / context->channels, out, outCapacity, &produced);
    context->fill = 0;
    context->accepting = false;
    // A null frame tells the encoder that the input has ended, after which it hands out all the
    // packets it was holding back.
    if (Av()->avcodec_send_frame(context->encoder, nullptr) == 0)
        complete = ReceivePackets(context, out, outCapacity, &produced) && complete;
    *outLength = produced;
    return complete ? AACENC_OK : AACENC_OUTPUT_FULL;
}

// The encoder sets its padding while opening and is kept until the close, so the delay can still
// be asked for after a flush.
uint32_t AacEncDelay(const AacEncoderContext* context)
{
    if (!context || !context->encoder || context->encoder->initial_padding < 0)
        return 0;
    return static_cast<uint32_t>(context->encoder->initial_padding);
}

uint64_t AacEncSamplesTaken(const AacEncoderContext* context)
{
    return context ? context->taken : 0;
}

// Samples not flushed before are lost, and the pointer must not be used afterwards.
int32_t AacEncClose(AacEncoderContext* context)
{
    if (!context)
        return AACENC_NULL_ARGUMENT;
    ReleaseEncoder(context);
    delete context;
    return AACENC_OK;
}
