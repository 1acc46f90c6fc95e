/* The media C interface, driven from C through localplayer_media.h alone:
 * the picture at a time equals the one `localplayer snapshot --at` writes,
 * as BMP and PNG, into a file and into a buffer, and each error has its code;
 * the video's codec and size are the ones `localplayer info` gives, and the
 * contact sheet is the one `localplayer snapshot --sheet` writes; from
 * damaged copies the concealed and left out pictures are counted.
 *   c_media_interface_test SAMPLES_DIR SCRATCH_DIR LOCALPLAYER_TOOL */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CChecks.h"
#include "CRecordings.h"
#include "localplayer_media.h"

/* Runs the C entry points and the command line tool over the same recordings and compares their
   output byte for byte. main fills these globals from its arguments, and the tests build from them
   the paths they read, damage and write. A tool run goes through run_tool and system(), its file
   comes back through read_file, and same_bytes compares it with the library's file or buffer. The
   tool takes times relative to the recording's start while the library takes Unix milliseconds, so
   the tests add first_video_ms to get from one to the other. The scratch folder is shared, so a
   test that expects no output first removes what may lie there. */
static const char* g_samples;
static const char* g_scratch;
static const char* g_tool;

/* A length of -1 means the file could not be read. The data of read_file belongs to the caller and
   goes to free(); a Bytes set up around a library buffer only borrows it, and that buffer goes to
   lp_picture_free(). */
typedef struct Bytes {
    unsigned char* data;
    long length;
} Bytes;

static Bytes read_file(const char* path) {
    Bytes bytes = {NULL, -1};
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        return bytes;
    }
    fseek(file, 0, SEEK_END);
    bytes.length = ftell(file);
    fseek(file, 0, SEEK_SET);
    /* At least one byte is asked for, because malloc(0) may return NULL even when nothing went
       wrong. */
    bytes.data = (unsigned char*)malloc(bytes.length > 0 ? (size_t)bytes.length : 1);
    /* A short read is reported as length -1 too, but the data stays allocated, so callers free it
       either way. */
    if (fread(bytes.data, 1, (size_t)bytes.length, file) != (size_t)bytes.length) {
        bytes.length = -1;
    }
    fclose(file);
    return bytes;
}

static int exists(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file != NULL) {
        fclose(file);
    }
    return file != NULL;
}

/* `localplayer snapshot` with the arguments; 0 when it worked. */
static int run_tool(const char* arguments) {
    char command[4096];
    /* Only the tool's own path is quoted here. The arguments go in as they are, so callers quote
       the paths in them. A full 3072 byte argument string leaves about a thousand bytes for the
       tool's path and the fixed words. */
    snprintf(command, sizeof command, "\"%s\" snapshot %s -y -q", g_tool, arguments);
    return system(command);
}

/* The command line's picture at `at`, written to `out`; 0 when it worked. */
static int snapshot(const char* recording, const char* at, const char* out) {
    char arguments[3072];
    snprintf(arguments, sizeof arguments, "\"%s\" --at %s -o \"%s\"", recording, at, out);
    return run_tool(arguments);
}

static int same_bytes(Bytes a, Bytes b) {
    /* The test for a length of at least 0 comes first: two failed reads both carry -1 and would
       otherwise count as equal lengths, and -1 cast to size_t would make memcmp run over huge
       memory. */
    return a.length >= 0 && a.length == b.length && memcmp(a.data, b.data, (size_t)a.length) == 0;
}

