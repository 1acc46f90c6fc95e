/* lp_export, driven from C through localplayer_media.h alone: its files,
 * read back with FFmpeg's libraries, hold the packets (count, codec, times,
 * bytes) of the files `localplayer export` writes for the same request; a
 * cancel from the progress callback leaves no file; each error has its code.
 *   c_export_interface_test SAMPLES_DIR SCRATCH_DIR LOCALPLAYER_TOOL */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif
#include <dirent.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CChecks.h"
#include "CRecordings.h"
#include "localplayer_media.h"

/* main sets these three before any test runs; the tests build their paths from the first two, and
   run_export starts the third. */
static const char* g_samples;
static const char* g_scratch;
static const char* g_tool;

/* What FFmpeg reads of a file's video stream, and a checksum of each
 * stream's packets with their times (stream by stream: how the streams
 * interleave follows the audio encoder's thread). */
typedef struct Probe {
    /* Stays 0 when the file did not open or its streams could not be read; the other fields are
       then 0 as well. */
    int opened;
    enum AVCodecID video_codec;
    int width;
    int height;
    int streams;
    long long video_packets;
    /* Taken from the first and last video packets in the order they are read, not from the
       smallest and largest times. */
    long long first_pts_ms;
    long long last_pts_ms;
    /* Indexed by stream number modulo 4, so a fifth stream would share the first one's slot.
       Unused slots stay 0, which lets the tests compare whole arrays. */
    unsigned long checksum[4];
} Probe;

static long long in_ms(int64_t ts, AVRational base) {
    return av_rescale_q(ts, base, (AVRational){1, 1000});
}

/* Reads the file packet by packet to its end. Each packet feeds its bytes and then its time in
   milliseconds into the running CRC of its stream, so differing content, times or order within a
   stream show up in the sum. */
static Probe probe(const char* path) {
    Probe p;
    AVFormatContext* format = NULL;
    AVPacket* packet = av_packet_alloc();
    const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE);
    int video = -1;
    memset(&p, 0, sizeof p);
    /* A failed open leaves format NULL, which avformat_close_input accepts, so one exit serves
       both failures. */
    if (avformat_open_input(&format, path, NULL, NULL) < 0 ||
        avformat_find_stream_info(format, NULL) < 0) {
        av_packet_free(&packet);
        avformat_close_input(&format);
        return p;
    }
    p.opened = 1;
    p.streams = (int)format->nb_streams;
    /* Negative when there is no video stream; no packet's index equals it then, and the video
       fields stay 0. */
    video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
    if (video >= 0) {
        const AVCodecParameters* parameters = format->streams[video]->codecpar;
        p.video_codec = parameters->codec_id;
        p.width = parameters->width;
        p.height = parameters->height;
    }
    while (av_read_frame(format, packet) >= 0) {
        const AVRational base = format->streams[packet->stream_index]->time_base;
        const long long ms = in_ms(packet->pts, base);
        unsigned long* sum = &p.checksum[packet->stream_index % 4];
        *sum = av_crc(table, (uint32_t)*sum, packet->data, (size_t)packet->size);
        *sum = av_crc(table, (uint32_t)*sum, (const uint8_t*)&ms, sizeof ms);
        if (packet->stream_index == video) {
            if (p.video_packets == 0) {
                p.first_pts_ms = ms;
            }
            p.last_pts_ms = ms;
            ++p.video_packets;
        }
        /* The packet is reused, so its data is released before the next read fills it. */
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return p;
}

/* `localplayer export` of `recording` to `out` with the further arguments;
 * 0 when it worked. */
static int run_export(const char* recording, const char* out, const char* arguments) {
    /* The paths are quoted to survive spaces, while arguments is left bare so that the shell
       splits it into separate options. */
    char command[4096];
    snprintf(command, sizeof command, "\"%s\" export \"%s\" -o \"%s\" -y -q %s", g_tool, recording,
             out, arguments);
    return system(command);
}

/* Zeroes the struct first, so fields that a test does not set are 0, reserved among them. The
   paths are kept as pointers, so their strings must outlive the lp_export call that uses the
   request. */
static lp_export_request request_for(const char* recording, const char* output) {
    lp_export_request request;
    memset(&request, 0, sizeof request);
    request.input = recording;
    request.output = output;
    request.overwrite = 1;
    return request;
}

