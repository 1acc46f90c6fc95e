/* A C host of LocalPlayer: opens the recording named on the command line,
 * prints its description, plays it to the end through the frame and progress
 * callbacks, waits for the end report and prints the totals. Plain C99 that
 * sees localplayer.h alone; on Windows it waits on a kernel event declared
 * here by hand, elsewhere on a POSIX condition variable. */
#if defined(HOST_HANDWRITTEN_CRT)
/* Built without any C library headers: the few functions of the C runtime
 * DLL that it calls (see msvc/). */
int __cdecl printf(const char* format, ...);
#define EXIT_FAILURE 1
#else
#include <stdio.h>
#include <stdlib.h>
#endif

#include "localplayer.h"

#if defined(_WIN32)
#define HOST_KERNEL32(type) __declspec(dllimport) type __stdcall
HOST_KERNEL32(void*)
CreateEventA(void* attributes, int manual_reset, int initial_state, const char* name);
HOST_KERNEL32(int) SetEvent(void* event);
HOST_KERNEL32(unsigned long) WaitForSingleObject(void* handle, unsigned long milliseconds);
HOST_KERNEL32(int) CloseHandle(void* handle);
#define HOST_WAIT_OBJECT_0 0UL
#else
#include <pthread.h>
#endif

/* Written on the worker thread, read by main once the end was reported. */
typedef struct Totals {
    long long frames;
    long long key_frames;
    long long video_bytes;
    long long audio_bytes;
    long long progress_reports;
    long long end_reports;
    int32_t first_time;
    int32_t last_time;
#if defined(_WIN32)
    void* ended;
#else
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int ended;
#endif
} Totals;

static void LP_CALL on_frame(const lp_frame_info* info, const uint8_t* data, int32_t length,
                             void* user) {
    Totals* totals = (Totals*)user;
    (void)data;
    (void)length;
    if (totals->frames == 0) totals->first_time = info->time_sec;
    totals->last_time = info->time_sec;
    ++totals->frames;
    totals->key_frames += info->key_frame;
    totals->video_bytes += info->video_length;
    totals->audio_bytes += info->audio_length;
}

static void LP_CALL on_progress(int32_t state, int64_t time, void* user) {
    Totals* totals = (Totals*)user;
    (void)time;
    if (state != LP_STATE_END) {
        ++totals->progress_reports;
        return;
    }
    ++totals->end_reports;
#if defined(_WIN32)
    SetEvent(totals->ended);
#else
    pthread_mutex_lock(&totals->lock);
    totals->ended = 1;
    pthread_cond_signal(&totals->changed);
    pthread_mutex_unlock(&totals->lock);
#endif
}

static void wait_for_end(Totals* totals) {
#if defined(_WIN32)
    WaitForSingleObject(totals->ended, 0xFFFFFFFFUL);
    CloseHandle(totals->ended);
#else
    pthread_mutex_lock(&totals->lock);
    while (!totals->ended) pthread_cond_wait(&totals->changed, &totals->lock);
    pthread_mutex_unlock(&totals->lock);
#endif
}

static void print_description(lp_player* player) {
    int64_t start = 0, end = 0;
    int32_t sections = 0, i;
    lp_video_info video;
    lp_audio_info audio;
    if (lp_get_file_info(player, &start, &end, &sections) == LP_OK) {
        printf("start %lld\nend %lld\nsections %d\n", (long long)start, (long long)end,
               (int)sections);
    }
    for (i = 1; i <= sections; ++i) {
        if (lp_get_section_info(player, i, &start, &end) == LP_OK) {
            printf("section %d: %lld to %lld\n", (int)i, (long long)start, (long long)end);
        }
    }
    /* The descriptions come with a decoder instance. */
    if (lp_init(player, 1) != LP_OK) return;
    if (lp_get_video_info(player, &video, sizeof video) == LP_OK) {
        printf("video format %d, encoder type %d\n", (int)video.video_format,
               (int)video.encoder_type);
    }
    if (lp_get_audio_info(player, &audio, sizeof audio) == LP_OK) {
        printf("audio codec %d, %d Hz, %d bits, %d channels\n", (int)audio.codec,
               (int)audio.sample_rate, (int)audio.bits_per_sample, (int)audio.channels);
    } else {
        printf("audio not described\n");
    }
}

int main(int argc, char** argv) {
    static Totals totals;
    lp_player* player = 0;
    int32_t result;
    if (argc != 2) {
        printf("usage: %s RECORDING\n", argv[0]);
        return 2;
    }
    result = lp_open(argv[1], &player);
    if (result != LP_OK) {
        printf("cannot open %s: %s (%d)\n", argv[1], lp_result_text(result), (int)result);
        return EXIT_FAILURE;
    }
#if defined(_WIN32)
    totals.ended = CreateEventA(0, 1, 0, 0);
#else
    pthread_mutex_init(&totals.lock, 0);
    pthread_cond_init(&totals.changed, 0);
#endif
    print_description(player);
    lp_set_progress_callback(player, on_progress, &totals);
    lp_set_frame_callback(player, on_frame, &totals);
    lp_init(player, 0); /* frames to on_frame, unpaced */
    lp_play(player);
    wait_for_end(&totals);
    lp_close(player);

    printf("frames %lld\nkey frames %lld\nvideo bytes %lld\naudio bytes %lld\n", totals.frames,
           totals.key_frames, totals.video_bytes, totals.audio_bytes);
    printf("progress reports %lld\nend reports %lld\nframe times %d to %d\n",
           totals.progress_reports, totals.end_reports, (int)totals.first_time,
           (int)totals.last_time);
    return totals.frames > 0 && totals.end_reports == 1 ? 0 : EXIT_FAILURE;
}
