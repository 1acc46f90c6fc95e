/* LocalPlayer's media C interface: what front ends make of a recording with
 * FFmpeg's libraries, beside the player, which stays free of them. The
 * library is libLocalPlayerMedia.so; it drives the player of localplayer.h.
 *
 * Valid C (C99) and C++, with the conventions of localplayer.h: only
 * fixed-width types cross it, records are checked against their size,
 * results are LP_OK or negative codes, no C++ exception leaves a function,
 * and every function and callback is __cdecl on 32-bit Windows (LP_CALL).
 * Times are Unix milliseconds, as lp_parse_time gives them.
 *
 * Threads: every call opens the recording for itself and closes it before
 * it returns; calls on different threads do not share anything. Callbacks
 * run on the calling thread, inside the call.
 */
#ifndef LOCALPLAYER_MEDIA_H
#define LOCALPLAYER_MEDIA_H

#include "localplayer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; lp_media_version() gives the library's. */
#define LP_MEDIA_VERSION_MAJOR 1
#define LP_MEDIA_VERSION_MINOR 2
#define LP_MEDIA_VERSION_PATCH 0
#define LP_MEDIA_VERSION \
    ((LP_MEDIA_VERSION_MAJOR << 16) | (LP_MEDIA_VERSION_MINOR << 8) | LP_MEDIA_VERSION_PATCH)

/* Result codes beside localplayer.h's. */
/* No picture at or after the time: it lies after the last picture, or the
 * recording has no key frame. */
#define LP_ERR_NO_PICTURE (-400)
/* The output file could not be written; nothing is left of it. */
#define LP_ERR_WRITE_FAILED (-401)
/* The progress callback asked to stop; no output file is left. Since 1.1. */
#define LP_ERR_CANCELLED (-402)
/* The times lie outside the recording, or hold no frame. Since 1.1. */
#define LP_ERR_OUT_OF_RANGE (-403)
/* The output file exists and the request does not allow replacing it; it is
 * kept as it was. Since 1.1. */
#define LP_ERR_OUTPUT_EXISTS (-404)

/* Picture formats. */
#define LP_PICTURE_BMP 0 /* a Windows bitmap file, as the decoder library writes it */
#define LP_PICTURE_PNG 1 /* a PNG file, 8-bit RGB */
/* Only into a buffer: rows of 8-bit red, green and blue, the top row first,
 * width * 3 bytes a row without padding. */
#define LP_PICTURE_RGB 2

/* What lp_picture, lp_picture_data and lp_contact_sheet took: 304 bytes.
 * A host of version 1.0 or 1.1 passes 296 as the size and gets the fields
 * before `concealed` alone. */
typedef struct lp_picture_info {
    int32_t width;     /* pixels */
    int32_t height;    /* pixels */
    int64_t time_ms;   /* Unix milliseconds of the frame's record */
    int64_t offset;    /* that record's file offset */
    int64_t bytes;     /* length of the file or the buffer */
    char message[264]; /* the cause in words when the result is not LP_OK, else "" */
    /* Since 1.2. lp_picture: 1 when the frame does not decode cleanly and the
     * picture is FFmpeg's concealed one, else 0. lp_contact_sheet: the
     * thumbnails that are concealed pictures. */
    int32_t concealed;
    /* Since 1.2. lp_contact_sheet: the times left out because no picture of
     * their interval decodes; 0 from lp_picture. */
    int32_t skipped;
} lp_picture_info;
LP_STATIC_ASSERT(sizeof(lp_picture_info) == 304, lp_picture_info_is_304_bytes);

/* What the first key frame's picture is, as `localplayer info` names it:
 * 24 bytes. */
typedef struct lp_video_description {
    char codec[16]; /* "h264", "hevc" or "mjpeg" */
    int32_t width;  /* pixels, 0 when the key frame does not decode */
    int32_t height;
} lp_video_description;
LP_STATIC_ASSERT(sizeof(lp_video_description) == 24, lp_video_description_is_24_bytes);

LP_API uint32_t LP_CALL lp_media_version(void);

/* Fills *video (size: sizeof *video) from the first key frame among the
 * first 2000 records. Returns LP_OK; LP_ERR_INVALID_ARG for a null pointer
 * or a wrong size; LP_ERR_NULL_PATH, LP_ERR_UNSUPPORTED_FILE or
 * LP_ERR_OPEN_FAILED as lp_open; LP_ERR_NO_PICTURE when no key frame there
 * names a codec. */
