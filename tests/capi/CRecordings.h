/* What the C programs that test the media C interface need of a recording:
 * a path in a folder, and where the command line's relative times count
 * from. */
#ifndef TESTS_CAPI_C_RECORDINGS_H
#define TESTS_CAPI_C_RECORDINGS_H

#include <stdio.h>

#include "localplayer.h"

static void path_in(char* out, size_t size, const char* folder, const char* name) {
    snprintf(out, size, "%s/%s", folder, name);
}

/* Copies `recording` to `copy` with `count` bytes from `offset` on
 * overwritten, as a damaged description is; 0 when it worked. */
static int damaged_copy(const char* recording, const char* copy, long offset, long count) {
    FILE* in = fopen(recording, "rb");
    FILE* out = fopen(copy, "wb");
    long at = 0;
    int c;
    int failed = in == NULL || out == NULL;
    while (!failed && (c = fgetc(in)) != EOF) {
        if (at >= offset && at < offset + count) {
            c = (int)((at * 151 + 89) & 0xff);
        }
        failed = fputc(c, out) == EOF;
        ++at;
    }
    if (in != NULL) {
        fclose(in);
    }
    if (out != NULL && fclose(out) != 0) {
        failed = 1;
    }
    return failed;
}

/* Unix milliseconds of the recording's first video frame; -1 without one. */
static int64_t first_video_ms(const char* recording) {
    lp_index* index = NULL;
    lp_record record;
    int64_t first = -1;
    if (lp_index_open(recording, &index) != LP_OK) {
        return -1;
    }
    while (first < 0 && lp_index_next(index, &record, sizeof record) == LP_OK) {
        if (record.counted) {
            first = (int64_t)record.time_sec * 1000 + record.time_ms;
        }
    }
    lp_index_close(index);
    return first;
}

#endif
