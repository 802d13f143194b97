/*
 * Feeds an input block by block to the stream parser and prints what comes out: the format, each
 * frame, the programs of a multiplex and closing totals. RunProbe owns the parser handle and the
 * reading loop, while Prober asks that handle for results and keeps the running index and totals.
 * Everything is printed either as text or as one JSON object per line, told apart by "kind". The
 * listing goes to stdout and warnings go to stderr, so the JSON stays parseable.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "block_source.h"
#include "commands.h"
#include "frame_words.h"
#include "library_warnings.h"
#include "media/frame_status.h"
#include "parse/recorder/checksums.h"
#include "parse/core/input_formats.h"
#include "parse/core/parser_api.h"

namespace {

using Json = nlohmann::ordered_json;

// video, audio and data split the frames by type, and a frame of another type counts in frames
// alone. failed cuts across them: a video frame with a bad status adds one to frames, video and
// failed.
struct ProbeTotals {
    uint64_t frames = 0;
    uint64_t video = 0;
    uint64_t audio = 0;
    uint64_t data = 0;
    uint64_t failed = 0;
};

// The stream type is looked up first and the signature only when that finds nothing. When neither
// is listed, the input still counts as recognised, and a fixed phrase takes the place of the name.
std::string FormatName(uint32_t streamType, uint32_t signature)
{
    const InputFormat* format = FormatOfStreamType(streamType);
    if (!format)
        format = FormatOfSignature(signature);
    return format ? format->name : "recognised format without a stream parser";
}

// ordered_json keeps the order of insertion, so the order of these lines is the order of the keys
// in the output.
Json FrameJson(const FrameInfo& f, uint64_t index)
{
    Json j;
    j["kind"] = "frame";
    j["index"] = index;
    j["type"] = f.type;
    j["subType"] = f.subType;
    j["encoding"] = f.encoding;
    j["streamType"] = f.streamType;
    j["status"] = f.status;
    j["sequence"] = f.sequence;
    j["timeStamp"] = f.timeStamp;
    j["payloadLength"] = f.payloadLength;
    j["frameLength"] = f.frameLength;
    // Lets two listings be compared for payload changes without printing the bytes.
    j["payloadCrc32"] = Crc32(f.payload, f.payloadLength);
    j["frameRate"] = f.frameRate;
    // The exact rate (30000/1001 where frameRate says 29); 0/0 where the
    // stream does not tell more than frameRate.
    j["frameRateNum"] = f.frameRateNum;
    j["frameRateDen"] = f.frameRateDen;
    j["width"] = f.width;
    j["height"] = f.height;
    j["fieldMode"] = f.fieldMode;
    j["encodingDetail"] = f.encodingDetail;
    j["sampleRate"] = f.sampleRate;
    j["bitsPerSample"] = f.bitsPerSample;
    j["channels"] = f.channels;
    j["year"] = f.year;
    j["month"] = f.month;
    j["day"] = f.day;
    j["hour"] = f.hour;
    j["minute"] = f.minute;
    j["second"] = f.second;
    j["millisecond"] = f.millisecond;
    // Frame periods from decoding to showing, for reordered pictures of
    // streams without time stamps; left out where there are none.
    if (f.reorderFrames != 0)
        j["reorderFrames"] = f.reorderFrames;
    return j;
}

// Parts the record leaves at zero are left out. A video frame may read "#0 video key frame, H.264,
// seq 1 ts 40 len 900/940 1920x1080 25 fps", where len is payload length, then frame length.
void PrintFrameText(const FrameInfo& f, uint64_t index)
{
    // A gap marker carries no frame, only the recorder's word that frames are missing.
    if (f.status == FRAME_STATUS_GAP && f.payloadLength == 0) {
        std::printf("#%llu gap marker: the recorder lost frames (seq %u)\n", static_cast<unsigned long long>(index),
                    f.sequence);
        return;
    }
    std::printf("#%llu %s, %s, seq %u ts %u len %u/%u", static_cast<unsigned long long>(index),
                FrameKindWords(f).c_str(), EncodingWords(f.encoding).c_str(), f.sequence, f.timeStamp,
                f.payloadLength, f.frameLength);
    if (f.type == FRAME_TYPE_VIDEO && f.width)
        std::printf(" %ux%u %u fps", f.width, f.height, f.frameRate);
    if (f.type == FRAME_TYPE_AUDIO)
        std::printf(" %u Hz %u bit %u ch", f.sampleRate, f.bitsPerSample, f.channels);
    if (f.year)
        std::printf(" %04u-%02u-%02u %02u:%02u:%02u", f.year, f.month, f.day, f.hour, f.minute, f.second);
    if (f.status)
        std::printf("; dropped: %s (status %u)", DropWords(f).c_str(), f.status);
    std::printf("\n");
}

// Uses the handle but does not own it: RunProbe creates it before and destroys it after the last
// call that asks the parser.
class Prober {
public:
    Prober(int32_t handle, bool json) : m_handle(handle), m_json(json) {}

    void Warn(int32_t code)
    {
        // An input not recognised is no warning: the summary and the exit code tell it once, where
        // a warning could repeat for every block.
        if (code == PARSER_OK || code == PARSER_NOT_RECOGNISED)
            return;
        const char* text = nullptr;
        Parser_GetErrorText(code, &text);
        // text stays null if the call sets none, and printing a null string with %s is undefined.
        std::fprintf(stderr, "vintrel: warning: %s (code %d)\n", text ? text : "", code);
    }

    void ReportFormatOnce()
    {
        uint32_t streamType = 0, signature = 0;
        // Tried after every block until the parser knows its format. The flag is set only on
        // success, so early blocks that are too short to tell do not use up the one report.
        if (m_formatShown || Parser_GetFormat(m_handle, &streamType, &signature) != PARSER_OK)
            return;
        m_formatShown = true;
        std::string name = FormatName(streamType, signature);
        if (m_json) {
            Json j;
            j["kind"] = "format";
            j["streamType"] = streamType;
            j["name"] = name;
            std::printf("%s\n", j.dump().c_str());
        } else {
            std::printf("format: %s (stream type %u)\n", name.c_str(), streamType);
        }
    }

    // Takes frames until the parser has no more to give, since one block may complete several
    // frames or none. The index runs on across calls, so it numbers the frames of the whole input
    // from 0.
    void Drain()
    {
        FrameInfo f{};
        while (Parser_GetFrame(m_handle, &f) == PARSER_OK) {
            Count(f);
            if (m_json)
                std::printf("%s\n", FrameJson(f, m_index).dump().c_str());
            else
                PrintFrameText(f, m_index);
            ++m_index;
            // Cleared so that no field of this frame can show up in the next one.
            f = FrameInfo{};
        }
    }

    // The programs of a multiplex that names them (a transport stream).
    void Programs()
    {
        uint32_t count = 0;
        // Asked twice: first without a buffer for the count alone, then with a vector of that
        // size. Inputs without programs print nothing.
        if (Parser_GetPrograms(m_handle, nullptr, 0, &count) != PARSER_OK || count == 0)
            return;
        std::vector<ParserProgram> programs(count);
        Parser_GetPrograms(m_handle, programs.data(), count, &count);
        for (const ParserProgram& p : programs) {
            if (m_json) {
                Json j;
                j["kind"] = "program";
                j["number"] = p.programNumber;
                j["mapPid"] = p.mapPid;
                j["selected"] = p.selected != 0;
                Json streams = Json::array();
                for (uint32_t k = 0; k < p.streamCount; ++k) {
                    Json stream;
                    stream["pid"] = p.streams[k].pid;
                    stream["streamType"] = p.streams[k].streamType;
                    streams.push_back(stream);
                }
                j["streams"] = streams;
                std::printf("%s\n", j.dump().c_str());
                continue;
            }
            // For example "program 1 (map PID 0x100), read: PID 0x101 type 0x1B"; "read" marks the
            // selected program.
            std::printf("program %u (map PID 0x%X)%s:", p.programNumber, p.mapPid, p.selected ? ", read" : "");
            if (!p.mapSeen)
                std::printf(" no map seen");
            for (uint32_t k = 0; k < p.streamCount; ++k)
                std::printf(" PID 0x%X type 0x%02X", p.streams[k].pid, p.streams[k].streamType);
            std::printf("\n");
        }
    }

    // In text an unrecognised input gets a format line here; in JSON the missing "format" object
    // tells it.
    void Summary(uint64_t bytes)
    {
        if (m_json) {
            Json j;
            j["kind"] = "summary";
            j["frames"] = m_totals.frames;
            j["video"] = m_totals.video;
            j["audio"] = m_totals.audio;
            j["data"] = m_totals.data;
            j["failed"] = m_totals.failed;
            j["bytes"] = bytes;
            std::printf("%s\n", j.dump().c_str());
            return;
        }
        if (!m_formatShown)
            std::printf("format: not recognised\n");
        std::printf("summary: %llu frames (video %llu, audio %llu, data %llu), %llu failed, %llu bytes read\n",
                    ToULL(m_totals.frames), ToULL(m_totals.video), ToULL(m_totals.audio), ToULL(m_totals.data),
                    ToULL(m_totals.failed), ToULL(bytes));
    }

    bool Recognised() const { return m_formatShown; }

private:
    // %llu needs exactly this type, and uint64_t is unsigned long on some platforms.
    static unsigned long long ToULL(uint64_t v) { return static_cast<unsigned long long>(v); }

    void Count(const FrameInfo& f)
    {
        ++m_totals.frames;
        if (f.type == FRAME_TYPE_VIDEO)
            ++m_totals.video;
        else if (f.type == FRAME_TYPE_AUDIO)
            ++m_totals.audio;
        else if (f.type == FRAME_TYPE_DATA)
            ++m_totals.data;
        if (f.status != FRAME_STATUS_OK)
            ++m_totals.failed;
    }

    int32_t m_handle;
    bool m_json;
    bool m_formatShown = false;
    uint64_t m_index = 0;
    ProbeTotals m_totals;
};

}  // namespace

int RunProbe(const ProbeOptions& options)
{
    // Declared first and so destroyed last: the summed-up warnings are written on every return
    // path, after the parser is gone.
    ProbeWarnings warnings;
    BlockSource source;
    if (!source.Open(options.in.input, options.in.blockSize, options.in.blockSeed)) {
        std::fprintf(stderr, "vintrel: cannot read %s: %s\n", options.in.input.c_str(), std::strerror(source.Error()));
        return EXIT_IO;
    }
    int32_t handle = Parser_CreateStream(0x100000);
    if (handle == 0) {
        std::fprintf(stderr, "vintrel: cannot create a parser\n");
        return EXIT_IO;
    }
    // Chosen before the first block goes in, so that no data is parsed under another choice.
    Parser_SelectProgram(handle, options.program);
    Prober prober(handle, options.json);
    std::vector<uint8_t> block;
    while (source.Next(&block)) {
        prober.Warn(Parser_InputData(handle, block.data(), static_cast<uint32_t>(block.size())));
        prober.ReportFormatOnce();
        prober.Drain();
    }
    // Ending the input can bring out further frames, hence the second Drain. Programs must still
    // come before Parser_Destroy, as it asks the handle.
    prober.Warn(Parser_EndInput(handle));
    prober.Drain();
    prober.Programs();
    prober.Summary(source.BytesRead());
    bool recognised = prober.Recognised();
    Parser_Destroy(handle);
    // Puts the listing ahead of the error message below when both go to one terminal.
    std::fflush(stdout);
    // Checked after the summary, so a read that breaks off still lists what arrived, but ends with
    // EXIT_IO even if the format was recognised.
    if (source.Failed()) {
        std::fprintf(stderr, "vintrel: reading %s failed: %s\n", options.in.input.c_str(),
                     std::strerror(source.Error()));
        return EXIT_IO;
    }
    return recognised ? EXIT_DONE : EXIT_UNRECOGNISED;
}
