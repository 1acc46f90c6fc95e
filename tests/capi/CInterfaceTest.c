/* The C interface, driven from C through localplayer.h alone: open errors
 * and their codes, the queries, playback to the end through both callbacks,
 * closing while playing, seeking, the record index against the frames that
 * playback hands out, the check and the time syntax.
 *   c_interface_test SAMPLES_DIR SCRATCH_DIR */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "localplayer.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>
#endif

#include "CChecks.h"

/* A lock with a condition: the callbacks fill a Playback on the worker thread. */
typedef struct Waiter {
#if defined(_WIN32)
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE changed;
#else
    pthread_mutex_t lock;
    pthread_cond_t changed;
#endif
} Waiter;

static void waiter_init(Waiter* w) {
#if defined(_WIN32)
    InitializeCriticalSection(&w->lock);
    InitializeConditionVariable(&w->changed);
#else
    pthread_mutex_init(&w->lock, NULL);
    pthread_cond_init(&w->changed, NULL);
#endif
}

/* Windows condition variables have no delete call, so just the critical section is released there.
   Callers close the player first: a callback that still took the lock after this would use a
   destroyed object. */
static void waiter_destroy(Waiter* w) {
#if defined(_WIN32)
    DeleteCriticalSection(&w->lock);
#else
    pthread_cond_destroy(&w->changed);
    pthread_mutex_destroy(&w->lock);
#endif
}

static void waiter_lock(Waiter* w) {
#if defined(_WIN32)
    EnterCriticalSection(&w->lock);
#else
    pthread_mutex_lock(&w->lock);
#endif
}

static void waiter_unlock(Waiter* w) {
#if defined(_WIN32)
    LeaveCriticalSection(&w->lock);
#else
    pthread_mutex_unlock(&w->lock);
#endif
}

/* Wakes every waiter. The callbacks call it with the lock held and after changing their counts, so
   a waiter that rechecks its condition on waking sees the new values. */
static void waiter_signal(Waiter* w) {
#if defined(_WIN32)
    WakeAllConditionVariable(&w->changed);
#else
    pthread_cond_broadcast(&w->changed);
#endif
}

/* Waits with the lock held for up to a second; returns 0 once it timed out. */
static int waiter_wait_a_second(Waiter* w) {
#if defined(_WIN32)
    /* The lock is released during the sleep and held again on return. A wake-up need not mean that
       the awaited state was reached, so callers test their condition again in a loop. */
    return SleepConditionVariableCS(&w->changed, &w->lock, 1000) ? 1 : 0;
#else
    /* pthread_cond_timedwait takes an absolute deadline, not a duration. A condition variable
       initialised with default attributes measures it on CLOCK_REALTIME, so the same clock has to
       be read here. */
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    return pthread_cond_timedwait(&w->changed, &w->lock, &until) == 0;
#endif
}

/* What the two callbacks saw during one playback. The worker thread writes it under the waiter's
   lock, and the test thread takes that lock to read it while the player is open. It must outlive
   the player, which holds a pointer to it. */
typedef struct Playback {
    Waiter waiter;
    long frames;
    long progress_reports;
    long end_reports;
    /* Reports of either kind that came after the first end report; a second end report counts here
       as well as in end_reports. */
    long reports_after_end;
    long key_frames;
    long bad_lengths;
    long progress_time_mismatches;
    /* Time of the latest frame, kept by on_frame so that on_progress can compare its own time with
       it. */
    int32_t last_frame_time;
    lp_frame_info first;
    int32_t min_section;
    int32_t max_section;
} Playback;

static void playback_init(Playback* p) {
    /* The zeroing has to come before waiter_init, or it would wipe the initialised lock. */
    memset(p, 0, sizeof *p);
    waiter_init(&p->waiter);
    /* The minimum starts high and the maximum low so that the first frame replaces both: a first
       frame in section 1 makes each of them 1. */
    p->min_section = 1000;
    p->max_section = -1000;
}

/* Tallies one frame and checks its lengths. It doesn't signal the waiter, because wait_for watches
   the counts that on_progress raises. */
static void LP_CALL on_frame(const lp_frame_info* info, const uint8_t* data, int32_t length,
                             void* user) {
    Playback* p = (Playback*)user;
    waiter_lock(&p->waiter);
    /* Tested before the increment, so that just the first frame is copied. The copy lets the tests
       look at it after the callback has returned. */
    if (p->frames == 0) p->first = *info;
    ++p->frames;
    if (info->key_frame) ++p->key_frames;
    /* The data holds video and audio together: 900 bytes of video with 160 of audio must arrive
       with a length of 1060. */
    if (data == NULL || length != info->video_length + info->audio_length) ++p->bad_lengths;
    if (info->section_no < p->min_section) p->min_section = info->section_no;
    if (info->section_no > p->max_section) p->max_section = info->section_no;
    p->last_frame_time = info->time_sec;
    waiter_unlock(&p->waiter);
}