/* Each sample, at its start, a time between frames and a time past a gap. */
static void test_pictures_equal_the_command_lines(void) {
    static const char* const samples[] = {"sample.qrd", "sample.kt7", "sample-h265.qrd"};
    /* Each text goes unchanged both to the tool and to lp_parse_time, so the two have to read
       "1:00.5" alike, as 60500 ms after the first frame. */
    static const char* const times[] = {"0", "2.5", "1:00.5"};
    static const struct {
        int32_t format;
        const char* extension;
    } formats[] = {{LP_PICTURE_BMP, "bmp"}, {LP_PICTURE_PNG, "png"}};
    size_t s, t, f;
    for (s = 0; s < sizeof samples / sizeof *samples; ++s) {
        char recording[1024];
        /* The comma operator builds the path before first_video_ms opens it, and still lets
           `first` be const. */
        const int64_t first = (path_in(recording, sizeof recording, g_samples, samples[s]),
                               first_video_ms(recording));
        /* first_video_ms gives -1 when the recording does not open or has no video frame, which
           would make the times below meaningless. */
        CHECK(first > 0);
        for (t = 0; t < sizeof times / sizeof *times; ++t) {
            for (f = 0; f < sizeof formats / sizeof *formats; ++f) {
                char name[64], expected_path[1024], actual_path[1024];
                int64_t at = 0;
                lp_picture_info info;
                uint8_t* data = NULL;
                Bytes expected, actual;
                /* The indexes and the extension give each combination its own file, for instance
                   "cli-1-2.bmp" for the second sample at the third time. */
                snprintf(name, sizeof name, "cli-%u-%u.%s", (unsigned)s, (unsigned)t,
                         formats[f].extension);
                path_in(expected_path, sizeof expected_path, g_scratch, name);
                /* Swaps the prefix for one of the same length, so "cli-1-2.bmp" becomes
                   "lib-1-2.bmp". With separate files the comparison cannot read the tool's picture
                   twice. */
                name[0] = 'l', name[1] = 'i', name[2] = 'b';
                path_in(actual_path, sizeof actual_path, g_scratch, name);
                CHECK_EQ(0, snapshot(recording, times[t], expected_path));
                CHECK_EQ(LP_OK, lp_parse_time(times[t], first, &at));
                CHECK_EQ(LP_OK, lp_picture(recording, at, formats[f].format, actual_path, &info,
                                           sizeof info));
                CHECK(strcmp(info.message, "") == 0);
                /* The picture is one at or after the time asked for, not the nearest one before
                   it. */
                CHECK(info.time_ms >= at && info.width > 0 && info.height > 0 && info.offset >= 0);
                expected = read_file(expected_path);
                actual = read_file(actual_path);
                CHECK(same_bytes(expected, actual));
                CHECK_EQ(expected.length, info.bytes);
                /* This call fills `info` anew, so the bytes used below are the size of the buffer
                   and not of the file written before. */
                CHECK_EQ(LP_OK, lp_picture_data(recording, at, formats[f].format, &data, &info,
                                                sizeof info));
                {
                    Bytes buffer;
                    buffer.data = data;
                    buffer.length = (long)info.bytes;
                    CHECK(same_bytes(expected, buffer));
                }
                lp_picture_free(data);
                free(expected.data);
                free(actual.data);
            }
        }
    }
}

