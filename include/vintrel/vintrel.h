/*
 * Vintrel: converts surveillance-video byte streams into MP4, FLV and ASF.
 *
 * The host opens a conversion for one target container, pushes the input
 * stream in blocks of any size with VT_InputData, finishes it with
 * VT_EndInput and releases it with VT_Close. The input format is recognised
 * from the stream itself.
 *
 * Plain C; usable from C and C++.
 */
#ifndef VINTREL_VINTREL_H
#define VINTREL_VINTREL_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VT_CALL __stdcall
#else
#define VT_CALL
#endif

#if defined(_WIN32)
#if defined(VT_BUILDING_LIBRARY)
#define VT_API __declspec(dllexport)
#else
#define VT_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VT_API __attribute__((visibility("default")))
#else
#define VT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte boolean of VT_Init and VT_Cleanup (not VT_BOOL, which <windows.h>
   defines). */
typedef unsigned char VT_BOOLEAN;

/* A conversion handle; the host only stores it and passes it back. */
typedef void* VT_HANDLE;

/*
 * Stream-mode output. Called with each piece of container output, in output
 * order, from inside VT_InputData on the calling thread. The bytes are valid
 * only during the call; a call may carry 0 bytes.
 */
typedef void(VT_CALL* DataCallback)(const unsigned char* data, uint32_t length, void* user);

/* Container types, the same number for VT_Open and VT_OpenFile. */
enum {
    VT_CONTAINER_MP4_FILE = 3,   /* file only: VT_Open refuses it */
    VT_CONTAINER_FLV_FILE = 6,   /* with VT_Open: parsed, nothing delivered */
    VT_CONTAINER_ASF_FILE = 7,   /* with VT_Open: parsed, nothing delivered */
    VT_CONTAINER_ASF_STREAM = 8, /* VT_Open: to the callback; VT_OpenFile: ASF stream form into the file */
    VT_CONTAINER_FLV_STREAM = 9, /* VT_Open: to the callback; VT_OpenFile: FLV stream form into the file */
    VT_CONTAINER_FMP4_FILE = 10, /* fragmented MP4, file only: VT_Open refuses it */
    VT_CONTAINER_FMP4_STREAM = 11, /* VT_Open: to the callback; VT_OpenFile: the same bytes into the file */
    VT_CONTAINER_FLV_AAC_FILE = 12,  /* as 6, with audio that FLV does not carry as it is encoded to AAC */
    VT_CONTAINER_FLV_AAC_STREAM = 13, /* as 9, with audio encoded to AAC as for 12 */
    VT_CONTAINER_HLS_FILE = 14     /* HLS, file only: the path names the playlist (NAME.m3u8); the
                                      segments NAME-init.mp4, NAME-00001.m4s, ... go beside it */
};

/*
 * Return codes.
 *   0  success (every function)
 *   1  VT_Open: type 3, 10 or 14 (file-only forms); tested before anything else
 *   2  VT_InputData: no conversion has been opened since the library was loaded
 *   3  VT_OpenFile: no writer for the container type
 *  -1  VT_Open, VT_OpenFile: the parser could not be created;
 *      VT_Open also: no writer for the container type;
 *      VT_InputData: the parser refused the block (for example while the
 *      input format is not recognised yet: the bytes stay buffered)
 *  -2  VT_Open: callback or handle null;
 *      VT_OpenFile: path null, flag below 1, or handle null;
 *      VT_InputData: handle or data null, or length 0;
 *      VT_EndInput, VT_GetStats: a null argument
 *  -3  VT_Close: handle null
 *  -4  VT_Open, VT_OpenFile: out of memory for the conversion;
 *      VT_InputData, VT_EndInput: memory ran out while converting
 *  -5  VT_OpenFile: the output file could not be created; nothing is kept,
 *      and errno tells why
 *  -6  VT_InputData, VT_EndInput: output write failed: a write, seek, flush
 *      or close of the output file failed (a full disk, a file-size limit),
 *      or the file could not be created when the first frame was ready.
 *      Nothing more is written to the file, every later VT_InputData and
 *      VT_EndInput returns -6, and VT_GetStats gives the error number in
 *      outputError. VT_EndInput still closes the file. Output to a host
 *      callback cannot fail this way.
 */
enum {
    VT_OK = 0,
    VT_ERR_MP4_STREAM = 1,
    VT_ERR_NOT_OPENED = 2,
    VT_ERR_NO_WRITER = 3,
    VT_END_PASSED = 4,
    VT_ERR_FAILED = -1,
    VT_ERR_ARGUMENT = -2,
    VT_ERR_NULL_HANDLE = -3,
    VT_ERR_NO_MEMORY = -4,
    VT_ERR_CREATE_FILE = -5,
    VT_ERR_OUTPUT_WRITE = -6,
    VT_ERR_UNKNOWN_OPTION = -7,  /* VT_SetOption: no option of that name */
    VT_ERR_OPTION_VALUE = -8,    /* VT_SetOption: a value the option does not take */
    VT_ERR_OPTION_LATE = -9      /* VT_SetOption: the conversion has had input already */
};

