// Our stand-in for the decoder library. It keeps the state of every instance
// and paces video frames by their time stamps, because the player hands frames
// over as fast as they are accepted. It decodes, renders and plays nothing.
//
// Speed (ZELO_SetSpeed):
//   0                  normal speed
//   1 .. 16            2^n times faster
//   -1 .. -16          2^-n times slower
//   kSpeedUnpaced      as fast as possible: frames are never waited for
//   any other value    rejected; the speed stays as it was
//
// Pacing: the first video frame after a start, a seek, a speed change or a
// time jump anchors the clock; each later frame waits until its time stamp,
// scaled by the speed, has passed on the wall clock. No call waits longer than
// kMaxWait, so a gap of hours between sections is not waited out; a frame
// whose time goes backwards or is due more than kMaxWait ahead (or behind)
// anchors the clock afresh. Audio frames are not paced.
//
// Instances live in one table guarded by one mutex, which is never held while
// a call waits.
#include "ZeloDecoder.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSpeedNormal = 0;
constexpr int kMaxSpeedStep = 16;
constexpr int kSpeedUnpaced = 100;
constexpr long kMinVolume = 0;
constexpr long kMaxVolume = 100;
constexpr long kDefaultVolume = 100;
constexpr std::chrono::milliseconds kMaxWait{200};

constexpr int kOk = 1;
constexpr int kFailed = 0;

struct Instance {
    int encoderType = 0;
    int videoFormat = 0;
    HWND window = nullptr;
    bool streaming = false;
    bool audioOn = false;
    int audioParams[5] = {};
    long volume = kDefaultVolume;
    int speed = kSpeedNormal;
    int zoom[4] = {};
    // Pacing clock: the wall time and the frame time of its anchor frame.
    bool clockSet = false;
    Clock::time_point anchorWall{};
    std::int64_t anchorMs = 0;
    std::int64_t lastMs = 0;
};

std::mutex g_mutex;
std::map<int, Instance> g_instances;
int g_lastHandle = 0;

// Runs f on the instance under the table lock; an unknown handle gives kFailed.
template <typename F>
int WithInstance(int handle, F f) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_instances.find(handle);
    if (it == g_instances.end()) return kFailed;
    return f(it->second);
}

bool IsValidSpeed(int speed) {
    return speed == kSpeedUnpaced || (speed >= -kMaxSpeedStep && speed <= kMaxSpeedStep);
}

void AnchorClock(Instance& in, std::int64_t frameMs, Clock::time_point now) {
    in.clockSet = true;
    in.anchorWall = now;
    in.anchorMs = frameMs;
    in.lastMs = frameMs;
}

// How long the frame at frameMs waits; updates the clock.
Clock::duration PaceFrame(Instance& in, std::int64_t frameMs) {
    const Clock::time_point now = Clock::now();
    if (in.speed == kSpeedUnpaced) {
        in.clockSet = false;
        return Clock::duration::zero();
    }
    if (!in.clockSet || frameMs < in.lastMs) {
        AnchorClock(in, frameMs, now);
        return Clock::duration::zero();
    }
    // Elapsed frame time scaled by 2^-speed, in microseconds of wall time.
    const double dueUs = std::ldexp(static_cast<double>(frameMs - in.anchorMs) * 1000.0, -in.speed);
    const double nowUs = std::chrono::duration<double, std::micro>(now - in.anchorWall).count();
    const double waitUs = dueUs - nowUs;
    const double boundUs = std::chrono::duration<double, std::micro>(kMaxWait).count();
    if (waitUs > boundUs || waitUs < -boundUs) {
        // A jump ahead or a stall behind: wait no more than the bound, then
        // take this frame as the new anchor.
        AnchorClock(in, frameMs, now + (waitUs > 0 ? kMaxWait : Clock::duration::zero()));
        return waitUs > 0 ? Clock::duration(kMaxWait) : Clock::duration::zero();
    }
    in.lastMs = frameMs;
    if (waitUs <= 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(waitUs));
}

}  // namespace