LP_API int32_t LP_CALL lp_describe_video(const char* path, lp_video_description* video,
                                         uint32_t size);

/* Writes the decoded picture of the first frame at or after time_ms (Unix
 * milliseconds; at or before the first frame, the first picture) to the
 * file `output` in `format` (LP_PICTURE_BMP or LP_PICTURE_PNG), the frame
 * that `localplayer snapshot --at` takes. When that frame does not decode
 * cleanly the picture is FFmpeg's concealed one, and info->concealed says
 * so. An existing file is replaced; the
 * file appears whole or not at all. Fills *info (size: sizeof *info).
 * Returns LP_OK; LP_ERR_INVALID_ARG for a null pointer, a wrong size or
 * format; LP_ERR_NULL_PATH, LP_ERR_UNSUPPORTED_FILE or LP_ERR_OPEN_FAILED as
 * lp_open; LP_ERR_NO_PICTURE, also when no picture of the frame decodes;
 * LP_ERR_WRITE_FAILED; LP_FAILED when the decoder library gave no picture. */
LP_API int32_t LP_CALL lp_picture(const char* path, int64_t time_ms, int32_t format,
                                  const char* output, lp_picture_info* info, uint32_t size);

/* As lp_picture, into a buffer of info->bytes bytes that *data points at
 * afterwards (NULL on failure), in any of the formats; lp_picture_free
 * releases it. */
LP_API int32_t LP_CALL lp_picture_data(const char* path, int64_t time_ms, int32_t format,
                                       uint8_t** data, lp_picture_info* info, uint32_t size);

/* As lp_picture and lp_picture_data, from the records of the salvage scan
 * (lp_index_salvage) for a recording whose description is damaged: the
 * picture of the first frame at or after time_ms whose key frame the scan
 * found, decoded with FFmpeg straight from the file, the one `localplayer
 * snapshot --salvage --at` takes. They return as those, LP_ERR_OPEN_FAILED
 * only for a file that cannot be read, and LP_ERR_NO_PICTURE also when the
 * scan finds no picture. Since 1.2. */
LP_API int32_t LP_CALL lp_picture_salvage(const char* path, int64_t time_ms, int32_t format,
                                          const char* output, lp_picture_info* info, uint32_t size);
LP_API int32_t LP_CALL lp_picture_data_salvage(const char* path, int64_t time_ms, int32_t format,
                                               uint8_t** data, lp_picture_info* info,
                                               uint32_t size);

/* What a contact sheet covers: 32 bytes. */
typedef struct lp_sheet_request {
    int64_t from_ms; /* Unix milliseconds; at or before the first frame: from the first picture */
    int64_t to_ms;   /* Unix milliseconds before which it ends; LP_SHEET_TO_END: the last picture */
    int64_t every_ms; /* a picture each; 0: sixteen pictures evenly */
    int32_t columns;  /* thumbnails in a row, 1 to 64 (the command line's default is 4) */
    int32_t width;    /* of a thumbnail, 16 to 4096 pixels (320) */
} lp_sheet_request;
LP_STATIC_ASSERT(sizeof(lp_sheet_request) == 32, lp_sheet_request_is_32_bytes);
#define LP_SHEET_TO_END INT64_MAX

/* Writes the contact sheet of the request as a PNG file to `output`, the
 * one `localplayer snapshot --sheet` writes for the same times: the
 * distinct pictures at from_ms, from_ms + every_ms, ... up to to_ms, each
 * with its local time below it, at most 400. From a damaged recording a
 * picture that does not decode gives way to the first of its interval (up
 * to the next time) that decodes cleanly, else to FFmpeg's concealed
 * picture, marked "concealed" on the sheet, else it is left out. info
 * (size: sizeof *info) gives the sheet's size, the first picture's time and
 * the counts of concealed and left out pictures. Returns as
 * lp_picture, and LP_ERR_INVALID_ARG also for a request out of range or of
 * more than 400 pictures, LP_ERR_NO_PICTURE for no picture in the times, or none there that decodes. */
LP_API int32_t LP_CALL lp_contact_sheet(const char* path, const lp_sheet_request* request,
                                        uint32_t request_size, const char* output,
                                        lp_picture_info* info, uint32_t size);

/* Releases a buffer of lp_picture_data; NULL does nothing. */
LP_API void LP_CALL lp_picture_free(uint8_t* data);

