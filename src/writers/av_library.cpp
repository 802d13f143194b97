/*
 * Loads libavcodec and libavutil at run time and collects their functions in a table, so that the
 * program also runs where they are not installed. The file names carry the major versions of the
 * headers compiled against, because callers read and write the libraries' structures directly and
 * the layouts must match. Av makes the attempt on its first call and gives the same answer from
 * then on.
 */
#include "writers/av_library.h"

#include <dlfcn.h>

#include <mutex>

#include "media/diagnostics.h"

#define VT_AV_TEXT(x) #x
// The second macro is needed so that the version macro is expanded before it is turned into text;
// a major of 7 would give libavcodec.so.7 rather than the macro's name.
#define VT_AV_FILE(name, major) "lib" name ".so." VT_AV_TEXT(major)

namespace {

// The function type is deduced from the table field, so the untyped address is cast to just what
// that field declares.
template <typename Function>
bool Find(void* library, const char* name, Function* function, std::string* why)
{
    void* found = dlsym(library, name);
    if (!found) {
        *why = std::string("no ") + name + " in it";
        return false;
    }
    *function = reinterpret_cast<Function>(found);
    return true;
}

}  // namespace

const char* AvCodecFileName()
{
    return VT_AV_FILE("avcodec", LIBAVCODEC_VERSION_MAJOR);
}

const char* AvUtilFileName()
{
    return VT_AV_FILE("avutil", LIBAVUTIL_VERSION_MAJOR);
}

bool LoadAvLibrary(const char* codecFile, const char* utilFile, AvLibrary* lib, std::string* why)
{
    // RTLD_NOW makes unresolved symbols fail here instead of in a later call, and RTLD_LOCAL keeps
    // the library's names from serving other modules. After success the libraries stay open, as
    // the table points into them.
    void* util = dlopen(utilFile, RTLD_NOW | RTLD_LOCAL);
    void* codec = util ? dlopen(codecFile, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!codec) {
        // Reading the error also clears it, so it is fetched once and kept.
        const char* error = dlerror();
        *why = error ? error : "cannot be opened";
        return false;
    }
    AvLibrary found{};
    // The chain stops at the first missing name, which is the one why reports. The results go into
    // a local table, so lib is written only when every function was found.
    const bool complete =
        Find(codec, "avcodec_find_encoder", &found.avcodec_find_encoder, why) &&
        Find(codec, "avcodec_find_decoder", &found.avcodec_find_decoder, why) &&
        Find(codec, "avcodec_alloc_context3", &found.avcodec_alloc_context3, why) &&
        Find(codec, "avcodec_free_context", &found.avcodec_free_context, why) &&
        Find(codec, "avcodec_open2", &found.avcodec_open2, why) &&
        Find(codec, "avcodec_send_frame", &found.avcodec_send_frame, why) &&
        Find(codec, "avcodec_receive_packet", &found.avcodec_receive_packet, why) &&
        Find(codec, "avcodec_send_packet", &found.avcodec_send_packet, why) &&
        Find(codec, "avcodec_receive_frame", &found.avcodec_receive_frame, why) &&
        Find(codec, "av_packet_alloc", &found.av_packet_alloc, why) &&
        Find(codec, "av_packet_free", &found.av_packet_free, why) &&
        Find(codec, "av_packet_unref", &found.av_packet_unref, why) &&
        Find(util, "av_frame_alloc", &found.av_frame_alloc, why) &&
        Find(util, "av_frame_free", &found.av_frame_free, why) &&
        Find(util, "av_frame_unref", &found.av_frame_unref, why) &&
        Find(util, "av_frame_get_buffer", &found.av_frame_get_buffer, why) &&
        Find(util, "av_frame_make_writable", &found.av_frame_make_writable, why) &&
        Find(util, "av_channel_layout_default", &found.av_channel_layout_default, why) &&
        Find(util, "av_channel_layout_copy", &found.av_channel_layout_copy, why) &&
        Find(util, "av_dict_set", &found.av_dict_set, why) &&
        Find(util, "av_dict_free", &found.av_dict_free, why) &&
        Find(util, "av_log_get_level", &found.av_log_get_level, why) &&
        Find(util, "av_log_set_level", &found.av_log_set_level, why) &&
        Find(util, "av_get_packed_sample_fmt", &found.av_get_packed_sample_fmt, why) &&
        Find(util, "av_sample_fmt_is_planar", &found.av_sample_fmt_is_planar, why) &&
        Find(util, "av_get_bytes_per_sample", &found.av_get_bytes_per_sample, why);
    if (!complete)
        return false;
    *lib = found;
    return true;
}

const AvLibrary* Av()
{
    static AvLibrary lib{};
    static const AvLibrary* loaded = nullptr;
    static std::once_flag once;
    // Threads that arrive during the first attempt wait for it to end. A failure is not tried
    // again, so the warning appears once and later calls return null.
    std::call_once(once, [] {
        std::string why;
        if (LoadAvLibrary(AvCodecFileName(), AvUtilFileName(), &lib, &why))
            loaded = &lib;
        else
            Diagnose(DIAGNOSTIC_WARNING, "audio that needs encoding or decoding is left out: %s", why.c_str());
    });
    return loaded;
}