/* The raw picture is the bitmap's pixels: rows of red, green and blue. */
static void test_rgb_is_the_bitmaps_pixels(void) {
    char recording[1024];
    uint8_t* rgb = NULL;
    uint8_t* bmp = NULL;
    lp_picture_info rgb_info, bmp_info;
    const int64_t first =
        (path_in(recording, sizeof recording, g_samples, "sample.qrd"), first_video_ms(recording));
    CHECK_EQ(LP_OK, lp_picture_data(recording, first + 2500, LP_PICTURE_RGB, &rgb, &rgb_info,
                                    sizeof rgb_info));
    CHECK_EQ(LP_OK, lp_picture_data(recording, first + 2500, LP_PICTURE_BMP, &bmp, &bmp_info,
                                    sizeof bmp_info));
    /* Three bytes a pixel and no padding at the row ends: 640 by 360 gives 691200 bytes. */
    CHECK_EQ((int64_t)rgb_info.width * rgb_info.height * 3, rgb_info.bytes);
    CHECK_EQ(bmp_info.time_ms, rgb_info.time_ms);
    /* 54 bytes are the bitmap's file header of 14 and its info header of 40. Beyond that size the
       header fields read below lie inside the buffer. */
    if (rgb != NULL && bmp != NULL && bmp_info.bytes > 54) {
        /* A 24-bit bitmap stores blue, green, red, bottom row first. */
        const uint32_t pixels = (uint32_t)bmp[10] | (uint32_t)bmp[11] << 8 |
                                (uint32_t)bmp[12] << 16 | (uint32_t)bmp[13] << 24;
        /* The bits per pixel stand in bytes 28 and 29 of the file, low byte first. */
        const int bits = bmp[28] | bmp[29] << 8;
        /* Bitmap rows are padded to a multiple of four bytes. At 24 bits a width of 640 needs 1920
           and no padding, while 641 would need 1923 and be rounded up to 1924. */
        const long stride = ((long)rgb_info.width * (bits / 8) + 3) / 4 * 4;
        const uint8_t* bottom_left = bmp + pixels;
        /* The bitmap's first stored row is the lowest one, so its counterpart is the last row
           here: at 640 by 360 it starts at 359 * 640 * 3 = 689280. */
        const uint8_t* last_row = rgb + (long)(rgb_info.height - 1) * rgb_info.width * 3;
        CHECK(bits == 24 || bits == 32);
        CHECK(bmp_info.bytes >= (int64_t)pixels + stride * rgb_info.height);
        /* The indexes run in opposite directions because blue comes first in the bitmap and red
           comes first in the raw picture. */
        CHECK_EQ(bottom_left[2], last_row[0]);
        CHECK_EQ(bottom_left[1], last_row[1]);
        CHECK_EQ(bottom_left[0], last_row[2]);
    }
    lp_picture_free(rgb);
    lp_picture_free(bmp);
}

static void test_errors_have_their_codes(void) {
    char recording[1024], output[1024], missing[1024], unsupported[1024], nowhere[1024];
    lp_picture_info info;
    /* Starts as some address other than NULL, so that the NULL found after the refused format
       shows that the call itself cleared it. */
    uint8_t* data = (uint8_t*)&info;
    path_in(recording, sizeof recording, g_samples, "sample.qrd");
    path_in(output, sizeof output, g_scratch, "error.png");
    path_in(missing, sizeof missing, g_scratch, "missing.qrd");
    path_in(unsupported, sizeof unsupported, g_scratch, "recording.mp4");
    path_in(nowhere, sizeof nowhere, g_scratch, "no-such-folder/picture.png");
    /* A picture left from an earlier run would fail the check further down that none of these
       calls wrote the output. */
    remove(output);

    CHECK_EQ(LP_ERR_INVALID_ARG, lp_picture(recording, 0, LP_PICTURE_PNG, output, NULL, 0));
    /* One byte less than the structure is refused, whereas test_damaged_pictures_are_counted
       passes the smaller size 296 and is served. Sizes are thus matched against known layouts, not
       merely capped. */
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_picture(recording, 0, LP_PICTURE_PNG, output, &info, sizeof info - 1));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_picture(recording, 0, 7, output, &info, sizeof info));
    /* Raw pixels are refused for a file; test_rgb_is_the_bitmaps_pixels gets them through the
       buffer call. */
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_picture(recording, 0, LP_PICTURE_RGB, output, &info, sizeof info));
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_picture(recording, 0, LP_PICTURE_PNG, NULL, &info, sizeof info));
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_picture_data(recording, 0, LP_PICTURE_PNG, NULL, &info, sizeof info));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_picture_data(recording, 0, 7, &data, &info, sizeof info));
    CHECK(data == NULL);

    CHECK_EQ(LP_ERR_NULL_PATH, lp_picture(NULL, 0, LP_PICTURE_PNG, output, &info, sizeof info));
    /* This program creates neither this file nor the missing one. The ending alone makes the
       difference: ".mp4" is unsupported, while ".qrd" gets as far as a failed open. */
    CHECK_EQ(LP_ERR_UNSUPPORTED_FILE,
             lp_picture(unsupported, 0, LP_PICTURE_PNG, output, &info, sizeof info));
    CHECK_EQ(LP_ERR_OPEN_FAILED,
             lp_picture(missing, 0, LP_PICTURE_PNG, output, &info, sizeof info));
    CHECK(strlen(info.message) > 0);
    /* Ten hours after the end of a recording of minutes. */
    CHECK_EQ(LP_ERR_NO_PICTURE, lp_picture(recording, first_video_ms(recording) + 36000000,
                                           LP_PICTURE_PNG, output, &info, sizeof info));
    CHECK(strstr(info.message, "no picture") != NULL);
    /* Without a picture the time is -1, so a caller cannot take a leftover value for a real one. */
    CHECK_EQ(-1, info.time_ms);
    CHECK(!exists(output));
    /* Time 0 lies long before the recording but still finds a picture, so the call gets as far as
       writing and fails there, on the folder that does not exist. */
    CHECK_EQ(LP_ERR_WRITE_FAILED,
             lp_picture(recording, 0, LP_PICTURE_PNG, nowhere, &info, sizeof info));
    CHECK(strstr(info.message, "no-such-folder") != NULL);
    CHECK_EQ(LP_ERR_NO_PICTURE, lp_picture_data(recording, first_video_ms(recording) + 36000000,
                                                LP_PICTURE_BMP, &data, &info, sizeof info));
    CHECK(data == NULL);
}