/* Counts progress and end reports apart. The time comparison needs the frame callback to have run
   first for the same frame; a report sent ahead of its frame would be compared with the previous
   frame's time. */
static void LP_CALL on_progress(int32_t state, int64_t time, void* user) {
    Playback* p = (Playback*)user;
    waiter_lock(&p->waiter);
    /* Checked before end_reports is raised, so the first end report doesn't count as coming after
       itself. */
    if (p->end_reports > 0) ++p->reports_after_end;
    if (state == LP_STATE_END) {
        ++p->end_reports;
        /* The end report must carry time 0, not the time of the last frame. */
        if (time != 0) ++p->progress_time_mismatches;
    } else {
        ++p->progress_reports;
        if (time != p->last_frame_time) ++p->progress_time_mismatches;
    }
    waiter_signal(&p->waiter);
    waiter_unlock(&p->waiter);
}

/* Waits (generously) until the end was reported or at least frames were played. */
static int wait_for(Playback* p, long frames, int end) {
    int seconds = 0;
    int reached = 0;
    waiter_lock(&p->waiter);
    for (;;) {
        /* With end set, the frames argument is ignored. Otherwise progress reports are counted,
           and by then on_frame should have filled in the first frame. */
        reached = end ? p->end_reports > 0 : p->progress_reports >= frames;
        if (reached || seconds >= 120) break;
        /* Just the waits that time out add to the limit. While reports keep arriving the count
           stands still, so a long playback may run for more than 120 seconds, and the wait gives
           up after 120 silent ones. */
        if (!waiter_wait_a_second(&p->waiter)) ++seconds;
    }
    waiter_unlock(&p->waiter);
    return reached;
}

static void path_join(char* out, size_t size, const char* dir, const char* name) {
    snprintf(out, size, "%s/%s", dir, name);
}

/* Opens a sample that is expected to be good. The caller owns the player and has to pass it to
   lp_close. */
static lp_player* open_sample(const char* samples, const char* name) {
    char path[4096];
    lp_player* player = NULL;
    path_join(path, sizeof path, samples, name);
    CHECK_EQ(LP_OK, lp_open(path, &player));
    CHECK(player != NULL);
    return player;
}

/* Registers both callbacks before lp_init and leaves starting to the caller, so p records playback
   from its first frame. p must be initialised already and stay valid until the player is closed. */
static lp_player* open_for_frames(const char* samples, const char* name, Playback* p) {
    lp_player* player = open_sample(samples, name);
    CHECK_EQ(LP_OK, lp_set_progress_callback(player, on_progress, p));
    CHECK_EQ(LP_OK, lp_set_frame_callback(player, on_frame, p));
    CHECK_EQ(LP_OK, lp_init(player, 0));
    return player;
}

/* Replaces the file's content with the text, without its terminating zero. Binary mode keeps the
   bytes unchanged on Windows too. The directory must exist, since fopen doesn't create it. */
static void write_file(const char* path, const char* bytes) {
    FILE* file = fopen(path, "wb");
    CHECK(file != NULL);
    if (file == NULL) return;
    fputs(bytes, file);
    fclose(file);
}

static void test_version_and_texts(void) {
    static const int32_t codes[] = {LP_OK,
                                    LP_FAILED,
                                    LP_ERR_NOT_READY,
                                    LP_ERR_INVALID_ARG,
                                    LP_ERR_NULL_PATH,
                                    LP_ERR_OPEN_FAILED,
                                    LP_ERR_UNSUPPORTED_FILE};
    size_t i;
    CHECK_EQ(LP_VERSION, lp_version());
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        /* 12345 is not among the codes listed, so its text serves as the one for an unknown code.
           Each listed code must have a text that differs from it; the listed texts are not
           compared with one another. */
        CHECK(strcmp(lp_result_text(codes[i]), lp_result_text(12345)) != 0);
    }
}