/* Constructs the process-wide converter; always true. Optional. */
VT_API VT_BOOLEAN VT_CALL VT_Init(void);

/* Does nothing; always true. Optional. */
VT_API VT_BOOLEAN VT_CALL VT_Cleanup(void);

/* Levels of the library's diagnostics. */
enum {
    VT_LOG_ERROR = 1,  /* the library itself failed: memory, an internal size check */
    VT_LOG_WARNING = 2 /* the input is damaged or unusual; the conversion goes on */
};

/*
 * Receives one diagnostic: its level, one line of text without a line end
 * (valid only during the call) and the host's pointer. Called on the thread
 * whose VT_* call gave rise to it, so from several threads at once when
 * conversions run on several threads.
 */
typedef void(VT_CALL* VT_LogCallback)(int32_t level, const char* text, void* user);

/*
 * Sends the diagnostics of every conversion of the process to
 * callback(…, user) from now on; a null callback restores the default, one
 * line "vintrel: TEXT" each on stderr. The library never writes to stdout.
 * Within one conversion a message is passed at most three times (messages
 * that differ only in their numbers count as one); what came more often is
 * summed up in one more message at VT_EndInput or VT_Close, such as
 * "Invalid profile: 35 (repeated 12 more times)". Always 0.
 */
VT_API int32_t VT_CALL VT_SetLogCallback(VT_LogCallback callback, void* user);

/* Opens a stream-mode conversion whose output goes to callback(…, user). */
VT_API int32_t VT_CALL VT_Open(int32_t type, DataCallback callback, void* user, VT_HANDLE* handle);

/*
 * Opens a file-mode conversion writing to path. Missing directories of the
 * path are created; on POSIX both '/' and '\' separate directories. flag must
 * be at least 1 and is otherwise unused. The path is checked at once (-5 when
 * no file can be written there), but the file is created, or an existing one
 * truncated, only when the first frame is ready to be written: a conversion
 * that writes nothing leaves an existing file as it was.
 */
VT_API int32_t VT_CALL VT_OpenFile(int32_t type, const char* path, int32_t flag, VT_HANDLE* handle);

/*
 * Pushes one block of input and hands every complete frame to the writer.
 * Incomplete frames stay buffered for the next block.
 */
VT_API int32_t VT_CALL VT_InputData(VT_HANDLE handle, const unsigned char* data, uint32_t length);

/* Finishes the container (sample tables, indexes, header fields). */
VT_API int32_t VT_CALL VT_EndInput(VT_HANDLE handle);

/* Releases the conversion and everything it owns. */
VT_API int32_t VT_CALL VT_Close(VT_HANDLE handle);

/*
 * Counters of one conversion, filled by VT_GetStats.
 *
 * MP4 stores audio as AAC. A build without an AAC encoder (the default of the
 * 32-bit Windows cross-build) passes AAC input through but cannot encode
 * G.711 or PCM: such audio frames bound for MP4 are left out and counted in
 * droppedFrames. FLV and ASF audio does not depend on it.
 */
typedef struct VT_Stats {
    uint32_t streamType;    /* recognised input format, 0 until recognised */
    uint32_t videoFrames;   /* video frames delivered by the parser */
    uint32_t audioFrames;   /* audio frames delivered by the parser */
    uint32_t dataFrames;    /* data frames delivered by the parser */
    uint32_t droppedFrames; /* frames dropped: a failed format check, or an
                               encoding the container does not carry (also
                               audio the build cannot store, see above) */
    uint32_t writtenFrames; /* frames that reached the container; frames
                               waiting for a key frame or in an encoding no
                               writer converts are not among them */
    uint64_t outputBytes;   /* container bytes produced so far */
    uint32_t recognised;    /* 1 once the input format is recognised, also a
                               format without a stream parser (MP4, ASF files) */
    uint32_t lostFrames;    /* video frames the recorder reports lost (its gap
                               markers), counted from the jump in sequence
                               numbers; not among droppedFrames */
    int32_t outputError;    /* errno of the first failed output operation (see
                               -6), 0 while none failed */
    uint32_t outputMilliseconds; /* media time the container holds */
} VT_Stats;

/* Fills *stats for handle; 0, or -2 when an argument is null. */
VT_API int32_t VT_CALL VT_GetStats(VT_HANDLE handle, VT_Stats* stats);

