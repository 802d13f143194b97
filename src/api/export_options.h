// The options that shape what part of a recording a conversion writes and
// into how many files: "start", "end", "duration" and "segment" (for the
// file containers; HLS takes "segment" as its own segment length). Once the
// input starts, they put a cut and a splitter in front of the writer.
#ifndef VINTREL_API_EXPORT_OPTIONS_H
#define VINTREL_API_EXPORT_OPTIONS_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/cut_writer.h"
#include "api/segment_writer.h"
#include "writers/writer_base.h"

class CExportOptions {
public:
    // True for the keys this class takes.
    static bool Takes(const char* key);
    // A VT_SetOption code. fileOutput: the conversion writes a file of its
    // own, which splitting needs.
    int32_t Set(const char* key, const char* value, bool fileOutput);
    // A setting the writer took, which every part of a split output takes too.
    void NoteWriterSetting(const char* key, const char* value) { m_writerSettings.emplace_back(key, value); }

    // The writer the conversion feeds: writer itself when no option was
    // given, else the cut and the splitter in front of writers of type.
    std::unique_ptr<CWriterBase> Wrap(std::unique_ptr<CWriterBase> writer, uint32_t type, const std::string& path,
                                      int32_t flag);
    // The end of the cut has been passed.
    bool Ended() const { return m_cut && m_cut->Ended(); }
    // Files of a split output so far; 0 for an output that is not split.
    uint32_t Files() const { return m_segments ? m_segments->Files() : 0; }

private:
    // False when the window given so far cannot hold anything.
    bool Consistent(const CutWindow& window) const;

    CutWindow m_window;
    uint64_t m_segmentTicks = 0;
    CSegmentWriter::Settings m_writerSettings;
    // Owned by the chain of writers Wrap made.
    CCutWriter* m_cut = nullptr;
    CSegmentWriter* m_segments = nullptr;
};

#endif