/* A copy whose ".kt7" header text is overwritten opens for no player: the
 * salvage pictures are the files `snapshot --salvage --at` writes, into a
 * file and a buffer; past the last frame there is none. */
static void test_salvaged_pictures_equal_the_command_lines(void) {
    static const char* const times[] = {"0", "2.5", "1:00.5"};
    char recording[1024], copy[1024], expected_path[1024], actual_path[1024];
    char arguments[3072];
    lp_picture_info info;
    uint8_t* data = NULL;
    size_t t;
    int64_t first;
    path_in(recording, sizeof recording, g_samples, "sample.kt7");
    path_in(copy, sizeof copy, g_scratch, "header-text.kt7");
    path_in(expected_path, sizeof expected_path, g_scratch, "salvage-cli.png");
    path_in(actual_path, sizeof actual_path, g_scratch, "salvage-lib.png");
    /* Overwrites the bytes at offsets 16 to 60; the copy keeps its length, so the records stay
       where they were. */
    CHECK_EQ(0, damaged_copy(recording, copy, 16, 45));
    /* Taken from the intact sample, since the copy does not open in the ordinary way. */
    first = first_video_ms(recording);
    /* The ordinary call has to fail on this copy, or the comparisons below would say nothing about
       salvaging. */
    CHECK(lp_picture(copy, first, LP_PICTURE_PNG, actual_path, &info, sizeof info) != LP_OK);
    for (t = 0; t < sizeof times / sizeof *times; ++t) {
        /* The same three times as the texts above, written out in milliseconds: 0, 2500 and 60500. */
        const int64_t at = first + (t == 0 ? 0 : t == 1 ? 2500 : 60500);
        Bytes expected, actual, buffer;
        snprintf(arguments, sizeof arguments, "--salvage \"%s\" --at %s -o \"%s\"", copy, times[t],
                 expected_path);
        CHECK_EQ(0, run_tool(arguments));
        CHECK_EQ(LP_OK,
                 lp_picture_salvage(copy, at, LP_PICTURE_PNG, actual_path, &info, sizeof info));
        /* The picture may lie up to 79 ms after the time asked for, so a salvage that skipped
           further ahead would show here. */
        CHECK(info.time_ms >= at && info.time_ms < at + 80);
        CHECK_EQ(640, info.width);
        expected = read_file(expected_path);
        actual = read_file(actual_path);
        CHECK(same_bytes(expected, actual));
        CHECK_EQ(LP_OK,
                 lp_picture_data_salvage(copy, at, LP_PICTURE_PNG, &data, &info, sizeof info));
        buffer.data = data;
        buffer.length = info.bytes;
        CHECK(same_bytes(expected, buffer));
        lp_picture_free(data);
        free(expected.data);
        free(actual.data);
    }
    /* The loop left its last picture here. Once it is gone, the check below shows that the failing
       call wrote none. */
    remove(actual_path);
    CHECK_EQ(LP_ERR_NO_PICTURE, lp_picture_salvage(copy, first + 36000000, LP_PICTURE_PNG,
                                                   actual_path, &info, sizeof info));
    CHECK(!exists(actual_path));
    CHECK_EQ(LP_ERR_NULL_PATH,
             lp_picture_salvage(NULL, first, LP_PICTURE_PNG, actual_path, &info, sizeof info));
    CHECK_EQ(LP_ERR_UNSUPPORTED_FILE, lp_picture_salvage("recording.mp4", first, LP_PICTURE_PNG,
                                                         actual_path, &info, sizeof info));
    /* `data` still holds the address freed in the loop, so finding NULL afterwards proves that the
       refused call reset it. */
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_picture_data_salvage(copy, first, 7, &data, &info, sizeof info));
    CHECK(data == NULL);
}