int ZELO_CreateInstance(int encoderType, int videoFormat) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Handles are never reused; once they run out, creation fails.
    if (g_lastHandle == INT_MAX) return kFailed;
    const int handle = ++g_lastHandle;
    Instance& in = g_instances[handle];
    in.encoderType = encoderType;
    in.videoFormat = videoFormat;
    return handle;
}

int ZELO_ReleaseInstance(int handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_instances.erase(handle) == 1 ? kOk : kFailed;
}

int ZELO_InitPlayInstance(int handle, HWND hwnd) {
    if (hwnd == nullptr) return kFailed;
    return WithInstance(handle, [&](Instance& in) {
        in.window = hwnd;
        return kOk;
    });
}

int ZELO_StartPlayStream(int handle) {
    return WithInstance(handle, [](Instance& in) {
        in.streaming = true;
        in.clockSet = false;
        return kOk;
    });
}

int ZELO_SetAudioParam(int handle, int audioParam1, int audioParam2, int audioParam4,
                       int audioParam5, int audioParam3) {
    return WithInstance(handle, [&](Instance& in) {
        const int params[5] = {audioParam1, audioParam2, audioParam3, audioParam4, audioParam5};
        for (int i = 0; i < 5; ++i) in.audioParams[i] = params[i];
        return kOk;
    });
}

int ZELO_SetAudio(int handle, int on) {
    return WithInstance(handle, [&](Instance& in) {
        in.audioOn = on != 0;
        return kOk;
    });
}

int ZELO_SetVolume(int handle, long volume) {
    if (volume < kMinVolume || volume > kMaxVolume) return kFailed;
    return WithInstance(handle, [&](Instance& in) {
        in.volume = volume;
        return kOk;
    });
}

int ZELO_GetVolume(int handle, long* volume) {
    if (volume == nullptr) return kFailed;
    return WithInstance(handle, [&](Instance& in) {
        *volume = in.volume;
        return kOk;
    });
}

int ZELO_SetSpeed(int handle, int speed) {
    if (!IsValidSpeed(speed)) return kFailed;
    return WithInstance(handle, [&](Instance& in) {
        in.speed = speed;
        in.clockSet = false;
        return kOk;
    });
}

int ZELO_NotifySeek(int handle, int /*startTime*/, int /*seconds*/) {
    return WithInstance(handle, [](Instance& in) {
        in.clockSet = false;
        return kOk;
    });
}

int ZELO_SendVideoFrame(int handle, const unsigned char* data, int videoLength, int /*videoParam1*/,
                        int /*videoParam2*/, int /*videoParam3*/, int timeSec, int timeMs,
                        int /*sectionNo*/) {
    if (videoLength < 0 || (videoLength > 0 && data == nullptr)) return kFailed;
    const std::int64_t frameMs = std::int64_t{timeSec} * 1000 + timeMs;
    Clock::duration wait{};
    const int result = WithInstance(handle, [&](Instance& in) {
        wait = PaceFrame(in, frameMs);
        return kOk;
    });
    if (wait > Clock::duration::zero()) std::this_thread::sleep_for(wait);
    return result;
}

int ZELO_SendAudioFrame(int handle, const unsigned char* data, int audioLength, int /*timeSec*/,
                        int /*timeMs*/, int /*sectionNo*/) {
    if (audioLength < 0 || (audioLength > 0 && data == nullptr)) return kFailed;
    return WithInstance(handle, [](Instance&) { return kOk; });
}

int ZELO_CaptureBitmap(int /*handle*/, const char* /*path*/) {
    // Nothing is decoded, so there is no picture to write.
    return kFailed;
}

int ZELO_SetDigitalZoom(int handle, int a, int b, int c, int d) {
    return WithInstance(handle, [&](Instance& in) {
        const int rect[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i) in.zoom[i] = rect[i];
        return kOk;
    });
}