static int g_progress_calls = 0;

static int32_t LP_CALL count_progress(int64_t written, int64_t planned, void* user) {
    (void)user;
    CHECK(written >= 0 && written <= planned + 1);
    ++g_progress_calls;
    /* 0 lets the export go on; cancel, further down, returns nonzero to stop it. */
    return 0;
}

/* Whole samples and parts of them, in both containers, with and without
 * audio and gaps, by milliseconds and by text. */
static void test_files_hold_what_the_command_line_writes(void) {
    /* Each row states one request twice, as fields for the library and as arguments for the tool,
       and the two must be kept in step. frames is the exact packet count, or 0 where only
       agreement between the two files is checked. The last row starts 10500 ms after the first
       video frame, which matches --from 10.5. */
    static const struct {
        const char* sample;
        const char* extension;
        const char* from;
        const char* to;
        int64_t from_offset_ms; /* after the first video frame; -1: none */
        int32_t close_gaps;
        int32_t no_audio;
        const char* arguments;
        long long frames;
        enum AVCodecID codec;
    } cases[] = {
        {"sample.qrd", "mp4", "", "", -1, 0, 0, "", 1500, AV_CODEC_ID_H264},
        {"sample.qrd", "mkv", "", "", -1, 0, 0, "", 1500, AV_CODEC_ID_H264},
        {"sample.kt7", "mkv", "", "", -1, 0, 1, "--no-audio", 1500, AV_CODEC_ID_H264},
        {"sample-h265.qrd", "mkv", "", "", -1, 1, 0, "--close-gaps", 0, AV_CODEC_ID_HEVC},
        {"sample.qrd", "mp4", "10", "30", -1, 0, 0, "--from 10 --to 30", 0, AV_CODEC_ID_H264},
        {"sample.qrd", "mkv", "", "1:00", 10500, 1, 0, "--from 10.5 --to 1:00 --close-gaps", 0,
         AV_CODEC_ID_H264},
    };
    size_t i;
    for (i = 0; i < sizeof cases / sizeof *cases; ++i) {
        char recording[1024], cli_path[1024], lib_path[1024], name[64];
        lp_export_request request;
        lp_export_result result;
        Probe cli, lib;
        path_in(recording, sizeof recording, g_samples, cases[i].sample);
        /* The row number keeps the files apart: row 0 writes cli-0.mp4 and lib-0.mp4. The
           request's container field stays 0, so the extension decides the container. */
        snprintf(name, sizeof name, "cli-%u.%s", (unsigned)i, cases[i].extension);
        path_in(cli_path, sizeof cli_path, g_scratch, name);
        snprintf(name, sizeof name, "lib-%u.%s", (unsigned)i, cases[i].extension);
        path_in(lib_path, sizeof lib_path, g_scratch, name);
        CHECK_EQ(0, run_export(recording, cli_path, cases[i].arguments));

        request = request_for(recording, lib_path);
        snprintf(request.from, sizeof request.from, "%s", cases[i].from);
        snprintf(request.to, sizeof request.to, "%s", cases[i].to);
        request.close_gaps = cases[i].close_gaps;
        request.no_audio = cases[i].no_audio;
        /* from_ms is an absolute time, so the offset is added to that of the first video frame.
           The text start is empty in such a row, because a request with both is refused. */
        if (cases[i].from_offset_ms >= 0) {
            request.from_ms = first_video_ms(recording) + cases[i].from_offset_ms;
        }
        g_progress_calls = 0;
        CHECK_EQ(LP_OK,
                 lp_export(&request, sizeof request, count_progress, NULL, &result, sizeof result));
        CHECK(g_progress_calls > 0);

        cli = probe(cli_path);
        lib = probe(lib_path);
        CHECK(cli.opened && lib.opened);
        CHECK_EQ(cases[i].codec, lib.video_codec);
        CHECK_EQ(cli.video_codec, lib.video_codec);
        CHECK_EQ(640, lib.width);
        CHECK_EQ(360, lib.height);
        CHECK_EQ(cli.streams, lib.streams);
        CHECK_EQ(cli.video_packets, lib.video_packets);
        CHECK_EQ(cli.first_pts_ms, lib.first_pts_ms);
        CHECK_EQ(cli.last_pts_ms, lib.last_pts_ms);
        /* Catches differences in packets between the first and the last, which the counts and end
           times above would miss. */
        CHECK(memcmp(cli.checksum, lib.checksum, sizeof cli.checksum) == 0);
        if (cases[i].frames > 0) {
            CHECK_EQ(cases[i].frames, lib.video_packets);
        }
        CHECK_EQ(lib.video_packets, result.frames);
        CHECK(result.bytes > 0);
        CHECK(result.last_ms > result.first_ms);
        /* Closing gaps can shorten the file's timeline, so the span in the result has to equal
           that of the packets only when gaps are kept. */
        if (!cases[i].close_gaps) {
            CHECK_EQ(result.last_ms - result.first_ms, lib.last_pts_ms - lib.first_pts_ms);
        }
        CHECK(strcmp(result.video_codec, cases[i].codec == AV_CODEC_ID_HEVC ? "hevc" : "h264") ==
              0);
        /* The name is empty when audio was turned off; otherwise mp4 is expected to hold "aac" and
           mkv "pcm_s16le". */
        CHECK(strcmp(result.audio_codec, cases[i].no_audio ? ""
                                         : strcmp(cases[i].extension, "mp4") == 0
                                             ? "aac"
                                             : "pcm_s16le") == 0);
        CHECK_EQ(640, result.width);
        CHECK_EQ(360, result.height);
    }
}

