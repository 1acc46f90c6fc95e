// Fuzzes playback through the exported interface: the input is opened as a
// recording and played to its end through the send-frame callback. The host
// must see every frame whole, each followed by its progress report, and
// exactly one end report with nothing after it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "FuzzSupport.h"
#include "LocalPlayerInterface.h"

namespace {

// Far above any input of 64 KiB, even under the sanitizers.
constexpr std::chrono::seconds kEndTimeout{30};

struct Observer {
    std::mutex mutex;
    std::condition_variable ended;
    int sectionCount = 0;
    int ends = 0;
    bool frameWithoutProgress = false;
    std::int32_t frameTime = 0;
    int nextUnknownSection = -1;
};

void CheckSectionNo(Observer& seen, int sectionNo) {
    if (seen.sectionCount <= 1) {
        FUZZ_CHECK(sectionNo == 0, "without several sections every frame is in section 0");
    } else if (sectionNo < 0) {
        FUZZ_CHECK(sectionNo == seen.nextUnknownSection, "frames outside count -1, -2, ...");
        --seen.nextUnknownSection;
    } else {
        FUZZ_CHECK(sectionNo >= 1 && sectionNo <= seen.sectionCount, "a frame's section exists");
    }
}

void OnFrame(_DECODEINFO* info, void* data, int length, void* user) {
    Observer& seen = *static_cast<Observer*>(user);
    std::lock_guard<std::mutex> lock(seen.mutex);
    FUZZ_CHECK(seen.ends == 0, "no frame after the end report");
    FUZZ_CHECK(!seen.frameWithoutProgress, "every frame gets its progress report");
    FUZZ_CHECK(info != nullptr, "a frame comes with its description");
    FUZZ_CHECK(info->videoLength >= 0 && info->audioLength >= 0 &&
                   std::int64_t{length} == std::int64_t{info->videoLength} + info->audioLength,
               "the length is videoLength + audioLength");
    FUZZ_CHECK(length <= fuzz::kMaxRecord - fuzz::kHeaderBytes,
               "a payload fits the frame buffer behind its header");
    FUZZ_CHECK(length == 0 || data != nullptr, "a payload has bytes");
    // Touches every byte, so that the sanitizer sees a payload that overruns.
    const auto* bytes = static_cast<const unsigned char*>(data);
    unsigned sum = 0;
    for (int i = 0; i < length; ++i) sum += bytes[i];
    static_cast<void>(sum);
    CheckSectionNo(seen, info->sectionNo);
    seen.frameWithoutProgress = true;
    seen.frameTime = info->timeSec;
}

void OnProcess(PlayState state, long long time, void* user) {
    Observer& seen = *static_cast<Observer*>(user);
    std::lock_guard<std::mutex> lock(seen.mutex);
    FUZZ_CHECK(state == PLAYSTATE_PROGRESS || state == PLAYSTATE_END, "a known play state");
    if (state == PLAYSTATE_END) {
        FUZZ_CHECK(seen.ends == 0, "exactly one end report");
        FUZZ_CHECK(time == 0, "the end report carries 0");
        ++seen.ends;
        seen.ended.notify_all();
        return;
    }
    FUZZ_CHECK(seen.ends == 0, "no progress report after the end report");
    FUZZ_CHECK(seen.frameWithoutProgress, "a progress report follows its frame");
    FUZZ_CHECK(time == static_cast<std::uint32_t>(seen.frameTime),
               "the progress report carries the frame's time");
    seen.frameWithoutProgress = false;
}

void PlayToEnd(LocalPlayerInterface& player, Observer& seen) {
    player.SetProcessCallBack(OnProcess, &seen);
    player.SetSendFrameCallBack(OnFrame, &seen);
    player.InitModel(true, false);
    player.Play();
    std::unique_lock<std::mutex> lock(seen.mutex);
    FUZZ_CHECK(seen.ended.wait_for(lock, kEndTimeout, [&] { return seen.ends > 0; }),
               "playback ends with an end report");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fuzz::Recording recording = fuzz::WriteRecording(data, size);
    Observer seen;
    {
        LocalPlayerInterface player;
        const int opened = player.Open(recording.path.c_str());
        FUZZ_CHECK(opened == PLAY_OK || opened == PLAY_ERR_OPEN_FAILED,
                   "a recording opens or fails to open");
        long long start = 0;
        long long end = 0;
        if (opened == PLAY_OK) player.GetFileInfo(start, end, seen.sectionCount);
        // A recording that failed to open plays nothing but still ends once.
        PlayToEnd(player, seen);
    }
    // The player is gone and its worker thread with it: nothing more can come.
    std::lock_guard<std::mutex> lock(seen.mutex);
    FUZZ_CHECK(seen.ends == 1, "exactly one end report");
    FUZZ_CHECK(!seen.frameWithoutProgress, "the last frame got its progress report");
    return 0;
}
