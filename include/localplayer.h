/* LocalPlayer's C interface: playback of surveillance recordings stored in
 * local files (chunked ".qrd" and indexed ".kt7"), for hosts built with any
 * compiler and for languages with a foreign-function interface.
 *
 * Valid C (C99) and C++. It lives in the same library as the C++ class
 * LocalPlayerInterface (LocalPlayer.dll, libLocalPlayer.so) and drives the
 * same player: every handle is one LocalPlayerInterface object.
 *
 * Only fixed-width types cross this interface. Times are Unix times in whole
 * seconds, signed 64-bit; result codes are the C++ class's (LP_OK and the
 * negative codes below). No C++ exception leaves a function of this header.
 *
 * Calling convention: __cdecl on 32-bit Windows, for every function and both
 * callback types (LP_CALL). The DLL exports the functions by their plain
 * names (lp_open, ...); LocalPlayer.lib, the import library in the format of
 * Microsoft's linker, and libLocalPlayer.dll.a, MinGW's, both name them.
 *
 * Threads: a host uses each handle from one thread at a time. The callbacks
 * run on the recording's worker thread, never on the host's; from inside a
 * callback the host may call every function on that handle; lp_close is
 * refused there.
 */
#ifndef LOCALPLAYER_H
#define LOCALPLAYER_H

#include <stdint.h>

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#if defined(__GNUC__)
#define LP_CALL __attribute__((__cdecl__))
#else
#define LP_CALL __cdecl
#endif
#else
#define LP_CALL
#endif

#if defined(_WIN32)
#if defined(LOCALPLAYER_BUILDING)
/* The DLL exports these through its module-definition file. */
#define LP_API
#else
#define LP_API __declspec(dllimport)
#endif
#else
#define LP_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus) && __cplusplus >= 201103L
#define LP_STATIC_ASSERT(condition, name) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define LP_STATIC_ASSERT(condition, name) _Static_assert(condition, #name)
#else
#define LP_STATIC_ASSERT(condition, name) typedef char lp_static_assert_##name[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; lp_version() gives the library's. */
#define LP_VERSION_MAJOR 1
#define LP_VERSION_MINOR 3
#define LP_VERSION_PATCH 0
#define LP_VERSION ((LP_VERSION_MAJOR << 16) | (LP_VERSION_MINOR << 8) | LP_VERSION_PATCH)

/* Result codes: the C++ class's. */
#define LP_OK 0
/* No such description, the decoder library refused, or the call failed. */
#define LP_FAILED (-1)
/* No handle, or the call needs a decoder instance (lp_init(player, 1)). */
#define LP_ERR_NOT_READY (-100)
/* A null pointer, a wrong record size or a value out of range. */
#define LP_ERR_INVALID_ARG (-101)
#define LP_ERR_NULL_PATH (-106)
/* The file is missing, unreadable or not a recording of its format. */
#define LP_ERR_OPEN_FAILED (-107)
/* The path's extension is neither ".qrd" nor ".kt7" (in any letter case). */
#define LP_ERR_UNSUPPORTED_FILE (-311)

/* States of the progress callback. */
#define LP_STATE_PROGRESS 0 /* one frame was played; time is its Unix second */
#define LP_STATE_END 1      /* playback has ended; time is 0; exactly once */

/* One opened recording and its player. */
typedef struct lp_player lp_player;

/* The recording's video description: 8 bytes. */
typedef struct lp_video_info {
    int32_t video_format;
    int32_t encoder_type;
} lp_video_info;
LP_STATIC_ASSERT(sizeof(lp_video_info) == 8, lp_video_info_is_8_bytes);

/* The recording's audio description (the chunked format's audioParam1 to
 * audioParam4): 16 bytes. */
typedef struct lp_audio_info {
    int32_t codec;           /* 0 none, 1 linear PCM, 2 G.711 mu-law, 3 G.711 A-law */
    int32_t sample_rate;     /* Hz */
    int32_t bits_per_sample; /* 16 or 8 for PCM, 8 for G.711 */
    int32_t channels;        /* 1 or 2, interleaved */
} lp_audio_info;
LP_STATIC_ASSERT(sizeof(lp_audio_info) == 16, lp_audio_info_is_16_bytes);