/* A copy whose chunk headers are overwritten exports with salvage the
 * file `export --salvage` writes, and not without it; a request of 1.1's
 * size exports as before. */
static void test_salvage_exports_what_the_command_line_salvages(void) {
    char recording[1024], copy[1024], cli_path[1024], lib_path[1024];
    lp_export_request request;
    lp_export_result result;
    Probe cli, lib;
    path_in(recording, sizeof recording, g_samples, "sample.qrd");
    path_in(copy, sizeof copy, g_scratch, "chunks.qrd");
    path_in(cli_path, sizeof cli_path, g_scratch, "cli-salvage.mkv");
    path_in(lib_path, sizeof lib_path, g_scratch, "lib-salvage.mkv");
    CHECK_EQ(0, damaged_copy(recording, copy, 0, 200));
    CHECK_EQ(0, run_export(copy, cli_path, "--salvage --from 10 --to 30"));
    request = request_for(copy, lib_path);
    strcpy(request.from, "10");
    strcpy(request.to, "30");
    /* With salvage still 0 the damaged copy must fail to open, with a message that names the
       option to use. The same request then succeeds with only that flag changed. */
    CHECK_EQ(LP_ERR_OPEN_FAILED,
             lp_export(&request, sizeof request, NULL, NULL, &result, sizeof result));
    CHECK(strstr(result.message, "--salvage") != NULL);
    request.salvage = 1;
    CHECK_EQ(LP_OK, lp_export(&request, sizeof request, NULL, NULL, &result, sizeof result));
    cli = probe(cli_path);
    lib = probe(lib_path);
    CHECK(cli.opened && lib.opened);
    CHECK_EQ(500, lib.video_packets);
    CHECK_EQ(cli.video_packets, lib.video_packets);
    CHECK_EQ(cli.first_pts_ms, lib.first_pts_ms);
    CHECK(memcmp(cli.checksum, lib.checksum, sizeof cli.checksum) == 0);
    CHECK_EQ(lib.video_packets, result.frames);

    /* The request that just worked must be refused once reserved is not 0. */
    request.reserved = 1;
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_export(&request, sizeof request, NULL, NULL, &result, sizeof result));
    request = request_for(recording, lib_path);
    request.salvage = 7; /* beyond a request of 1.1: not read */
    /* The size tells lp_export how much of the request to read. salvage lies beyond the 1.1 size,
       so the 7 must neither be refused nor have an effect, and the undamaged recording gives its
       1500 frames. */
    CHECK_EQ(LP_OK,
             lp_export(&request, LP_EXPORT_REQUEST_1_1_SIZE, NULL, NULL, &result, sizeof result));
    CHECK_EQ(1500, result.frames);
    CHECK(strstr(result.message, "description does not read") == NULL);
}