/* Containers of lp_export. */
#define LP_CONTAINER_BY_NAME 0 /* by the output's extension: .mp4 or .mkv */
#define LP_CONTAINER_MP4 1
#define LP_CONTAINER_MATROSKA 2

/* What to export, as `localplayer export` takes it: 168 bytes and the two
 * pointers (160 and the pointers up to 1.1, without salvage, which
 * lp_export still takes). A record of zeros but for the paths exports the
 * whole recording, by the output's extension, with its audio. Since 1.1. */
typedef struct lp_export_request {
    const char* input;  /* the recording */
    const char* output; /* the file to write; replaced only with overwrite */
    /* The start and the end (the first frame time left out) as Unix
     * milliseconds, 0 when not given; or instead as text in lp_parse_time's
     * syntax (`localplayer export --from/--to`), "" when not given. Not both
     * for one end. The export starts at the key frame at or before the
     * start. */
    int64_t from_ms;
    int64_t to_ms;
    char from[64];
    char to[64];
    int32_t container;  /* LP_CONTAINER_BY_NAME, LP_CONTAINER_MP4 or LP_CONTAINER_MATROSKA */
    int32_t close_gaps; /* non-zero: the pauses between sections are left out */
    int32_t no_audio;   /* non-zero: no audio track */
    int32_t overwrite;  /* non-zero: an existing output file is replaced */
    /* Since 1.2. Non-zero: the records of the salvage scan (`localplayer
     * export --salvage`), for a recording whose description is damaged;
     * without sections, times from the records themselves. */
    int32_t salvage;
    int32_t reserved; /* 0 */
} lp_export_request;
LP_STATIC_ASSERT(sizeof(lp_export_request) == 168 + 2 * sizeof(const char*),
                 lp_export_request_is_168_bytes_and_two_pointers);
/* The size of a request of 1.1, which lp_export takes as one without salvage. */
#define LP_EXPORT_REQUEST_1_1_SIZE (160 + 2 * sizeof(const char*))

/* What lp_export made: 1112 bytes. Since 1.1. */
typedef struct lp_export_result {
    int64_t frames;      /* video frames written */
    int64_t bytes;       /* the file's length */
    int64_t first_ms;    /* Unix milliseconds of the first frame written */
    int64_t last_ms;     /* and of the last */
    int64_t duration_ms; /* the file's length in time */
    int32_t width;       /* of the pictures */
    int32_t height;
    int32_t chapters;     /* one for each section exported */
    int32_t sample_rate;  /* of the audio track; 0 without one */
    char video_codec[16]; /* "h264", "hevc" or "mjpeg" */
    char audio_codec[16]; /* "aac" or the payloads' "pcm_s16le", ...; "" without audio */
    /* With LP_OK the notes and warnings `localplayer export` prints (where
     * it starts, audio left out, gaps shortened), each line ending in '\n',
     * lines that do not fit left out; else the cause in words. */
    char message[1024];
} lp_export_result;
LP_STATIC_ASSERT(sizeof(lp_export_result) == 1112, lp_export_result_is_1112_bytes);

/* Asked about ten times a second during lp_export, on its thread, with the
 * frame records written and planned (0 until the plan is made); non-zero
 * stops the export. */
typedef int32_t(LP_CALL* lp_export_progress)(int64_t written, int64_t planned, void* user);

/* Exports the request's part of the recording to an MP4 or Matroska file,
 * the file `localplayer export` writes: the video payloads as they are, the
 * audio as AAC in MP4 and as it is in Matroska, a chapter for each section.
 * The file appears whole or not at all. progress may be NULL. Fills *result
 * (size: sizeof *result). Returns LP_OK; LP_ERR_INVALID_ARG for a null
 * pointer, a wrong size, an unknown container or extension, an output that
 * names the recording, a time text of no accepted form, both forms of one
 * time or an end before the start; LP_ERR_NULL_PATH, LP_ERR_UNSUPPORTED_FILE
 * or LP_ERR_OPEN_FAILED as lp_open; LP_ERR_OUT_OF_RANGE; LP_ERR_OUTPUT_EXISTS;
 * LP_ERR_WRITE_FAILED; LP_ERR_CANCELLED; LP_FAILED for a recording the
 * export cannot take (no frame record, no codec it knows). */
LP_API int32_t LP_CALL lp_export(const lp_export_request* request, uint32_t request_size,
                                 lp_export_progress progress, void* user, lp_export_result* result,
                                 uint32_t result_size);

#ifdef __cplusplus
}
#endif

#endif
