/*
 * Owns the life of a stream record and the storage inside it: two parameter set tables that are
 * zeroed slot by slot, a work buffer and two parameter set copies. A table slot means something
 * only once its touched bit is set, so the read accessors answer with an empty record until a
 * write accessor has zeroed the slot and set the bit. Opening allocates both copy buffers, and
 * resetting carries all buffers and the format switch across a rebuild of the object in place.
 */
#include "h264/h264_stream.h"

#include <cstring>
#include <new>

namespace {

const SeqParamSet kEmptySps{};
const PicParamSet kEmptyPps{};

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void h264_diagnose_null_pointer(const char* file, int line)
{
    Diagnose(DIAGNOSTIC_ERROR, "%s:%d: Error: NULL Pointer\n", BaseName(file), line);
}

void h264_diagnose_realloc_fail(const char* file, int line)
{
    Diagnose(DIAGNOSTIC_ERROR, "%s:%d: realloc fail\n", BaseName(file), line);
}

const SeqParamSet* h264_sps_record(const H264Stream* stream, uint32_t id)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    if (id >= kH264SpsCount || !(stream->spsTouched & (1u << id)))
        return &kEmptySps;
    return &stream->spsTable[id];
}

const PicParamSet* h264_pps_record(const H264Stream* stream, uint32_t id)
{
    // The 256 touched bits lie in four 64-bit words: id 70 is bit 6 of word 1.
    if (id >= kH264PpsCount || !(stream->ppsTouched[id >> 6] & (uint64_t{1} << (id & 63))))
        return &kEmptyPps;
    return &stream->ppsTable[id];
}

SeqParamSet* h264_sps_record_for_write(H264Stream* stream, uint32_t id)
{
    // The id is not checked here, so callers must have it below kH264SpsCount.
    if (!(stream->spsTouched & (1u << id))) {
        stream->spsTable[id] = SeqParamSet{};
        stream->spsTouched |= 1u << id;
    }
    return &stream->spsTable[id];
}

PicParamSet* h264_pps_record_for_write(H264Stream* stream, uint32_t id)
{
    uint64_t bit = uint64_t{1} << (id & 63);
    if (!(stream->ppsTouched[id >> 6] & bit)) {
        stream->ppsTable[id] = PicParamSet{};
        stream->ppsTouched[id >> 6] |= bit;
    }
    return &stream->ppsTable[id];
}

bool h264_reserve(H264ByteBuffer* buffer, uint32_t size)
{
    // Growing replaces the storage without copying old bytes, and length is left as it was. If the
    // allocation fails, the old buffer stays in place.
    if (buffer->data && buffer->capacity >= size)
        return true;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!grown)
        return false;
    buffer->data = std::move(grown);
    buffer->capacity = size;
    return true;
}

H264Stream* H264_Stream_Open()
{
    // Written without parentheses on purpose of cost: H264Stream() would zero the whole object,
    // both tables included, before construction.
    std::unique_ptr<H264Stream> stream(new (std::nothrow) H264Stream);
    if (!stream || !h264_reserve(&stream->psCopy[0], kH264PsCopySize) ||
        !h264_reserve(&stream->psCopy[1], kH264PsCopySize)) {
        Diagnose(DIAGNOSTIC_ERROR, "H264_Stream_Open: malloc fail\n");
        return nullptr;
    }
    return stream.release();
}

void H264_Stream_Close(H264Stream* stream)
{
    if (!stream) {
        h264_diagnose_null_pointer(__FILE__, __LINE__);
        return;
    }
    delete stream;
}

void H264_Stream_AcceptAllFormats(H264Stream* stream)
{
    if (!stream) {
        h264_diagnose_null_pointer(__FILE__, __LINE__);
        return;
    }
    stream->anyFormat = true;
}

int32_t H264_Stream_Reset(H264Stream* stream)
{
    if (!stream) {
        h264_diagnose_null_pointer(__FILE__, __LINE__);
        return -1;
    }
    const bool anyFormat = stream->anyFormat;
    H264ByteBuffer work = std::move(stream->work);
    // The buffers are moved out first, since the destructor below would free them.
    H264ByteBuffer copies[2] = {std::move(stream->psCopy[0]), std::move(stream->psCopy[1])};
    // Rebuilding the object in place restores every field a fresh stream
    // starts with; the tables stay untouched, since they are zeroed on first
    // use.
    stream->~H264Stream();
    new (stream) H264Stream;
    stream->work = std::move(work);
    stream->anyFormat = anyFormat;
    for (int i = 0; i < 2; ++i) {
        stream->psCopy[i] = std::move(copies[i]);
        stream->psCopy[i].length = 0;
        // Does nothing for a buffer that survived, and replaces one that a failed
        // store_parameter_set gave up.
        if (!h264_reserve(&stream->psCopy[i], kH264PsCopySize))
            return -1;
    }
    return 0;
}

int32_t store_parameter_set(H264Stream* stream, const uint8_t* bytes, uint32_t length, int32_t index)
{
    if (index != 0 && index != 1)
        return -1;
    H264ByteBuffer& copy = stream->psCopy[index];
    // Emptied first, so that each failing path below leaves a copy of length 0 rather than stale
    // bytes.
    copy.length = 0;
    if (!copy.data)
        return 0;
    // Longer sets get a buffer of exactly their size: 1500 bytes give capacity 1500. Shorter ones
    // fit as they are, because capacity starts at 1024 and is replaced only by larger values.
    if (length > kH264PsCopySize) {
        Diagnose(DIAGNOSTIC_WARNING, "WARNING: ps(%d) length is greater than %d bytes", index,
                 static_cast<int>(kH264PsCopySize));
        std::unique_ptr<uint8_t[]> resized(new (std::nothrow) uint8_t[length]);
        if (!resized) {
            Diagnose(DIAGNOSTIC_ERROR, "ERROR: get ps(%d) fail", index);
            copy.data.reset();
            copy.capacity = 0;
            return -1;
        }
        copy.data = std::move(resized);
        copy.capacity = length;
    }
    if (length > copy.capacity)
        return -1;
    // memcpy must not be given a null pointer even for zero bytes, so an empty set skips it.
    if (length)
        std::memcpy(copy.data.get(), bytes, length);
    copy.length = length;
    return 0;
}