/* One frame record as the frame callback receives it: 36 bytes. */
typedef struct lp_frame_info {
    int32_t video_param1; /* the record's three video parameter words */
    int32_t video_param2;
    int32_t video_param3;
    int32_t video_length; /* bytes of video payload */
    int32_t audio_length; /* bytes of audio payload, directly after the video */
    int32_t time_sec;     /* frame time, Unix seconds */
    int32_t time_ms;      /* millisecond part of the frame time */
    int32_t section_no;   /* 0 without sections, 1 to the count, negative outside every section */
    int32_t key_frame;    /* 1 for a key frame, else 0 */
} lp_frame_info;
LP_STATIC_ASSERT(sizeof(lp_frame_info) == 36, lp_frame_info_is_36_bytes);

/* A frame record with its place in the file: 48 bytes. */
typedef struct lp_frame_record {
    lp_frame_info frame;
    int32_t reserved;    /* 0; keeps file_offset on 8 bytes */
    int64_t file_offset; /* of the record's 24-byte header in the file */
} lp_frame_record;
LP_STATIC_ASSERT(sizeof(lp_frame_record) == 48, lp_frame_record_is_48_bytes);

/* The frame records of a recording, header by header, as playback reads
 * them; since 1.1. Not tied to a player: it reads the file by itself. */
typedef struct lp_index lp_index;

/* One frame record of an index: 40 bytes. */
typedef struct lp_record {
    int64_t file_offset;  /* of the record's 24-byte header */
    int32_t video_param1; /* the picture's width, as recorders write it */
    int32_t video_param2; /* its height */
    int32_t time_sec;     /* frame time, Unix seconds */
    int32_t time_ms;
    int32_t video_length;
    int32_t audio_length;
    int32_t key_frame; /* 1 for a key frame, else 0 */
    int32_t counted;   /* 1 when its 50 or more bytes of video count for seeks and key frames */
} lp_record;
LP_STATIC_ASSERT(sizeof(lp_record) == 40, lp_record_is_40_bytes);

/* How the run of records of an index ended. After a damaged record the run
 * goes on at the next sound one, as playback does; only a damaged record with
 * no sound one after it ends the run. */
#define LP_RUN_NOT_ENDED 0
#define LP_RUN_END_OF_FILE 1 /* the last record ends where the file does */
#define LP_RUN_CUT_OFF 2     /* a record starts, but the file ends inside it (or zeros fill it) */
#define LP_RUN_TOO_LONG 3    /* a record claims more than 2 MiB */
#define LP_RUN_UNREADABLE 4  /* the file could not be read on */

/* What lp_check finds, as `localplayer check` reports it: 2152 bytes. */
typedef struct lp_check_result {
    int32_t sound;       /* 1 when nothing makes the recording damaged */
    int32_t run_end;     /* how the run of records ended: LP_RUN_... */
    int64_t file_size;   /* bytes */
    int64_t records_end; /* where the whole records end */
    int64_t frames;      /* whole records */
    int64_t key_frames;
    int64_t video_bytes;
    int64_t audio_bytes;
    int64_t first_time_ms;    /* Unix milliseconds of the first whole record; -1 without one */
    int64_t last_time_ms;     /* of the last whole record; -1 without one */
    int64_t first_key_offset; /* file offset of the first key frame; -1 without one */
    int64_t backward_jumps;   /* steps back in time between records */
    int64_t forward_leaps;    /* steps forward longer than every gap between sections */
    int64_t outside_sections; /* records in no section */
    char damage[1024];        /* why it is damaged: a line each, "" when sound */
    char notes[1024];         /* what is worth knowing but no damage: a line each */
} lp_check_result;
LP_STATIC_ASSERT(sizeof(lp_check_result) == 2152, lp_check_result_is_2152_bytes);

/* state is LP_STATE_PROGRESS or LP_STATE_END. */
typedef void(LP_CALL* lp_progress_callback)(int32_t state, int64_t time, void* user);
/* data holds info->video_length bytes of video, then info->audio_length bytes
 * of audio; length is their sum. info and data are valid during the call only. */
typedef void(LP_CALL* lp_frame_callback)(const lp_frame_info* info, const uint8_t* data,
                                         int32_t length, void* user);

/* As lp_frame_callback, with the record's place in the file. */
typedef void(LP_CALL* lp_frame_record_callback)(const lp_frame_record* record, const uint8_t* data,
                                                int32_t length, void* user);

