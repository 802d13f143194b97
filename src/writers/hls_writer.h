// The writer of VT_CONTAINER_HLS_FILE: the MP4 writer's video and audio, cut
// by the HLS segmenter into files beside the playlist the host named
// (DIR/NAME.m3u8 gives DIR/NAME-init.mp4 and DIR/NAME-00001.m4s, ...). The
// playlist is replaced in one step after every complete segment, so a web
// server can serve the folder while the conversion runs; a segment whose
// write failed is never listed.
#ifndef VINTREL_WRITERS_HLS_WRITER_H
#define VINTREL_WRITERS_HLS_WRITER_H

#include <cstdint>
#include <memory>
#include <string>

#include "mux/mp4/hls_playlist.h"
#include "writers/mp4_writer.h"
#include "writers/output_file.h"

class CHlsWriter : public CMp4Writer {
public:
    CHlsWriter();

    uint32_t GetType() override { return CONTAINER_HLS_FILE; }
    // Non-zero when the playlist could not be created; the files are made
    // with the first bytes, the playlist first.
    int32_t Open(const WriterTarget& target, int32_t flag) override;
    bool OutputCreated() const override { return m_created; }
    // Ends the last segment and writes the finished playlist.
    void Finish() override;
    int OutputError() const override { return m_error; }
    using CWriterBase::InputFrame;
    // The first frame that reaches the container dates the playlist.
    int32_t InputFrame(uint8_t* scratch, uint32_t* scratchLength, const uint8_t* payload, uint32_t payloadLength,
                       const WriterFrameParams* params, const WriterFrameTiming& timing) override;
    // "segment" (seconds) goes to the segmenter; "hls.listSize" (a count,
    // 0 for all) keeps a live window of that many segments.
    bool TakesOption(const char* key) const override;
    WriterOptionResult SetOption(const char* key, const char* value) override;

private:
    void OnPart(const MuxOutput& record) override;
    // Makes the file that record's part goes to the current one.
    bool SwitchFile(const MuxOutput& record);
    bool CloseFile();
    void EndSegment(const MuxOutput& record);
    // Writes the playlist beside and moves it into place; unless required, a
    // refused move is left to the next playlist.
    bool WritePlaylist(bool required);
    void Fail(int error);
    std::string PathOf(const std::string& fileName) const;

    std::string m_playlistPath;
    std::string m_folder;  // with its separator, or empty
    std::string m_name;
    uint64_t m_segmentUs;
    uint32_t m_listSize = 0;
    std::unique_ptr<CHlsPlaylist> m_playlist;
    COutputFile m_file;
    uint32_t m_filePart = 0;
    uint32_t m_fileNumber = 0;
    uint64_t m_fileBytes = 0;
    int m_error = 0;
    bool m_created = false;
    bool m_dated = false;
    // The recorder's dates of the frame being written and of the open
    // segment's first frame (0: unknown).
    int64_t m_frameUtcMs = 0;
    int64_t m_openUtcMs = 0;
};

#endif
