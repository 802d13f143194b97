// libavcodec and libavutil, opened the first time a conversion encodes or
// decodes audio rather than when the program starts: linked in, they and the
// ninety-odd libraries they bring took longer to load than a short
// conversion without audio work takes to run.
#ifndef VINTREL_WRITERS_AV_LIBRARY_H
#define VINTREL_WRITERS_AV_LIBRARY_H

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

// The functions the audio adapters call, by the names they have in the libraries.
struct AvLibrary {
    decltype(&::avcodec_find_encoder) avcodec_find_encoder;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
    decltype(&::avcodec_free_context) avcodec_free_context;
    decltype(&::avcodec_open2) avcodec_open2;
    decltype(&::avcodec_send_frame) avcodec_send_frame;
    decltype(&::avcodec_receive_packet) avcodec_receive_packet;
    decltype(&::avcodec_send_packet) avcodec_send_packet;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame;
    decltype(&::av_packet_alloc) av_packet_alloc;
    decltype(&::av_packet_free) av_packet_free;
    decltype(&::av_packet_unref) av_packet_unref;
    decltype(&::av_frame_alloc) av_frame_alloc;
    decltype(&::av_frame_free) av_frame_free;
    decltype(&::av_frame_unref) av_frame_unref;
    decltype(&::av_frame_get_buffer) av_frame_get_buffer;
    decltype(&::av_frame_make_writable) av_frame_make_writable;
    decltype(&::av_channel_layout_default) av_channel_layout_default;
    decltype(&::av_channel_layout_copy) av_channel_layout_copy;
    decltype(&::av_dict_set) av_dict_set;
    decltype(&::av_dict_free) av_dict_free;
    decltype(&::av_log_get_level) av_log_get_level;
    decltype(&::av_log_set_level) av_log_set_level;
    decltype(&::av_get_packed_sample_fmt) av_get_packed_sample_fmt;
    decltype(&::av_sample_fmt_is_planar) av_sample_fmt_is_planar;
    decltype(&::av_get_bytes_per_sample) av_get_bytes_per_sample;
};

// The file names of the libraries whose interface the build was compiled
// against (libavcodec.so.N and libavutil.so.M for the headers' major versions).
const char* AvCodecFileName();
const char* AvUtilFileName();

// Opens the two libraries and finds every function; false, with the reason
// in *why and lib unchanged, when a library or a function is missing. What
// was opened stays open: the functions are used until the process ends.
bool LoadAvLibrary(const char* codecFile, const char* utilFile, AvLibrary* lib, std::string* why);

// The functions, loaded on the first call (from any thread); null when the
// libraries cannot be loaded, which is told once as a warning with the
// reason: the audio that needs them is then left out and counted.
const AvLibrary* Av();

#endif