/* Returns the library's version, encoded as LP_VERSION is. */
LP_API uint32_t LP_CALL lp_version(void);

/* Returns a short English text for a result code; never NULL, valid for the
 * life of the process. */
LP_API const char* LP_CALL lp_result_text(int32_t result);

/* Opens a recording. The path is UTF-8 on Linux and in the ANSI code page on
 * Windows, as the C++ class takes it. Returns LP_OK and stores a new handle
 * in *player, or stores NULL and returns LP_ERR_NULL_PATH, LP_ERR_UNSUPPORTED_FILE,
 * LP_ERR_OPEN_FAILED, or LP_ERR_INVALID_ARG for a null player. The worker
 * thread starts idle, with no callbacks and decode mode on. */
LP_API int32_t LP_CALL lp_open(const char* path, lp_player** player);

/* Stops playback, waits until the worker thread has made its end report and
 * ended, and frees the handle. A null handle is ignored. From inside one of
 * the handle's own callbacks it is refused: it frees nothing, writes a debug
 * message (standard error on Linux, the debugger output on Windows), and the
 * handle stays valid for an lp_close from another thread. Returns nothing. */
LP_API void LP_CALL lp_close(lp_player* player);

/* Stores the recording's start and end and its section count. Returns LP_OK,
 * LP_FAILED when the recording has no such description, LP_ERR_INVALID_ARG
 * for a null pointer, LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_get_file_info(lp_player* player, int64_t* start, int64_t* end,
                                        int32_t* section_count);

/* Stores the start and end of section index, counted from 1. Returns LP_OK,
 * LP_FAILED for an index outside 1 to the section count, LP_ERR_INVALID_ARG
 * for a null pointer, LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_get_section_info(lp_player* player, int32_t index, int64_t* start,
                                           int64_t* end);

/* Fills *info; size is sizeof(lp_video_info). Needs a decoder instance.
 * Returns LP_OK, LP_FAILED when the recording has no video description,
 * LP_ERR_NOT_READY without a decoder instance or handle, LP_ERR_INVALID_ARG
 * for a null info or another size. */
LP_API int32_t LP_CALL lp_get_video_info(lp_player* player, lp_video_info* info, uint32_t size);

/* Fills *info; size is sizeof(lp_audio_info). Needs a decoder instance.
 * Returns LP_OK, LP_FAILED when the recording has no audio description (every
 * ".kt7"), LP_ERR_NOT_READY without a decoder instance or handle,
 * LP_ERR_INVALID_ARG for a null info or another size. */
LP_API int32_t LP_CALL lp_get_audio_info(lp_player* player, lp_audio_info* info, uint32_t size);

/* decode 1: creates a decoder instance from the video description, which
 * decodes, paces and shows the frames; decode 0: frames go to the frame
 * callback, unpaced (the instance, if any, stays for the queries). Returns
 * LP_OK, LP_FAILED when no decoder instance was made, LP_ERR_NOT_READY for a
 * null handle. */
LP_API int32_t LP_CALL lp_init(lp_player* player, int32_t decode);

/* Attaches the decoder instance to a window: an HWND on Windows, an X11
 * window id on Linux. Without an instance the window is kept for the next
 * call after lp_init. Returns LP_OK, LP_FAILED for a null window or one the
 * decoder library refused, LP_ERR_NOT_READY for a null handle. On Linux the
 * decoder library draws through a display connection of its own and installs
 * Xlib's process-wide error and I/O error handlers once (XSetErrorHandler,
 * XSetIOErrorHandler); they pass the errors of the host's own connections on
 * to the handlers in place before, and a host that sets handlers later should
 * pass on what is not its own. When the library's connection is lost, drawing
 * stops while playback, sound and snapshots go on; a later call attaches
 * again. */
LP_API int32_t LP_CALL lp_set_window(lp_player* player, uintptr_t window);