static void test_open_errors(const char* scratch) {
    struct Case {
        const char* name; /* NULL: a null path */
        /* NULL writes no file, so the path must not exist in the scratch directory. The
           unsupported names do get a file, which shows that they are refused for something other
           than being absent. */
        const char* content;
        int32_t expected;
    };
    static const struct Case cases[] = {
        {NULL, NULL, LP_ERR_NULL_PATH},
        {"clip.mp4", "not a recording", LP_ERR_UNSUPPORTED_FILE},
        {"no-extension", "not a recording", LP_ERR_UNSUPPORTED_FILE},
        {"missing.qrd", NULL, LP_ERR_OPEN_FAILED},
        {"missing.kt7", NULL, LP_ERR_OPEN_FAILED},
        {"garbage.qrd", "this is no chunked recording", LP_ERR_OPEN_FAILED},
        {"garbage.kt7", "this is no indexed recording", LP_ERR_OPEN_FAILED},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char path[4096];
        lp_player* player = (lp_player*)&path; /* overwritten with NULL */
        const char* given = NULL;
        if (cases[i].name != NULL) {
            path_join(path, sizeof path, scratch, cases[i].name);
            if (cases[i].content != NULL) write_file(path, cases[i].content);
            given = path;
        }
        CHECK_EQ(cases[i].expected, lp_open(given, &player));
        CHECK(player == NULL);
    }
    /* Without a place for the handle the call reports the invalid argument, whatever the path is. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_open("x.qrd", NULL));
}

/* A null handle gives LP_ERR_NOT_READY from each call below that returns a result, also where the
   call would otherwise have further arguments to judge. */
static void test_null_handle(void) {
    int64_t a = 0, b = 0;
    int32_t n = 0;
    lp_video_info video;
    lp_audio_info audio;
    CHECK_EQ(LP_ERR_NOT_READY, lp_get_file_info(NULL, &a, &b, &n));
    CHECK_EQ(LP_ERR_NOT_READY, lp_get_section_info(NULL, 1, &a, &b));
    CHECK_EQ(LP_ERR_NOT_READY, lp_get_video_info(NULL, &video, sizeof video));
    CHECK_EQ(LP_ERR_NOT_READY, lp_get_audio_info(NULL, &audio, sizeof audio));
    CHECK_EQ(LP_ERR_NOT_READY, lp_init(NULL, 0));
    CHECK_EQ(LP_ERR_NOT_READY, lp_play(NULL));
    CHECK_EQ(LP_ERR_NOT_READY, lp_pause(NULL));
    CHECK_EQ(LP_ERR_NOT_READY, lp_play_one_frame(NULL));
    CHECK_EQ(LP_ERR_NOT_READY, lp_stop(NULL));
    CHECK_EQ(LP_ERR_NOT_READY, lp_seek(NULL, 0));
    CHECK_EQ(LP_ERR_NOT_READY, lp_set_speed(NULL, 0));
    CHECK_EQ(LP_ERR_NOT_READY, lp_set_volume(NULL, 50));
    CHECK_EQ(LP_ERR_NOT_READY, lp_get_volume(NULL, &n));
    CHECK_EQ(LP_ERR_NOT_READY, lp_snapshot(NULL, "x.bmp"));
    CHECK_EQ(LP_ERR_NOT_READY, lp_set_zoom(NULL, 0, 0, 0, 0));
    CHECK_EQ(LP_ERR_NOT_READY, lp_set_progress_callback(NULL, on_progress, NULL));
    CHECK_EQ(LP_ERR_NOT_READY, lp_set_frame_callback(NULL, on_frame, NULL));
    /* There is no result to compare: the check is that the call returns. */
    lp_close(NULL);
}

static void test_queries(const char* samples) {
    int64_t start = 0, end = 0, first = 0, last = 0;
    int32_t sections = 0, i;
    lp_video_info video;
    lp_audio_info audio;
    lp_player* player = open_sample(samples, "sample.qrd");

    CHECK_EQ(LP_OK, lp_get_file_info(player, &start, &end, &sections));
    CHECK(start > 0 && start < end);
    CHECK_EQ(3, sections);
    /* Sections are numbered from 1, and each must lie within the times of the file. The numbers
       just outside, 0 and 4 for this sample of three sections, are refused below. */
    for (i = 1; i <= sections; ++i) {
        CHECK_EQ(LP_OK, lp_get_section_info(player, i, &first, &last));
        CHECK(start <= first && first <= last && last <= end);
    }
    CHECK_EQ(LP_FAILED, lp_get_section_info(player, 0, &first, &last));
    CHECK_EQ(LP_FAILED, lp_get_section_info(player, sections + 1, &first, &last));
    /* A missing output is an invalid argument, while a section number out of range is a plain
       failure. The two codes are kept apart here. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_get_file_info(player, &start, NULL, &sections));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_get_section_info(player, 1, NULL, &last));

    /* The descriptions need a decoder instance, as with the class. */
    CHECK_EQ(LP_ERR_NOT_READY, lp_get_video_info(player, &video, sizeof video));
    CHECK_EQ(LP_OK, lp_init(player, 1));
    /* The caller passes the size of its structure, and one byte less than the full size is
       refused. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_get_video_info(player, &video, sizeof video - 1));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_get_audio_info(player, NULL, sizeof audio));
    CHECK_EQ(LP_OK, lp_get_video_info(player, &video, sizeof video));
    CHECK_EQ(LP_OK, lp_get_audio_info(player, &audio, sizeof audio));
    CHECK_EQ(1, audio.codec);
    CHECK_EQ(8000, audio.sample_rate);
    CHECK_EQ(16, audio.bits_per_sample);
    CHECK_EQ(1, audio.channels);
    /* The refused 101 comes before the accepted 40, and reading back 40 shows which of them took
       effect. The loop variable i serves as the output. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_set_volume(player, 101));
    CHECK_EQ(LP_OK, lp_set_volume(player, 40));
    CHECK_EQ(LP_OK, lp_get_volume(player, &i));
    CHECK_EQ(40, i);
    CHECK_EQ(LP_FAILED, lp_snapshot(player, NULL));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_set_frame_callback(player, NULL, NULL));
    lp_close(player);

    player = open_sample(samples, "sample.kt7");
    CHECK_EQ(LP_OK, lp_init(player, 1));
    CHECK_EQ(LP_OK, lp_get_video_info(player, &video, sizeof video));
    /* This sample gives a video description but no audio one, which is reported as a failure, not
       as a missing decoder or a bad argument. */
    CHECK_EQ(LP_FAILED, lp_get_audio_info(player, &audio, sizeof audio));
    lp_close(player);
}

static void test_playback_to_the_end(const char* samples, const char* name) {
    Playback p;
    int64_t start = 0, end = 0;
    int32_t sections = 0;
    lp_player* player;
    playback_init(&p);
    player = open_for_frames(samples, name, &p);
    CHECK_EQ(LP_OK, lp_get_file_info(player, &start, &end, &sections));
    CHECK_EQ(LP_OK, lp_play(player));
    CHECK(wait_for(&p, 0, 1));
    /* Closed before the checks, which read p without its lock and so rely on no callback running
       once lp_close has returned. Reports sent during closing are included in the counts. */
    lp_close(player);

    CHECK(p.frames > 0);
    /* One progress report belongs to each frame; the end report is counted separately and doesn't
       disturb the balance. */
    CHECK_EQ(p.frames, p.progress_reports);
    CHECK_EQ(1, p.end_reports);
    CHECK_EQ(0, p.reports_after_end);
    CHECK_EQ(0, p.bad_lengths);
    CHECK_EQ(0, p.progress_time_mismatches);
    CHECK_EQ(1, p.first.key_frame);
    CHECK_EQ(start, p.first.time_sec);
    /* A key frame starts every second of the samples. */
    CHECK(p.key_frames >= p.frames / 30 && p.key_frames <= p.frames / 20);
    /* The lowest and highest section seen must be the first and the last, so playback has to cross
       from section to section instead of stopping after one. */
    CHECK_EQ(1, p.min_section);
    CHECK_EQ(sections, p.max_section);
    waiter_destroy(&p.waiter);
}

static void test_close_while_playing(const char* samples) {
    Playback p;
    lp_player* player;
    playback_init(&p);
    player = open_for_frames(samples, "sample.qrd", &p);
    CHECK_EQ(LP_OK, lp_play(player));
    /* Five progress reports show that the worker is in the middle of playback when the player is
       closed. */
    CHECK(wait_for(&p, 5, 0));
    lp_close(player);
    /* The end is reported, once, before lp_close returns. */
    waiter_lock(&p.waiter);
    CHECK_EQ(1, p.end_reports);
    CHECK_EQ(0, p.reports_after_end);
    waiter_unlock(&p.waiter);
    waiter_destroy(&p.waiter);
}

static void test_seek(const char* samples) {
    Playback p;
    int64_t start = 0, end = 0;
    int32_t sections = 0;
    lp_player* player;
    playback_init(&p);
    player = open_for_frames(samples, "sample.qrd", &p);
    CHECK_EQ(LP_OK, lp_get_file_info(player, &start, &end, &sections));
    /* The position is in seconds from the start of the recording. One beyond its end fails, and
       the valid seek after it must still work. */
    CHECK_EQ(LP_FAILED, lp_seek(player, 100000));
    CHECK_EQ(LP_OK, lp_seek(player, 20));
    CHECK_EQ(LP_OK, lp_play_one_frame(player));
    CHECK(wait_for(&p, 1, 0));
    waiter_lock(&p.waiter);
    CHECK_EQ(1, p.first.key_frame);
    /* Playback resumes at a key frame, and the samples have one each second, so the frame reached
       may lie up to a second after the position asked for: start + 20 or start + 21. */
    CHECK(p.first.time_sec >= start + 20 && p.first.time_sec <= start + 21);
    waiter_unlock(&p.waiter);
    lp_close(player);
    waiter_destroy(&p.waiter);
}

/* The offsets and key flags that the record callback receives. */
typedef struct Placed {
    Waiter waiter;
    int ended;
    /* The two arrays run in parallel: entry i of each describes the same record. count entries are
       filled and capacity are allocated. Starting from zeroed fields works because realloc of a
       null pointer allocates. */
    long count;
    long capacity;
    int64_t* offsets;
    int32_t* key_frames;
} Placed;

/* Appends the record's offset and key flag in the order of playback, which test_index later
   compares one by one with the index. */
static void LP_CALL on_placed_record(const lp_frame_record* record, const uint8_t* data,
                                     int32_t length, void* user) {
    Placed* p = (Placed*)user;
    (void)data;
    (void)length;
    waiter_lock(&p->waiter);
    if (p->count == p->capacity) {
        /* Room grows from 1024 to 2048 to 4096 entries and so on, so that few records cause a
           reallocation. */
        long capacity = p->capacity == 0 ? 1024 : 2 * p->capacity;
        int64_t* offsets = (int64_t*)realloc(p->offsets, (size_t)capacity * sizeof *offsets);
        int32_t* keys = (int32_t*)realloc(p->key_frames, (size_t)capacity * sizeof *keys);
        /* Each array is replaced on its own, since a successful realloc has already given up the
           old block. The capacity rises just when both have grown, so it holds for the shorter one
           too. */
        if (offsets != NULL) p->offsets = offsets;
        if (keys != NULL) p->key_frames = keys;
        if (offsets != NULL && keys != NULL) p->capacity = capacity;
    }
    /* Still full here means that memory ran out. The record is dropped, and test_index then finds
       more records in the index than were placed. */
    if (p->count < p->capacity) {
        p->offsets[p->count] = record->file_offset;
        p->key_frames[p->count] = record->frame.key_frame;
        ++p->count;
    }
    waiter_unlock(&p->waiter);
}

static void LP_CALL on_placed_progress(int32_t state, int64_t time, void* user) {
    Placed* p = (Placed*)user;
    (void)time;
    waiter_lock(&p->waiter);
    if (state == LP_STATE_END) p->ended = 1;
    waiter_signal(&p->waiter);
    waiter_unlock(&p->waiter);
}

/* Plays the whole sample into p, which must be zeroed with its waiter initialised. The player is
   closed before returning, so the caller can read the arrays without the lock; it also has to free
   them. */
static void play_placed(const char* samples, const char* name, Placed* p) {
    int seconds = 0;
    lp_player* player = open_sample(samples, name);
    CHECK_EQ(LP_OK, lp_set_progress_callback(player, on_placed_progress, p));
    CHECK_EQ(LP_OK, lp_set_frame_record_callback(player, on_placed_record, p));
    CHECK_EQ(LP_OK, lp_init(player, 0));
    CHECK_EQ(LP_OK, lp_play(player));
    waiter_lock(&p->waiter);
    while (!p->ended && seconds < 120) {
        if (!waiter_wait_a_second(&p->waiter)) ++seconds;
    }
    waiter_unlock(&p->waiter);
    CHECK(p->ended);
    lp_close(player);
}

/* Returns -1 when the file can't be opened or measured, a value that no offset within a file can
   equal. */
static int64_t file_size(const char* path) {
    int64_t size = -1;
    FILE* file = fopen(path, "rb");
    if (file == NULL) return -1;
    if (fseek(file, 0, SEEK_END) == 0) size = (int64_t)ftell(file);
    fclose(file);
    return size;
}

/* Every record follows the one before, as playback hands them out, up to
 * the end of the file. */
static void test_index(const char* samples, const char* name) {
    char path[4096];
    Placed placed;
    lp_index* index = NULL;
    lp_record record;
    long count = 0, mismatches = 0;
    /* -1 means that there is no previous record yet, so the first record's offset is not checked
       against a predecessor. */
    int64_t next = -1, end_offset = -1;
    int32_t how = -1;
    memset(&placed, 0, sizeof placed);
    waiter_init(&placed.waiter);
    play_placed(samples, name, &placed);
    path_join(path, sizeof path, samples, name);
    CHECK_EQ(LP_OK, lp_index_open(path, &index));
    CHECK(index != NULL);
    /* Any result other than LP_OK ends the loop, an error as well as the end. Which one it was is
       settled afterwards through lp_index_end. */
    while (lp_index_next(index, &record, sizeof record) == LP_OK) {
        if (next >= 0 && record.file_offset != next) ++mismatches;
        /* The count is tested first, which keeps the array reads within the entries that playback
           filled. */
        if (count >= placed.count || placed.offsets[count] != record.file_offset ||
            placed.key_frames[count] != record.key_frame) {
            ++mismatches;
        }
        /* counted must be exactly 1 from 50 bytes of video on and 0 below that: 49 gives 0, 50
           gives 1. */
        if (record.counted != (record.video_length >= 50)) ++mismatches;
        /* A record takes 24 bytes besides its video and audio. One at offset 1000 with 800 bytes
           of video and 160 of audio puts the next at 1984. */
        next = record.file_offset + 24 + record.video_length + record.audio_length;
        ++count;
    }
    CHECK_EQ(0, mismatches);
    /* The loop catches records that playback lacked; this also catches records that playback
       delivered and the index left out. */
    CHECK_EQ(placed.count, count);
    CHECK(count > 100);
    /* Asking again after the end must fail again, not start over. */
    CHECK_EQ(LP_FAILED, lp_index_next(index, &record, sizeof record));
    CHECK_EQ(LP_OK, lp_index_end(index, &how, &end_offset));
    CHECK_EQ(LP_RUN_END_OF_FILE, how);
    CHECK_EQ(file_size(path), end_offset);
    /* Together with the file size check, this shows that the last record reaches exactly to the
       end, with no bytes left over. */
    CHECK_EQ(next, end_offset);
    lp_index_close(index);
    free(placed.offsets);
    free(placed.key_frames);
    waiter_destroy(&placed.waiter);
}

static void test_index_errors(const char* samples, const char* scratch) {
    char path[4096];
    /* Its own address is just a value other than NULL, so the check below proves that a failed
       open clears the handle. */
    lp_index* index = (lp_index*)&index;
    lp_record record;
    int32_t how = 0;
    int64_t end_offset = 0;
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_index_open("x.qrd", NULL));
    CHECK_EQ(LP_ERR_NULL_PATH, lp_index_open(NULL, &index));
    CHECK(index == NULL);
    CHECK_EQ(LP_ERR_UNSUPPORTED_FILE, lp_index_open("recording.txt", &index));
    path_join(path, sizeof path, scratch, "missing.qrd");
    CHECK_EQ(LP_ERR_OPEN_FAILED, lp_index_open(path, &index));
    path_join(path, sizeof path, scratch, "not-a-recording.kt7");
    write_file(path, "not a recording");
    CHECK_EQ(LP_ERR_OPEN_FAILED, lp_index_open(path, &index));
    CHECK(index == NULL);
    CHECK_EQ(LP_ERR_NOT_READY, lp_index_next(NULL, &record, sizeof record));
    CHECK_EQ(LP_ERR_NOT_READY, lp_index_end(NULL, &how, &end_offset));
    lp_index_close(NULL);
    path_join(path, sizeof path, samples, "sample.kt7");
    CHECK_EQ(LP_OK, lp_index_open(path, &index));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_index_next(index, NULL, sizeof record));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_index_next(index, &record, sizeof record - 1));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_index_end(index, NULL, &end_offset));
    /* No record has been read, as both calls to lp_index_next were refused. Asking for the end
       this early is allowed and answers that the run has not ended. */
    CHECK_EQ(LP_OK, lp_index_end(index, &how, &end_offset));
    CHECK_EQ(LP_RUN_NOT_ENDED, how);
    lp_index_close(index);
}