/* The sheet of the whole recording and of a span at an interval, as the
 * command line writes them; requests out of range. */
static void test_sheets_equal_the_command_lines(void) {
    /* A -1 stands for a limit that is not given, and an interval of 0 leaves the choice to the
       library. The first case runs the tool without options, so its 4 columns and width of 320
       have to match the tool's defaults. */
    static const struct {
        const char* options;
        int64_t from_s, to_s, every_s;
        int32_t columns, width;
    } cases[] = {{"", -1, -1, 0, 4, 320},
                 {"--from 10 --to 1:30 --every 20 --columns 3 --width 160", 10, 90, 20, 3, 160}};
    char recording[1024], expected_path[1024], actual_path[1024], arguments[3072];
    const int64_t first =
        (path_in(recording, sizeof recording, g_samples, "sample.qrd"), first_video_ms(recording));
    lp_sheet_request request;
    lp_picture_info info;
    size_t i;
    path_in(expected_path, sizeof expected_path, g_scratch, "cli-sheet.png");
    path_in(actual_path, sizeof actual_path, g_scratch, "lib-sheet.png");
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        Bytes expected, actual;
        snprintf(arguments, sizeof arguments, "\"%s\" --sheet \"%s\" %s", recording, expected_path,
                 cases[i].options);
        CHECK_EQ(0, run_tool(arguments));
        /* Turns seconds from the start into Unix milliseconds: 10 becomes first + 10000 and 1:30,
           given as 90, becomes first + 90000. A start of 0 lies before any frame and so takes in
           the whole recording. */
        request.from_ms = cases[i].from_s < 0 ? 0 : first + cases[i].from_s * 1000;
        request.to_ms = cases[i].to_s < 0 ? LP_SHEET_TO_END : first + cases[i].to_s * 1000;
        request.every_ms = cases[i].every_s * 1000;
        request.columns = cases[i].columns;
        request.width = cases[i].width;
        CHECK_EQ(LP_OK, lp_contact_sheet(recording, &request, sizeof request, actual_path, &info,
                                         sizeof info));
        expected = read_file(expected_path);
        actual = read_file(actual_path);
        /* The length is checked as well, because two empty files would count as equal. */
        CHECK(expected.length > 0 && same_bytes(expected, actual));
        CHECK(info.width > 0 && info.height > 0 && info.time_ms >= first);
        free(expected.data);
        free(actual.data);
    }
    remove(actual_path);
    /* The width stays 160 from the last case, so the 0 columns are all that is wrong with this
       request. The calls after it likewise change one thing at a time. */
    request.from_ms = 0;
    request.to_ms = LP_SHEET_TO_END;
    request.every_ms = 0;
    request.columns = 0;
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_contact_sheet(recording, &request, sizeof request, actual_path,
                                                  &info, sizeof info));
    request.columns = 4;
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_contact_sheet(recording, &request, sizeof request - 1,
                                                  actual_path, &info, sizeof info));
    request.every_ms = 1; /* a picture each millisecond: far more than 400 */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_contact_sheet(recording, &request, sizeof request, actual_path,
                                                  &info, sizeof info));
    CHECK(strstr(info.message, "400") != NULL);
    /* Back to the interval the library chooses, so that the start after the recording's end is
       what fails the next call. */
    request.every_ms = 0;
    request.from_ms = first + 36000000;
    CHECK_EQ(LP_ERR_NO_PICTURE, lp_contact_sheet(recording, &request, sizeof request, actual_path,
                                                 &info, sizeof info));
    CHECK(!exists(actual_path));
}

