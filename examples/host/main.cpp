// Opens the recording named on the command line, prints its description,
// plays it to the end through the send-frame callback and prints totals.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "LocalPlayerInterface.h"

namespace {

// Filled on the player's worker thread, read on the main thread.
struct Totals {
    // Guards the fields below; both callbacks and the final wait in main take it.
    std::mutex mutex;
    std::condition_variable ended;
    bool endReported = false;
    long long frames = 0;
    long long videoBytes = 0;
    long long audioBytes = 0;
    long long progressReports = 0;
    int firstTime = 0;
    int lastTime = 0;
};

void OnFrame(_DECODEINFO* info, void*, int, void* userData) {
    Totals& totals = *static_cast<Totals*>(userData);
    std::lock_guard<std::mutex> lock(totals.mutex);
    // Must come before the increment: a count of zero is what marks the first frame.
    if (totals.frames == 0) totals.firstTime = info->timeSec;
    totals.lastTime = info->timeSec;
    ++totals.frames;
    totals.videoBytes += info->videoLength;
    totals.audioBytes += info->audioLength;
}

void OnProcess(PlayState state, long long, void* userData) {
    Totals& totals = *static_cast<Totals*>(userData);
    std::lock_guard<std::mutex> lock(totals.mutex);
    if (state == PLAYSTATE_END) {
        totals.endReported = true;
        totals.ended.notify_all();
    } else {
        ++totals.progressReports;
    }
}

// Returns false only when the file information is unavailable. Sections are numbered from 1, and
// one that cannot be described is left out of the output without failing the whole.
bool PrintDescription(LocalPlayerInterface& player) {
    long long start = 0;
    long long end = 0;
    int sections = 0;
    if (!player.GetFileInfo(start, end, sections)) return false;
    std::printf("start %lld\nend %lld\nsections %d\n", start, end, sections);
    for (int i = 1; i <= sections; ++i) {
        if (player.GetSectionInfo(i, start, end)) {
            std::printf("section %d: %lld to %lld\n", i, start, end);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RECORDING\n", argv[0]);
        return 2;
    }
    // Declared before the player, so it is destroyed after it: the callbacks hold a pointer to it
    // for as long as the player may call them.
    Totals totals;
    LocalPlayerInterface player;
    const int opened = player.Open(argv[1]);
    if (opened != PLAY_OK) {
        std::fprintf(stderr, "cannot open %s: %d\n", argv[1], opened);
        return 1;
    }
    if (!PrintDescription(player)) {
        std::fprintf(stderr, "%s has no description\n", argv[1]);
        return 1;
    }
    // Both callbacks are set before Play, so that the first frames and the end report reach
    // totals.
    player.SetProcessCallBack(OnProcess, &totals);
    player.SetSendFrameCallBack(OnFrame, &totals);
    player.InitModel(true, false);
    player.Play();

    // Held until main returns, except while waiting, so the totals cannot change during printing.
    // Being declared last, it is released before the player is destroyed, and a callback waiting
    // for the mutex can then finish.
    std::unique_lock<std::mutex> lock(totals.mutex);
    // The predicate makes an end reported before this point count at once; otherwise the wait
    // gives up after 60 seconds and no totals are printed.
    if (!totals.ended.wait_for(lock, std::chrono::seconds(60),
                               [&] { return totals.endReported; })) {
        std::fprintf(stderr, "playback did not end within a minute\n");
        return 1;
    }
    std::printf("frames %lld\nvideo bytes %lld\naudio bytes %lld\nprogress reports %lld\n",
                totals.frames, totals.videoBytes, totals.audioBytes, totals.progressReports);
    // Without frames both times keep their initial 0.
    std::printf("frame times %d to %d\n", totals.firstTime, totals.lastTime);
    return 0;
}