/* Copies the first `bytes` bytes of a sample into the scratch folder. */
static int copy_start(const char* from, const char* to, long bytes) {
    char buffer[65536];
    long left = bytes;
    /* Both files are opened whatever happens to the other, so each one is closed below just if it
       was opened. */
    FILE* in = fopen(from, "rb");
    FILE* out = fopen(to, "wb");
    int copied = in != NULL && out != NULL;
    while (copied && left > 0) {
        /* Copying goes by buffers of 65536 bytes: 100000 bytes take one full buffer and then 34464
           bytes. */
        size_t want = left < (long)sizeof buffer ? (size_t)left : sizeof buffer;
        size_t got = fread(buffer, 1, want, in);
        /* A source shorter than the requested length makes the copy fail, so a test can't go on
           unnoticed with a smaller file than it meant to use. */
        copied = got == want && fwrite(buffer, 1, got, out) == got;
        left -= (long)got;
    }
    if (in != NULL) fclose(in);
    if (out != NULL) fclose(out);
    return copied;
}

/* A sound sample, and a copy of it cut inside a record. */
static void test_check(const char* samples, const char* scratch) {
    char path[4096], cut[4096];
    lp_check_result result;
    lp_index* index = NULL;
    lp_record record;
    long records = 0;
    int64_t middle = 0;
    path_join(path, sizeof path, samples, "sample.qrd");
    CHECK_EQ(LP_OK, lp_index_open(path, &index));
    while (lp_index_next(index, &record, sizeof record) == LP_OK) {
        /* Remembers where the 200th record begins. A file cut behind that point has 199 whole
           records before the damage. */
        if (++records == 200) middle = record.file_offset;
    }
    lp_index_close(index);

    CHECK_EQ(LP_OK, lp_check(path, &result, sizeof result));
    CHECK_EQ(1, result.sound);
    CHECK_EQ(LP_RUN_END_OF_FILE, result.run_end);
    CHECK_EQ(records, result.frames);
    CHECK_EQ(file_size(path), result.file_size);
    CHECK_EQ(result.file_size, result.records_end);
    CHECK(result.key_frames > 0 && result.first_key_offset > 0);
    CHECK(result.first_time_ms > 0 && result.last_time_ms > result.first_time_ms);
    CHECK_EQ(0, (long)strlen(result.damage));

    path_join(cut, sizeof cut, scratch, "cut.qrd");
    /* Keeps 100 bytes of the 200th record, which must be longer than that for the cut to fall
       inside it. */
    CHECK(copy_start(path, cut, (long)middle + 100));
    CHECK_EQ(LP_OK, lp_check(cut, &result, sizeof result));
    CHECK_EQ(0, result.sound);
    CHECK_EQ(LP_RUN_CUT_OFF, result.run_end);
    CHECK_EQ(199, result.frames);
    /* The sound part ends where the cut record starts, not where the file ends. */
    CHECK_EQ(middle, result.records_end);
    /* Just the 16 characters of the prefix are compared, so the byte number that follows is left
       open. */
    CHECK(strncmp(result.damage, "cut off at byte ", 16) == 0);
    CHECK(result.damage[strlen(result.damage) - 1] == '\n');

    CHECK_EQ(LP_ERR_INVALID_ARG, lp_check(path, NULL, sizeof result));
    /* A size that is too large is refused as well, not just one that is too small. */
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_check(path, &result, sizeof result + 1));
    CHECK_EQ(LP_ERR_NULL_PATH, lp_check(NULL, &result, sizeof result));
    CHECK_EQ(LP_ERR_UNSUPPORTED_FILE, lp_check("recording.mp4", &result, sizeof result));
    path_join(cut, sizeof cut, scratch, "missing.kt7");
    CHECK_EQ(LP_ERR_OPEN_FAILED, lp_check(cut, &result, sizeof result));
    /* A chunked recording named .kt7 is refused, not read as indexed. */
    path_join(cut, sizeof cut, scratch, "renamed.kt7");
    CHECK(copy_start(path, cut, 100000));
    CHECK_EQ(LP_ERR_OPEN_FAILED, lp_check(cut, &result, sizeof result));
}