/* Why frames of a stream were not written; the index into dropped[]. */
enum {
    VT_DROP_FAILED_CHECKS = 0,    /* the frame failed its format's checks */
    VT_DROP_BEFORE_KEY_FRAME = 1, /* before the first key frame, which every container starts with */
    VT_DROP_NOT_CARRIED = 2,      /* the container does not carry the stream (see reason) */
    VT_DROP_RECORDER_LOST = 3,    /* never arrived: the recorder reports them lost */
    VT_DROP_REASONS = 4
};

enum { VT_MAX_STREAMS = 8 };

/* One elementary stream of the input. */
typedef struct VT_StreamStats {
    uint32_t kind;        /* 1 video, 2 audio */
    uint32_t encoding;    /* the encoding number of its frames */
    const char* codec;    /* its name: "H.264", "AAC", ...; static text */
    uint32_t frames;      /* frames of it the input delivered */
    uint32_t written;     /* frames of it that reached the container */
    uint32_t dropped[VT_DROP_REASONS];
    const char* reason;   /* static text: why none of it was written, or null
                             while some of it was */
} VT_StreamStats;

/*
 * Everything VT_GetStatsEx knows. The caller sets size to the number of
 * bytes it has room for (sizeof(VT_StatsEx) of its header); the library
 * fills the structure up to that size and no further, so that a host built
 * against an older, shorter structure keeps working as it grows.
 */
typedef struct VT_StatsEx {
    uint32_t size;          /* set by the caller; left as it is */
    uint32_t outputCreated; /* 1 once the output file was created or truncated */
    VT_Stats stats;         /* as VT_GetStats gives them */
    uint32_t dropped[VT_DROP_REASONS]; /* all streams together */
    uint32_t streamCount;   /* streams of the input (at most VT_MAX_STREAMS) */
    uint32_t padding;       /* 0; keeps streams in one place for every compiler */
    VT_StreamStats streams[VT_MAX_STREAMS]; /* in the order the input named them */
    /* The recorder's dates (its local time read in its zone, see the "tz"
       option) of the first and the last frame written, in milliseconds
       since 1970-01-01 00:00 UTC; 0 for an input whose frames carry no
       dates. The first is the date the container states as its creation
       time, to the second. */
    int64_t recordingStartMs;
    int64_t recordingEndMs;
    uint32_t outputFiles;   /* files of an output split by the option segment:
                               PATH-001.EXT, PATH-002.EXT, ... (see
                               VT_SetOption); 0 for an output that is not split */
    uint32_t padding2;      /* 0 */
} VT_StatsEx;

/* Fills *stats up to stats->size bytes; 0, or -2 when an argument is null or
   size does not reach past the size field. */
VT_API int32_t VT_CALL VT_GetStatsEx(VT_HANDLE handle, VT_StatsEx* stats);

/*
 * Sets an option of a conversion, by name and value as text, before its
 * first VT_InputData. 0, -2 for a null argument, -7 for a name no option has,
 * -8 for a value the option does not take, -9 once input was given.
 *   fps   frame rate (a whole number, 1 to 1000) of video whose frames state
 *         none
 *   tz    the recorder's time zone, an IANA name such as "Europe/Berlin"
 *         (default: the machine's zone), in which its dates are read
 *   faststart  "1": the MP4 file (type 3 only, -8 for every other type and
 *         for a path that is a device or a pipe) has its moov box in front of
 *         the media data, moved there in place by VT_EndInput; "0": at the end
 *   start, end
 *         the window of the recording to write. A time is seconds ("90",
 *         "90.5") or [HH:]MM:SS[.mmm] from the start of the recording (its
 *         first written frame), or YYYY-MM-DDTHH:MM:SS[.mmm], a date and
 *         time of the recorder's own clock as its frames show it (no time
 *         zone is applied), for recordings that carry dates; a recording
 *         without dates then writes nothing. The output begins at the key
 *         frame at or before the start: MP4 and fragmented MP4 are shown
 *         from the exact start by their edit lists, FLV and ASF from that
 *         key frame. Audio is cut to match and keeps its place with the
 *         pictures. Once the end is passed, VT_InputData returns 4.
 *   duration
 *         the window's length from the start instead of an end (seconds or
 *         [HH:]MM:SS[.mmm]); -8 when an end is set, and the other way round
 *   segment
 *         for the file containers (MP4, fragmented MP4, FLV, ASF): a new file
 *         at the first key frame after every D seconds ([HH:]MM:SS[.mmm]
 *         also), written to the path given to VT_OpenFile with -001, -002,
 *         ... (three digits at least, more past 999) before its extension;
 *         each file starts at time 0 with a key frame. -8 for a conversion
 *         without a file of its own (VT_Open). HLS takes it as its segment
 *         length in seconds.
 */
VT_API int32_t VT_CALL VT_SetOption(VT_HANDLE handle, const char* key, const char* value);

#ifdef __cplusplus
}
#endif

#endif /* VINTREL_VINTREL_H */