/* Play, pause and single frame switch the worker thread between playing and
 * idle; after lp_stop, or once the end was reported, they change nothing.
 * lp_stop ends playback for good: the end report follows after the frame in
 * hand. Each returns LP_OK, or LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_play(lp_player* player);
LP_API int32_t LP_CALL lp_pause(lp_player* player);
LP_API int32_t LP_CALL lp_play_one_frame(lp_player* player);
LP_API int32_t LP_CALL lp_stop(lp_player* player);

/* Moves to the first key frame at or after seconds, counted from the first
 * video frame; the next frame played is that key frame. Returns LP_OK,
 * LP_FAILED when there is none (playback goes on where it was),
 * LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_seek(lp_player* player, int32_t seconds);

/* Hands the speed to the decoder library: 0 normal, 1 to 16 for 2^n times
 * faster, -1 to -16 for 2^n times slower, 100 unpaced. Returns LP_OK when it
 * accepted the speed, LP_FAILED when it refused it, LP_ERR_NOT_READY for a
 * null handle. */
LP_API int32_t LP_CALL lp_set_speed(lp_player* player, int32_t speed);

/* Sound on (1) or off (0). Returns LP_OK, LP_FAILED when the decoder library
 * refused, LP_ERR_NOT_READY without a decoder instance or handle. */
LP_API int32_t LP_CALL lp_set_audio(lp_player* player, int32_t on);

/* Volume 0 to 100. Returns LP_OK, LP_FAILED when the decoder library refused,
 * LP_ERR_INVALID_ARG outside 0 to 100, LP_ERR_NOT_READY without a decoder
 * instance or handle. */
LP_API int32_t LP_CALL lp_set_volume(lp_player* player, int32_t volume);

/* Stores the volume. Returns LP_OK, LP_FAILED when the decoder library
 * refused, LP_ERR_INVALID_ARG for a null volume, LP_ERR_NOT_READY without a
 * decoder instance or handle. */
LP_API int32_t LP_CALL lp_get_volume(lp_player* player, int32_t* volume);

/* Makes the decoder library write the picture shown last to path (a BMP
 * file). Returns LP_OK, LP_FAILED for a null path or when the decoder
 * library wrote nothing, LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_snapshot(lp_player* player, const char* path);

/* Hands the four zoom values to the decoder library unchanged, in this order.
 * Returns LP_OK when it accepted them, LP_FAILED when not, LP_ERR_NOT_READY
 * for a null handle. */
LP_API int32_t LP_CALL lp_set_zoom(lp_player* player, int32_t a, int32_t b, int32_t c, int32_t d);

/* Registers the progress callback: LP_STATE_PROGRESS after every frame
 * played, LP_STATE_END exactly once at the end. A null callback unregisters:
 * once the call has returned no report is made. Returns LP_OK, or
 * LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_set_progress_callback(lp_player* player, lp_progress_callback callback,
                                                void* user);

/* Registers the frame callback, which receives every frame once decode mode
 * is off (lp_init(player, 0)). Returns LP_OK, LP_ERR_INVALID_ARG for a null
 * callback (the earlier one stays), LP_ERR_NOT_READY for a null handle. */
LP_API int32_t LP_CALL lp_set_frame_callback(lp_player* player, lp_frame_callback callback,
                                             void* user);

/* Opens the index of a recording, at its first record. Returns LP_OK and
 * stores a new index in *index, or stores NULL and returns LP_ERR_NULL_PATH,
 * LP_ERR_UNSUPPORTED_FILE, LP_ERR_OPEN_FAILED when the file's header does not
 * lead to its records, or LP_ERR_INVALID_ARG for a null index. Since 1.1. */
LP_API int32_t LP_CALL lp_index_open(const char* path, lp_index** index);

/* As lp_index_open, for a recording whose header, chunks or section table
 * cannot be read: the index starts at the first sound record in the file,
 * found by a scan that needs no description, and goes on as lp_index_open's
 * does. LP_ERR_OPEN_FAILED when the file cannot be read or holds no sound
 * record. Since 1.1. */
LP_API int32_t LP_CALL lp_index_salvage(const char* path, lp_index** index);

/* Stores the next whole record in *record; size is sizeof(lp_record).
 * Returns LP_OK, LP_FAILED at the end of the run (lp_index_end says how it
 * ended), LP_ERR_INVALID_ARG for a null record or another size,
 * LP_ERR_NOT_READY for a null index. Since 1.1. */
LP_API int32_t LP_CALL lp_index_next(lp_index* index, lp_record* record, uint32_t size);

/* Stores how the run ended (LP_RUN_...) and the offset where its whole
 * records end. Returns LP_OK, LP_ERR_INVALID_ARG for a null pointer,
 * LP_ERR_NOT_READY for a null index. Since 1.1. */