/* Times from the start in each form, and a local date and time. */
static void test_parse_time(void) {
    /* A bare number counts as seconds, and colons separate hours, minutes and seconds: 1:02:03.040
       is 3600 + 120 + 3 seconds and 40 ms, or 3723040 ms. Digits beyond milliseconds round up, so
       10.123456 gives 10124, not 10123. Seconds above 59 after a colon, a trailing blank, a sign
       and an hour of one digit after @ are refused. */
    static const struct {
        const char* text;
        int64_t from_start_ms; /* -1: no time */
    } cases[] = {
        {"90", 90000},   {"1.5", 1500},    {"01:30", 90000}, {"1:02:03.040", 3723040},
        {"00:00:00", 0}, {"00:61", -1},    {"", -1},         {"ten", -1},
        {"1:30 ", -1},   {"-5", -1},       {"10.52", 10520}, {"10.123456", 10124},
        {"10s", 10000},  {"1500ms", 1500}, {"2m", 120000},   {"1h", 3600000},
        {"5sec", -1},    {"@8:00:00", -1},
    };
    /* Instants in any zone, and a time of day on the start's day or the next. */
    static const struct {
        /* The zone offset is taken off to reach UTC: 09:00:20 at +0100 and 03:00:20 at -05:00 are
           both 08:00:20Z. A day that the month lacks and an incomplete offset are refused. */
        const char* text;
        int64_t unix_ms; /* -1: no time */
    } instants[] = {
        {"2024-01-15T08:00:20Z", 1705305620000LL},
        {"2024-01-15T08:00:20.5+00:00", 1705305620500LL},
        {"2024-01-15T09:00:20+0100", 1705305620000LL},
        {"2024-01-15T03:00:20-05:00", 1705305620000LL},
        {"2024-02-30T08:00:20Z", -1},
        {"2024-01-15T08:00:20+1", -1},
    };
    /* 2024-01-15T08:00:00Z, 20 seconds before the first instant above. Times from the start are
       added to it; instants with a date don't depend on it. */
    const int64_t start = 1705305600000LL;
    size_t i;
    int64_t ms = 0;
    struct tm local;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const int32_t result = lp_parse_time(cases[i].text, start, &ms);
        if (cases[i].from_start_ms < 0) {
            CHECK_EQ(LP_ERR_INVALID_ARG, result);
        } else {
            CHECK_EQ(LP_OK, result);
            CHECK_EQ(start + cases[i].from_start_ms, ms);
        }
    }
    memset(&local, 0, sizeof local);
    local.tm_year = 2024 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 15;
    local.tm_hour = 8;
    local.tm_min = 0;
    local.tm_sec = 20;
    /* A negative value lets mktime work out whether daylight saving applies, so the expected times
       hold in whatever zone the test runs. */
    local.tm_isdst = -1;
    /* A date without a zone is read as local time. The start is 0 here, since a full date doesn't
       need one. */
    CHECK_EQ(LP_OK, lp_parse_time("2024-01-15T08:00:20.5", 0, &ms));
    CHECK_EQ((int64_t)mktime(&local) * 1000 + 500, ms);
    for (i = 0; i < sizeof instants / sizeof instants[0]; ++i) {
        const int32_t result = lp_parse_time(instants[i].text, start, &ms);
        if (instants[i].unix_ms < 0) {
            CHECK_EQ(LP_ERR_INVALID_ARG, result);
        } else {
            CHECK_EQ(LP_OK, result);
            CHECK_EQ(instants[i].unix_ms, ms);
        }
    }
    /* The start's local day: 08:00:20 after it, 07:00:00 before it (the next day). */
    CHECK_EQ(LP_OK, lp_parse_time("@08:00:20.5", (int64_t)mktime(&local) * 1000, &ms));
    CHECK_EQ((int64_t)mktime(&local) * 1000 + 500, ms);
    local.tm_hour = 7;
    local.tm_sec = 0;
    local.tm_mday = 16;
    {
        /* The expected time, 07:00:00 on the 16th, is computed first because local is then set
           back to 08:00:20 on the 15th to serve as the start. 07:00:00 is earlier in the day than
           that start, so it must fall on the following day. */
        const int64_t next_day = (int64_t)mktime(&local) * 1000;
        local.tm_hour = 8;
        local.tm_sec = 20;
        local.tm_mday = 15;
        CHECK_EQ(LP_OK, lp_parse_time("@07:00:00", (int64_t)mktime(&local) * 1000, &ms));
        CHECK_EQ(next_day, ms);
    }
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_parse_time(NULL, 0, &ms));
    CHECK_EQ(LP_ERR_INVALID_ARG, lp_parse_time("90", 0, NULL));
}

