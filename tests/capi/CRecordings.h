/* What the C programs that test the media C interface need of a recording:
 * a path in a folder, and where the command line's relative times count
 * from. */
#ifndef LOCALPLAYER_TESTS_C_RECORDINGS_H
#define LOCALPLAYER_TESTS_C_RECORDINGS_H

#include <stdio.h>

#include "localplayer.h"

static void path_in(char* out, size_t size, const char* folder, const char* name) {
    snprintf(out, size, "%s/%s", folder, name);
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
