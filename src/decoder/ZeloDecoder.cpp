// The 14 functions of the decoder library over the instance table: each
// checks its arguments, finds its instance and hands the call on. Results: 1
// success, 0 failure (an unknown handle included).
#include "ZeloDecoder.h"

#include "InstanceTable.h"

#include <cstdint>

namespace {

constexpr int kOk = 1;
constexpr int kFailed = 0;

int ResultOf(bool ok) { return ok ? kOk : kFailed; }

// Runs f on the live instance of handle; an unknown handle gives kFailed.
template <typename F>
int WithInstance(int handle, F f) {
    // The shared pointer keeps the instance alive until f returns, even if another thread releases
    // the handle meanwhile.
    const std::shared_ptr<DecoderInstance> instance = InstanceTable::Global().Find(handle);
    if (!instance) return kFailed;
    return f(*instance);
}

// An empty payload is accepted, with or without a pointer; a negative length, or a null pointer
// with a length above 0, is not.
bool IsPayload(const unsigned char* data, int length) {
    return length >= 0 && (length == 0 || data != nullptr);
}

// Widened before multiplying, since seconds times 1000 outgrows 32 bits from 2147484 s on. 12 s
// and 345 ms give 12345.
std::int64_t FrameMs(int timeSec, int timeMs) { return std::int64_t{timeSec} * 1000 + timeMs; }

}  // namespace

int ZELO_CreateInstance(int encoderType, int videoFormat) {
    return InstanceTable::Global().Create(encoderType, videoFormat);
}

int ZELO_ReleaseInstance(int handle) { return ResultOf(InstanceTable::Global().Release(handle)); }

int ZELO_InitPlayInstance(int handle, HWND hwnd) {
    return WithInstance(handle,
                        [&](DecoderInstance& in) { return ResultOf(in.AttachWindow(hwnd)); });
}

int ZELO_StartPlayStream(int handle) {
    return WithInstance(handle, [](DecoderInstance& in) {
        in.StartStream();
        return kOk;
    });
}

// audioParam3 comes last in the call, and AudioFormat takes codec, rate, channels, bits. A-law at
// 8000 Hz, mono, 8 bits arrives as (3, 8000, 1, 0, 8) and becomes {3, 8000, 1, 8}. The result is
// success whatever the values, as long as the handle is known.
int ZELO_SetAudioParam(int handle, int audioParam1, int audioParam2, int audioParam4,
                       int audioParam5, int audioParam3) {
    (void)audioParam5;  // reserved
    return WithInstance(handle, [&](DecoderInstance& in) {
        in.SetAudioFormat(AudioFormat{audioParam1, audioParam2, audioParam4, audioParam3});
        return kOk;
    });
}

int ZELO_SetAudio(int handle, int on) {
    return WithInstance(handle, [&](DecoderInstance& in) {
        // Any value but 0 turns the sound on.
        in.SetAudio(on != 0);
        return kOk;
    });
}

int ZELO_SetVolume(int handle, long volume) {
    return WithInstance(handle,
                        [&](DecoderInstance& in) { return ResultOf(in.SetVolume(volume)); });
}

int ZELO_GetVolume(int handle, long* volume) {
    // Checked before the lookup. With an unknown handle the caller's variable is left as it was.
    if (volume == nullptr) return kFailed;
    return WithInstance(handle, [&](DecoderInstance& in) {
        *volume = in.Volume();
        return kOk;
    });
}

int ZELO_SetSpeed(int handle, int speed) {
    // An invalid speed fails before the handle is looked up; a valid one can still be refused by
    // the instance.
    if (!PacingClock::IsValidSpeed(speed)) return kFailed;
    return WithInstance(handle, [&](DecoderInstance& in) { return ResultOf(in.SetSpeed(speed)); });
}

// The instance learns only that a seek happened; the start time and the seconds are not passed on.
int ZELO_NotifySeek(int handle, int /*startTime*/, int /*seconds*/) {
    return WithInstance(handle, [](DecoderInstance& in) {
        in.NotifySeek();
        return kOk;
    });
}

int ZELO_SendVideoFrame(int handle, const unsigned char* data, int videoLength, int /*videoParam1*/,
                        int /*videoParam2*/, int /*videoParam3*/, int timeSec, int timeMs,
                        int /*sectionNo*/) {
    // Only a payload that is not there, or an unknown handle, fails. SendVideo's outcome is not
    // reported, so 1 does not mean that a picture was decoded.
    if (!IsPayload(data, videoLength)) return kFailed;
    return WithInstance(handle, [&](DecoderInstance& in) {
        in.SendVideo(data, videoLength, FrameMs(timeSec, timeMs));
        return kOk;
    });
}

int ZELO_SendAudioFrame(int handle, const unsigned char* data, int audioLength, int timeSec,
                        int timeMs, int /*sectionNo*/) {
    // The same check and the same millisecond clock as for video, so both kinds of frame can be
    // compared in time.
    if (!IsPayload(data, audioLength)) return kFailed;
    return WithInstance(handle, [&](DecoderInstance& in) {
        in.SendAudio(data, audioLength, FrameMs(timeSec, timeMs));
        return kOk;
    });
}

int ZELO_CaptureBitmap(int handle, const char* path) {
    // A null or empty path fails here and never reaches the instance.
    if (path == nullptr || *path == '\0') return kFailed;
    return WithInstance(handle,
                        [&](DecoderInstance& in) { return ResultOf(in.CaptureBitmap(path)); });
}

int ZELO_SetDigitalZoom(int handle, int left, int top, int right, int bottom) {
    return WithInstance(handle, [&](DecoderInstance& in) {
        // The corners go on unchecked and in the order given; whether they make a valid rectangle
        // is the instance's decision.
        return ResultOf(in.SetZoom(left, top, right, bottom));
    });
}