#if !defined(_WIN32)
/* The files in dir, 0 when it does not exist; with remove, deletes them
 * and dir. */
static int count_files(const char* dir, int remove) {
    char path[4096];
    int count = 0;
    DIR* listing = opendir(dir);
    struct dirent* entry;
    if (listing == NULL) return 0;
    while ((entry = readdir(listing)) != NULL) {
        /* Passes over "." and "..", and with them any other name that begins with a dot; such
           files are neither counted nor deleted. */
        if (entry->d_name[0] == '.') continue;
        ++count;
        path_join(path, sizeof path, dir, entry->d_name);
        if (remove) unlink(path);
    }
    closedir(listing);
    /* rmdir removes just an empty directory, so it has to follow the deletion of the files. */
    if (remove) rmdir(dir);
    return count;
}

/* Seeks to 20 s and returns the time of the key frame reached. */
static int64_t seek_twenty(const char* samples) {
    Playback p;
    int64_t reached;
    lp_player* player;
    playback_init(&p);
    player = open_for_frames(samples, "sample.qrd", &p);
    CHECK_EQ(LP_OK, lp_seek(player, 20));
    CHECK_EQ(LP_OK, lp_play_one_frame(player));
    CHECK(wait_for(&p, 1, 0));
    waiter_lock(&p.waiter);
    reached = p.first.time_sec;
    waiter_unlock(&p.waiter);
    lp_close(player);
    waiter_destroy(&p.waiter);
    return reached;
}