/* As `localplayer info` describes the samples' video. */
static void test_the_video_is_described_as_info_does(void) {
    static const struct {
        const char* sample;
        const char* codec;
    } cases[] = {{"sample.qrd", "h264"}, {"sample.kt7", "h264"}, {"sample-h265.qrd", "hevc"}};
    char recording[1024], missing[1024];
    lp_video_description video;
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        path_in(recording, sizeof recording, g_samples, cases[i].sample);
        CHECK_EQ(LP_OK, lp_describe_video(recording, &video, sizeof video));
        CHECK(strcmp(video.codec, cases[i].codec) == 0);
        CHECK_EQ(640, video.width);
        CHECK_EQ(360, video.height);
    }
    path_in(missing, sizeof missing, g_scratch, "missing.kt7");
    /* `recording` still names the last sample of the loop, so the path is valid and only the NULL
       or the size can be refused. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_describe_video(recording, NULL, sizeof video));
    /* A size one byte too large is refused as well, not just one that is too small. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_describe_video(recording, &video, sizeof video + 1));
    CHECK_EQ(LP_ERR_NULL_PATH, lp_describe_video(NULL, &video, sizeof video));
    CHECK_EQ(LP_ERR_OPEN_FAILED, lp_describe_video(missing, &video, sizeof video));
}

/* The record `number` (from 1) of the recording. */
static lp_record record_of(const char* recording, int number) {
    lp_index* index = NULL;
    lp_record record;
    int i;
    /* A recording that does not open gives a record of zeros instead of stack garbage. */
    memset(&record, 0, sizeof record);
    if (lp_index_open(recording, &index) != LP_OK) {
        return record;
    }
    /* The body is empty because each lp_index_next overwrites `record`; after ten rounds it holds
       the tenth. */
    for (i = 0; i < number && lp_index_next(index, &record, sizeof record) == LP_OK; ++i) {
    }
    lp_index_close(index);
    return record;
}

/* A copy of the sample with `count` bytes of the video payload of record
 * `number` inverted, `into` bytes in. */
static void write_damaged(const char* sample, const char* copy, int number, long into, long count) {
    const lp_record record = record_of(sample, number);
    Bytes bytes = read_file(sample);
    FILE* file = fopen(copy, "wb");
    long i;
    CHECK(bytes.length > 0 && file != NULL);
    for (i = 0; i < count; ++i) {
        /* The video payload starts 24 bytes after the record's offset, so an `into` of 40 begins
           at file_offset + 64. XOR with 0xFF changes every byte it touches, whatever its value,
           and leaves the file's length and the other records alone. */
        bytes.data[record.file_offset + 24 + into + i] ^= 0xFF;
    }
    CHECK_EQ((size_t)bytes.length, fwrite(bytes.data, 1, (size_t)bytes.length, file));
    fclose(file);
    free(bytes.data);
}

/* Garbled P-frames from frame 10 give concealed pictures up to the next key
 * frame; an undecodable key frame (frame 51) gives none, so the sheet
 * leaves its second out. A host of version 1.0 still passes its size. */
