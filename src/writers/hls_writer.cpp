/*
 * The muxer's parts arrive in OnPart and go into an initialisation file and numbered segment
 * files, next to a playlist that is rewritten as segments are completed. Open derives the folder
 * and the base name of these files from the playlist's path and must come before the first part.
 * EndSegment closes a segment, lists it and deletes the expired ones; Finish closes the last file
 * and writes the ended playlist. The first error is kept in m_error and stops the writing of
 * further parts.
 */
#include "writers/hls_writer.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "mux/mp4/hls_muxer.h"
#include "platform/platform.h"
#include "writers/writer_factory.h"

namespace {

constexpr char kPlaylistExtension[] = ".m3u8";
constexpr uint32_t kLongestList = 100000;

// Ignores case, so LIVE.M3U8 matches too. The cast is needed because tolower is undefined for
// negative char values.
bool EndsWithPlaylistExtension(const std::string& path)
{
    const size_t n = sizeof kPlaylistExtension - 1;
    if (path.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != kPlaylistExtension[i])
            return false;
    }
    return true;
}

// Takes digits alone: empty text, a sign or trailing characters fail and leave *count untouched.
// Checking the limit after each digit also prevents wrapping: with a limit of 100000 the value
// never gets beyond 1000009.
bool ParseCount(const char* text, uint32_t limit, uint32_t* count)
{
    uint32_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
        if (value > limit)
            return false;
    }
    if (p == text || *p != '\0')
        return false;
    *count = value;
    return true;
}

}  // namespace

CWriterBase* CreateHlsWriter()
{
    return new (std::nothrow) CHlsWriter;
}

// The stream form without a destination of its own: the parts come through OnPart.
CHlsWriter::CHlsWriter() : CMp4Writer(MUX_TYPE_HLS, true), m_segmentUs(CHlsMuxer::kDefaultSegmentUs) {}

std::string CHlsWriter::PathOf(const std::string& fileName) const
{
    return vt::NativePath(m_folder + fileName);
}

int32_t CHlsWriter::Open(const WriterTarget& target, int32_t flag)
{
    if (!target.path)
        return -1;
    m_playlistPath = target.path;
    std::string base = m_playlistPath;
    if (EndsWithPlaylistExtension(base))
        base.resize(base.size() - (sizeof kPlaylistExtension - 1));
    // Splits after the last separator: out/live.m3u8 gives the folder "out/" and the name "live".
    // Without a separator the folder is empty.
    size_t cut = base.size();
    while (cut > 0 && !vt::IsPathSeparator(base[cut - 1]))
        --cut;
    m_folder = base.substr(0, cut);
    m_name = base.substr(cut);
    m_playlist.reset(new CHlsPlaylist(m_name, m_segmentUs, m_listSize));
    // Cleared so that a value left by an earlier call is not taken for the reason of a failure
    // here.
    errno = 0;
    if (!vt::CanWriteFile(vt::NativePath(m_playlistPath)))
        return -1;
    return CMuxingWriter::Open(WriterTarget{nullptr, nullptr, nullptr}, flag);
}

bool CHlsWriter::TakesOption(const char* key) const
{
    return key && (std::strcmp(key, "segment") == 0 || std::strcmp(key, "hls.listSize") == 0);
}

WriterOptionResult CHlsWriter::SetOption(const char* key, const char* value)
{
    if (!key || !value)
        return WRITER_OPTION_BAD_VALUE;
    if (std::strcmp(key, "hls.listSize") == 0) {
        if (!ParseCount(value, kLongestList, &m_listSize))
            return WRITER_OPTION_BAD_VALUE;
    } else if (std::strcmp(key, "segment") == 0) {
        // The muxer judges the value first, so a refused one leaves m_segmentUs unchanged and the
        // playlist keeps the same segment length as the muxer.
        if (Mux_SetOption(Muxer(), key, value) != MUX_OK)
            return WRITER_OPTION_BAD_VALUE;
        ParseSeconds(value, UINT64_MAX, &m_segmentUs);
    } else {
        return WRITER_OPTION_UNKNOWN;
    }
    // Before the first frame the playlist holds nothing to keep.
    if (m_playlist)
        m_playlist.reset(new CHlsPlaylist(m_name, m_segmentUs, m_listSize));
    return WRITER_OPTION_TAKEN;
}

int32_t CHlsWriter::InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload,
                               uint32_t payloadLength, const WriterFrameParams* params,
                               const WriterFrameTiming& timing)
{
    // Must be set before the base class runs, since a segment can end during that call and
    // EndSegment then reads this time.
    m_frameUtcMs = timing.recordedUtcMs;
    const int32_t rc = CMp4Writer::InputFrame(scratch, scratchLength, payload, payloadLength, params, timing);
    // Happens once, after the first call that leaves a frame written; frames before it that were
    // not written do not date the playlist.
    if (!m_dated && FramesWritten() > 0) {
        m_dated = true;
        m_openUtcMs = timing.recordedUtcMs;
        if (timing.recordedUtcMs > 0 && m_playlist)
            m_playlist->SetProgramDateTime(timing.recordedUtcMs);
    }
    return rc;
}