/* Off by default and after NULL; on, the index of the recording is written
 * into the directory given, and the next open lands where the first did. */
static void test_index_cache(const char* samples, const char* scratch) {
    char cache[4096];
    int64_t first;
    path_join(cache, sizeof cache, scratch, "index-cache");
    /* Clears what an earlier run may have left, since the counts below assume an empty start. */
    count_files(cache, 1);
    first = seek_twenty(samples);
    /* No directory has been set yet, so this open must not have written an index. */
    CHECK_EQ(0, count_files(cache, 0));
    /* The setting belongs to no player: it applies to the opens that follow until it is changed. */
    CHECK_EQ(LP_OK, lp_set_index_cache(cache));
    CHECK_EQ(first, seek_twenty(samples));
    CHECK_EQ(1, count_files(cache, 0));
    /* The index file exists by now. The seek must reach the same key frame with it, and the count
       below must still be 1, so no second file was added. */
    CHECK_EQ(first, seek_twenty(samples));
    CHECK_EQ(1, count_files(cache, 1));
    /* Switched off again so that nothing run later in this process writes to the directory just
       removed. */
    CHECK_EQ(LP_OK, lp_set_index_cache(NULL));
}
#endif

/* Runs the tests one after another and judges the total at the end, so one failed check doesn't
   keep later tests from running. Exit code 0 means that all passed, 1 that checks failed and 2
   that the arguments were wrong. */
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SAMPLES_DIR SCRATCH_DIR\n", argv[0]);
        return 2;
    }
    test_version_and_texts();
    test_open_errors(argv[2]);
    test_null_handle();
    test_queries(argv[1]);
    test_playback_to_the_end(argv[1], "sample.qrd");
    test_playback_to_the_end(argv[1], "sample.kt7");
    test_close_while_playing(argv[1]);
    test_seek(argv[1]);
    test_index(argv[1], "sample.qrd");
    test_index(argv[1], "sample.kt7");
    test_index_errors(argv[1], argv[2]);
    test_parse_time();
    test_check(argv[1], argv[2]);
#if !defined(_WIN32)
    test_index_cache(argv[1], argv[2]);
#endif
    if (g_failures != 0) {
        fprintf(stderr, "%d checks failed\n", g_failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