/* Names in the scratch folder that start with `prefix` or are our own
 * temporary files. */
static int leftovers(const char* prefix) {
    int found = 0;
    struct dirent* entry;
    DIR* folder = opendir(g_scratch);
    if (folder == NULL) {
        /* -1 rather than 0, so that a test expecting no leftovers fails when the folder cannot be
           read. */
        return -1;
    }
    while ((entry = readdir(folder)) != NULL) {
        /* The second comparison ignores prefix, so a temporary file left by an earlier test or run
           is counted too. */
        if (strncmp(entry->d_name, prefix, strlen(prefix)) == 0 ||
            strncmp(entry->d_name, ".lp-", 4) == 0) {
            ++found;
        }
    }
    closedir(folder);
    return found;
}

/* Stops at the first call, or at the first once the plan is made. */
static int32_t LP_CALL cancel(int64_t written, int64_t planned, void* user) {
    /* With 0 behind user the first call already returns 1; with 1 there, calls return 0 until
       planned is above 0. */
    const int* once_planned = (const int*)user;
    (void)written;
    return !*once_planned || planned > 0;
}

/* Runs both containers with both moments of cancelling, four exports in all. Each must return
   LP_ERR_CANCELLED with a message and leave neither its output nor a temporary file. */
static void test_a_cancel_leaves_no_file(void) {
    static const char* const names[] = {"cancelled.mp4", "cancelled.mkv"};
    static const int once_planned[] = {0, 1};
    size_t n, a;
    for (n = 0; n < 2; ++n) {
        for (a = 0; a < 2; ++a) {
            char recording[1024], output[1024];
            lp_export_request request;
            lp_export_result result;
            path_in(recording, sizeof recording, g_samples, "sample.qrd");
            path_in(output, sizeof output, g_scratch, names[n]);
            /* Clears a file from an earlier run, which leftovers would count. It may not exist, so
               the result is ignored. */
            remove(output);
            request = request_for(recording, output);
            CHECK_EQ(LP_ERR_CANCELLED, lp_export(&request, sizeof request, cancel,
                                                 (void*)&once_planned[a], &result, sizeof result));
            CHECK(strstr(result.message, "cancelled") != NULL);
            CHECK_EQ(0, leftovers("cancelled"));
        }
    }
}

/* Each turn of the loop starts from a fresh valid request, alters it for one case and sets the
   code expected. Case numbers must stay without holes, since a number that has no case would run
   the plain request and expect LP_OK. */