LP_API int32_t LP_CALL lp_index_end(lp_index* index, int32_t* how, int64_t* end_offset);

/* Frees the index; a null index is ignored. Since 1.1. */
LP_API void LP_CALL lp_index_close(lp_index* index);

/* Checks a recording as `localplayer check` does, walking every record
 * once, and fills *result; size is sizeof(lp_check_result). Each line of
 * damage and notes ends in '\n'; lines that do not fit are left out.
 * Returns LP_OK (a damaged recording too: result->sound is 0), LP_ERR_NULL_PATH,
 * LP_ERR_UNSUPPORTED_FILE, LP_ERR_OPEN_FAILED for a file that does not open as
 * a recording of its format, LP_ERR_INVALID_ARG for a null result or another
 * size, LP_FAILED when the check itself failed. Since 1.1. */
LP_API int32_t LP_CALL lp_check(const char* path, lp_check_result* result, uint32_t size);

/* As lp_check, with the records of lp_index_salvage: also for a recording
 * that does not open, whose description then counts as damage. Returns
 * LP_ERR_OPEN_FAILED only for a file that cannot be read or is empty. Since 1.1. */
LP_API int32_t LP_CALL lp_check_salvage(const char* path, lp_check_result* result, uint32_t size);

/* Reads a time in the command line's syntax: seconds with any decimals ("90",
 * "10.52"), with a unit ("10s", "1500ms", "2m", "1h"), MM:SS[.mmm] or
 * HH:MM:SS[.mmm] counted from recording_start (Unix milliseconds of the first
 * video frame); a local date and time ("2024-01-15 08:00:20",
 * "2024-01-15T08:00:20.5"), ISO 8601 with 'Z' or an offset
 * ("2024-01-15T08:00:20Z", "...+01:00", "...+0100"); or a time of day behind
 * '@' ("@08:00:20") on recording_start's local day, or the next day when it
 * lies before recording_start. Fractions round up to whole milliseconds.
 * Stores the Unix milliseconds it names in *time_ms. Returns LP_OK, or LP_ERR_INVALID_ARG for
 * a null pointer or a text of no such form. Since 1.1. */
LP_API int32_t LP_CALL lp_parse_time(const char* text, int64_t recording_start, int64_t* time_ms);

/* As lp_set_frame_callback, for a callback that also receives each record's
 * file offset; one replaces the other. Since 1.1. */
LP_API int32_t LP_CALL lp_set_frame_record_callback(lp_player* player,
                                                    lp_frame_record_callback callback, void* user);

/* The zero bytes, at least, after the data that an in-place frame callback
 * receives: FFmpeg's AV_INPUT_BUFFER_PADDING_SIZE. Since 1.3. */
#define LP_FRAME_PADDING 64

/* As lp_set_frame_record_callback, one replacing the other, without a copy
 * per frame: data points into the recording's read buffer where the record
 * lies whole in it (else into the player's frame buffer), is valid only
 * until the callback returns, must not be written to, and is followed by at
 * least LP_FRAME_PADDING zero bytes, so that a decoder may read the frame
 * where it lies. The records, their offsets, order, lengths and bytes, the
 * end report, seeks and single frames are those of
 * lp_set_frame_record_callback. Since 1.3. */
LP_API int32_t LP_CALL lp_set_frame_record_callback_in_place(lp_player* player,
                                                             lp_frame_record_callback callback,
                                                             void* user);

/* Keeps the seek index of every recording that lp_open opens after this
 * call across runs of the process: a file per recording in directory, or
 * with "" in the user's cache directory ($XDG_CACHE_HOME/localplayer/
 * seek-index, else ~/.cache/localplayer/seek-index; on Windows
 * %LOCALAPPDATA%\localplayer\seek-index), never beside the recording. A
 * kept index serves only while the recording is the same file, unchanged or
 * grown at its end; anything else is ignored and built anew. NULL turns the
 * cache off again (the default). The path is UTF-8 on Linux and in the ANSI
 * code page on Windows. Returns LP_OK, or LP_FAILED for "" when no cache
 * directory is set for the user (the cache stays as it was). Since 1.2. */
LP_API int32_t LP_CALL lp_set_index_cache(const char* directory);

#ifdef __cplusplus
}
#endif

#endif