static void test_damaged_pictures_are_counted(void) {
    char sample[1024], garbled[1024], key[1024], output[1024], expected_path[1024], arguments[3072];
    const int64_t first =
        (path_in(sample, sizeof sample, g_samples, "sample.qrd"), first_video_ms(sample));
    lp_picture_info info;
    lp_sheet_request request;
    Bytes expected, actual;
    /* As large as the current structure, so there is room behind the older size in which a write
       too far would show. */
    unsigned char old[sizeof info];
    path_in(garbled, sizeof garbled, g_scratch, "garbled.qrd");
    path_in(key, sizeof key, g_scratch, "key.qrd");
    path_in(output, sizeof output, g_scratch, "damaged.png");
    path_in(expected_path, sizeof expected_path, g_scratch, "cli-damaged.png");
    /* Sixteen bytes from the middle of the tenth record. Frames are 40 ms apart, so it is shown at
       9 * 40 = 360 ms, the time asked for below; 200 ms lies before the damage. */
    write_damaged(sample, garbled, 10, record_of(sample, 10).video_length / 2, 16);
    write_damaged(sample, key, 51, 40, 2000);

    CHECK_EQ(LP_OK, lp_picture(garbled, first + 360, LP_PICTURE_PNG, output, &info, sizeof info));
    CHECK_EQ(1, info.concealed);
    CHECK_EQ(0, info.skipped);
    CHECK_EQ(LP_OK, lp_picture(garbled, first + 200, LP_PICTURE_PNG, output, &info, sizeof info));
    CHECK_EQ(0, info.concealed);
    memset(old, 0xA5, sizeof old);
    /* 296 is the older structure's size. The bytes from 296 on have to keep the 0xA5 pattern,
       which shows that the library writes no more than the caller said it has. */
    CHECK_EQ(LP_OK, lp_picture(garbled, first + 360, LP_PICTURE_PNG, output,
                               (lp_picture_info*)(void*)old, 296));
    CHECK_EQ(0xA5, old[296]);
    CHECK_EQ(0xA5, old[sizeof old - 1]);
    /* Record 51 is shown at 50 * 40 = 2000 ms, exactly the time asked for, and the call fails
       instead of giving some other picture. */
    CHECK_EQ(LP_ERR_NO_PICTURE,
             lp_picture(key, first + 2000, LP_PICTURE_PNG, output, &info, sizeof info));
    CHECK(strstr(info.message, "does not decode") != NULL);

    request.from_ms = first;
    request.to_ms = first + 4000;
    request.every_ms = 1000;
    request.columns = 4;
    request.width = 160;
    CHECK_EQ(LP_OK, lp_contact_sheet(key, &request, sizeof request, output, &info, sizeof info));
    CHECK_EQ(1, info.skipped);
    CHECK_EQ(0, info.concealed);
    /* The same request in the tool's terms, an interval of 1 s and a span of 4 s, with the columns
       left to its default of 4. Its error output is dropped. */
    snprintf(arguments, sizeof arguments,
             "\"%s\" --sheet \"%s\" --every 1 -t 4 --width 160 2>/dev/null", key, expected_path);
    CHECK_EQ(0, run_tool(arguments));
    expected = read_file(expected_path);
    actual = read_file(output);
    CHECK(expected.length > 0 && same_bytes(expected, actual));
    free(expected.data);
    free(actual.data);
    /* Pictures 200 ms apart: those at 0 and 200 come before the damage at 360, those at 400, 600
       and 800 are concealed, and from 1000 on the next key frame has restored the picture. That
       makes three. */
    request.to_ms = first + 1200;
    request.every_ms = 200;
    CHECK_EQ(LP_OK,
             lp_contact_sheet(garbled, &request, sizeof request, output, &info, sizeof info));
    CHECK_EQ(3, info.concealed);
    CHECK_EQ(0, info.skipped);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s SAMPLES_DIR SCRATCH_DIR LOCALPLAYER_TOOL\n", argv[0]);
        return 2;
    }
    g_samples = argv[1];
    g_scratch = argv[2];
    g_tool = argv[3];
    /* The header's version against that of the library actually linked, so a mismatch shows before
       the structures are used. */
    CHECK_EQ(LP_MEDIA_VERSION, lp_media_version());
    test_pictures_equal_the_command_lines();
    test_rgb_is_the_bitmaps_pixels();
    test_errors_have_their_codes();
    test_salvaged_pictures_equal_the_command_lines();
    test_the_video_is_described_as_info_does();
    test_sheets_equal_the_command_lines();
    test_damaged_pictures_are_counted();
    /* Failed checks are counted while the tests go on, so one run reports them all. Exit code 1
       means failed checks and 2 a wrong call. */
    if (g_failures != 0) {
        fprintf(stderr, "%d checks failed\n", g_failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