// Keeps the first error only. An error of 0 is stored as EIO, because 0 in m_error means that
// nothing has failed.
void CHlsWriter::Fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

// The result covers the whole run, not just this close: after an earlier error it is false even
// with no file open.
bool CHlsWriter::CloseFile()
{
    if (!m_file.IsOpen())
        return m_error == 0;
    if (!m_file.Close())
        Fail(m_file.Error());
    return m_error == 0;
}

bool CHlsWriter::SwitchFile(const MuxOutput& record)
{
    // Parts of the same kind and number continue the open file; a change of either closes it and
    // creates the next.
    if (m_file.IsOpen() && m_filePart == record.part && m_fileNumber == record.number)
        return true;
    if (!CloseFile())
        return false;
    const std::string name = record.part == MUX_PART_INIT ? CHlsPlaylist::InitName(m_name)
                                                          : CHlsPlaylist::SegmentName(m_name, record.number);
    errno = 0;
    if (!m_file.Create(PathOf(name))) {
        Fail(errno);
        return false;
    }
    // Noted only once the file exists, because EndSegment compares these to decide whether the
    // segment may be listed.
    m_filePart = record.part;
    m_fileNumber = record.number;
    m_fileBytes = 0;
    return true;
}

void CHlsWriter::OnPart(const MuxOutput& record)
{
    // After a failure nothing more is written, and no later playlist lists anything new.
    if (m_error != 0)
        return;
    if (record.part == MUX_PART_SEGMENT_END) {
        EndSegment(record);
        return;
    }
    if (record.length == 0)
        return;
    // A player that comes early finds a playlist that is still growing.
    if (!m_created) {
        // Set before the attempt, so the first playlist is tried once; Finish also reads it to
        // know whether output was begun.
        m_created = true;
        if (!WritePlaylist(true))
            return;
    }
    if (!SwitchFile(record))
        return;
    if (!m_file.WriteAt(m_fileBytes, SEEK_SET, record.data, record.length)) {
        Fail(m_file.Error());
        return;
    }
    // This is the position of the next write as well as the file's size, so it moves on only after
    // a successful write.
    m_fileBytes += record.length;
    m_outputBytes += record.length;
}

void CHlsWriter::EndSegment(const MuxOutput& record)
{
    // The frame being written begins the next segment only where the muxer says so.
    const int64_t startUtcMs = m_openUtcMs;
    // Updated before the checks below, so that the next segment gets its own start time even when
    // this one is not listed.
    m_openUtcMs = record.flags & MUX_NEXT_SEGMENT_STARTS_NOW ? m_frameUtcMs : 0;
    // Only a segment whose every byte reached the disk is listed.
    if (m_filePart != MUX_PART_SEGMENT || m_fileNumber != record.number || !CloseFile())
        return;
    // The file name is rebuilt from the number, so it has to come from the same function that
    // SwitchFile uses.
    for (uint32_t expired : m_playlist->Add(record.number, record.durationUs, startUtcMs))
        vt::RemoveFile(PathOf(CHlsPlaylist::SegmentName(m_name, expired)));
    WritePlaylist(false);
}

// Writes a temporary file and moves it over the playlist, so that a reader does not meet a
// half-written one. With required false a failed move is forgiven, but a failed write or close is
// not.
bool CHlsWriter::WritePlaylist(bool required)
{
    const std::string text = m_playlist->Text();
    const std::string target = vt::NativePath(m_playlistPath);
    const std::string beside = target + ".tmp";
    errno = 0;
    std::FILE* file = vt::OpenSharedFile(beside, "wb");
    if (!file) {
        Fail(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closed even after a short write; buffered text may fail to reach the disk only at this
    // point.
    const bool closed = std::fclose(file) == 0;
    if (written && closed && vt::MoveReplacing(beside, target))
        return true;
    // Saved first, since removing the temporary file can change errno.
    const int error = errno;
    vt::RemoveFile(beside);
    // A web server reading the playlist can keep Windows from replacing it
    // for a moment; the next segment's playlist lists this one too, so only
    // the first and the last playlist must get through.
    if (written && closed && !required)
        return true;
    Fail(error);
    return false;
}

void CHlsWriter::Finish()
{
    // The base class finishes first, so that parts it still delivers come before the last file is
    // closed and the playlist is ended.
    CMp4Writer::Finish();
    CloseFile();
    // Without a frame nothing was made, and nothing is made now.
    if (m_error != 0 || !m_playlist || !m_created)
        return;
    m_playlist->End();
    WritePlaylist(true);
}