static void test_errors_have_their_codes(void) {
    char recording[1024], missing[1024], exists[1024], out[1024], nowhere[1024], plain[1024];
    lp_export_request request;
    lp_export_result result;
    FILE* file;
    int i;
    const char* const kept = "kept";
    char read_back[8] = {0};
    path_in(recording, sizeof recording, g_samples, "sample.qrd");
    path_in(missing, sizeof missing, g_scratch, "missing.qrd");
    path_in(exists, sizeof exists, g_scratch, "exists.mkv");
    path_in(out, sizeof out, g_scratch, "errors.mkv");
    path_in(nowhere, sizeof nowhere, g_scratch, "no-such-folder/errors.mkv");
    path_in(plain, sizeof plain, g_scratch, "errors.avi");
    /* Case 12 must leave this file as it is; its content is compared after the loop. */
    file = fopen(exists, "wb");
    CHECK(file != NULL);
    if (file != NULL) {
        fputs(kept, file);
        fclose(file);
    }
    for (i = 0;; ++i) {
        int32_t expected = LP_OK;
        request = request_for(recording, out);
        switch (i) {
            case 0:
                request.input = NULL, expected = LP_ERR_NULL_PATH;
                break;
            case 1:
                request.output = NULL, expected = LP_ERR_INVALID_ARG;
                break;
            case 2:
                /* This test creates no such file: the name alone should bring the refusal, unlike
                   the missing .qrd of the next case, which should fail on opening. */
                request.input = "recording.avi", expected = LP_ERR_UNSUPPORTED_FILE;
                break;
            case 3:
                request.input = missing, expected = LP_ERR_OPEN_FAILED;
                break;
            case 4:
                request.container = 7, expected = LP_ERR_INVALID_ARG;
                break;
            case 5:
                request.output = plain, expected = LP_ERR_INVALID_ARG;
                break;
            case 6:
                request.output = recording, expected = LP_ERR_INVALID_ARG;
                break;
            case 7:
                strcpy(request.from, "soon"), expected = LP_ERR_INVALID_ARG;
                break;
            case 8:
                /* Either form of the start is accepted alone; giving both is the error. */
                strcpy(request.from, "10"), request.from_ms = 1705305610000LL;
                expected = LP_ERR_INVALID_ARG;
                break;
            case 9:
                strcpy(request.from, "30"), strcpy(request.to, "20");
                expected = LP_ERR_INVALID_ARG;
                break;
            case 10:
                /* A valid time outside the recording has its own code. This one is 3590 seconds
                   later than the from_ms of case 8. */
                request.from_ms = 1705309200000LL, expected = LP_ERR_OUT_OF_RANGE;
                break;
            case 11:
                /* Reads as 74.99 seconds, which is well-formed text, so the code is not
                   LP_ERR_INVALID_ARG. */
                strcpy(request.from, "1:14.99"), expected = LP_ERR_OUT_OF_RANGE;
                break;
            case 12:
                request.output = exists, request.overwrite = 0, expected = LP_ERR_OUTPUT_EXISTS;
                break;
            case 13:
                request.output = nowhere, expected = LP_ERR_WRITE_FAILED;
                break;
            case 14:
                /* The one case that expects success: naming the container makes the .avi output of
                   case 5 acceptable. */
                request.container = LP_CONTAINER_MATROSKA, request.output = plain;
                break;
            default:
                break;
        }
        /* A break inside the switch leaves only the switch, so the loop needs its own way out. */
        if (i > 14) {
            break;
        }
        {
            const int32_t code =
                lp_export(&request, sizeof request, NULL, NULL, &result, sizeof result);
            /* CHECK_EQ reports a line that all cases share; this adds the case number and the
               library's message. */
            if (code != expected) {
                fprintf(stderr, "case %d: %s\n", i, result.message);
            }
            CHECK_EQ(expected, code);
            CHECK(expected == LP_OK || result.message[0] != '\0');
        }
    }
    file = fopen(exists, "rb");
    /* read_back starts zeroed, so the four bytes of "kept" are followed by a terminator for
       strcmp. */
    CHECK(file != NULL && fread(read_back, 1, sizeof read_back, file) == strlen(kept));
    CHECK(strcmp(read_back, kept) == 0);
    if (file != NULL) {
        fclose(file);
    }
    /* After the loop, request is the unaltered one of turn 15, so each refusal below comes from
       the one wrong argument: no request, a size one too small, no result, or a result size one
       too large. */
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_export(NULL, sizeof request, NULL, NULL, &result, sizeof result));
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_export(&request, sizeof request - 1, NULL, NULL, &result, sizeof result));
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_export(&request, sizeof request, NULL, NULL, NULL, sizeof result));
    CHECK_EQ(LP_ERR_INVALID_ARG,
             lp_export(&request, sizeof request, NULL, NULL, &result, sizeof result + 1));
    /* No refused export may leave errors.mkv behind. Case 14 writes errors.avi, which this prefix
       does not match. */
    CHECK_EQ(0, leftovers("errors.mkv"));
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s SAMPLES_DIR SCRATCH_DIR LOCALPLAYER_TOOL\n", argv[0]);
        return 2;
    }
    g_samples = argv[1];
    g_scratch = argv[2];
    g_tool = argv[3];
    /* The salvage test sets a field that lies beyond the 1.1 request, so the header must have
       minor version 2 or later. */
    CHECK(LP_MEDIA_VERSION_MINOR >= 2);
    test_files_hold_what_the_command_line_writes();
    test_a_cancel_leaves_no_file();
    test_errors_have_their_codes();
    test_salvage_exports_what_the_command_line_salvages();
    /* Failed checks do not stop the tests, so the exit code is settled only here: 1 for failures,
       apart from the 2 for wrong usage. */
    if (g_failures != 0) {
        fprintf(stderr, "%d checks failed\n", g_failures);
        return 1;
    }
    printf("all checks passed\n");
    return 0;
}
