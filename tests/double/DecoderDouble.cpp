// The decoder double: the 14 ZELO_* functions record their calls and return
// what the test set through DecoderDouble.h.
#include "DecoderDouble.h"

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <utility>

#include "ZeloDecoder.h"

namespace decoder_double {
namespace {

constexpr int kDefaultResult = 1;

// The mutex guards the calls, results, hooks, volume and handle count. The maps compare with
// std::less<>, so find takes a string_view without building a std::string.
struct State {
    std::mutex mutex;
    std::condition_variable recorded;
    std::vector<Call> calls;
    std::map<std::string, int, std::less<>> results;
    std::map<std::string, std::function<void()>, std::less<>> hooks;
    long volume = 0;
    int lastHandle = 0;
};

// The static is built on first use, once even when several threads arrive together, so the ZELO_*
// functions and the control functions share one state whatever the start-up order.
State& TheState() {
    static State state;
    return state;
}

long long Address(const void* p) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p));
}

// The bytes are copied during the call, so a test can still compare them after the caller has
// reused its buffer.
std::vector<unsigned char> Payload(const unsigned char* data, int length) {
    if (data == nullptr || length <= 0) return {};
    return std::vector<unsigned char>(data, data + length);
}

// Records the call, runs its hook, and returns the result that the test set,
// or else byDefault(state), which runs under the lock.
template <typename Default>
int Record(Call call, Default byDefault) {
    State& s = TheState();
    // The name is copied because call is moved into the list below, and the result lookup needs it
    // afterwards.
    const std::string function = call.function;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // The hook is copied out under the lock so that it can run without it; the copy stays
        // alive even if SetHook or Reset drops the stored one meanwhile.
        if (auto it = s.hooks.find(function); it != s.hooks.end()) hook = it->second;
        s.calls.push_back(std::move(call));
    }
    // A thread in WaitForCalls may wake here, before the hook has run and the result is chosen:
    // the wait proves that the call arrived, not that it returned.
    s.recorded.notify_all();
    if (hook) hook();
    // The result is looked up after the hook, which may have set it. When a result is set,
    // byDefault does not run, so ZELO_CreateInstance does not advance its count.
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.results.find(function);
    return it == s.results.end() ? byDefault(s) : it->second;
}

int Record(Call call) {
    return Record(std::move(call), [](State&) { return kDefaultResult; });
}

int Record(const char* function, std::initializer_list<long long> args) {
    return Record(Call{function, args, {}, {}});
}

}  // namespace

// A hook that a call has already copied still runs after this. Waiting threads are not woken; they
// count from the emptied list at their next wake-up.
void Reset() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.calls.clear();
    s.results.clear();
    s.hooks.clear();
    s.volume = 0;
    s.lastHandle = 0;
}

std::vector<Call> Calls() {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls;
}

std::vector<Call> CallsOf(std::string_view function) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Call> found;
    for (const Call& call : s.calls) {
        if (call.function == function) found.push_back(call);
    }
    return found;
}

void SetResult(std::string_view function, int value) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.results.insert_or_assign(std::string(function), value);
}

void SetVolume(long volume) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.volume = volume;
}

bool WaitForCalls(std::string_view function, std::size_t count, std::chrono::milliseconds timeout) {
    State& s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    // The predicate is tested before the first wait, so calls recorded earlier count and a count
    // of 0 succeeds at once. It walks the list under the lock, which wait_for releases while it
    // sleeps.
    return s.recorded.wait_for(lock, timeout, [&] {
        std::size_t n = 0;
        for (const Call& call : s.calls) {
            if (call.function == function) ++n;
        }
        return n >= count;
    });
}

void SetHook(std::string_view function, std::function<void()> hook) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (hook) {
        s.hooks.insert_or_assign(std::string(function), std::move(hook));
    } else if (auto it = s.hooks.find(function); it != s.hooks.end()) {
        s.hooks.erase(it);
    }
}

}  // namespace decoder_double

using decoder_double::Address;
using decoder_double::Record;

int ZELO_CreateInstance(int encoderType, int videoFormat) {
    return Record({"ZELO_CreateInstance", {encoderType, videoFormat}, {}, {}},
                  [](decoder_double::State& s) { return ++s.lastHandle; });
}

int ZELO_ReleaseInstance(int handle) { return Record("ZELO_ReleaseInstance", {handle}); }

int ZELO_InitPlayInstance(int handle, HWND hwnd) {
    return Record("ZELO_InitPlayInstance", {handle, Address(hwnd)});
}

int ZELO_StartPlayStream(int handle) { return Record("ZELO_StartPlayStream", {handle}); }

// audioParam3 comes last in the signature, and the record keeps that order: it is args[5], while
// audioParam4 is args[3].
int ZELO_SetAudioParam(int handle, int audioParam1, int audioParam2, int audioParam4,
                       int audioParam5, int audioParam3) {
    return Record("ZELO_SetAudioParam",
                  {handle, audioParam1, audioParam2, audioParam4, audioParam5, audioParam3});
}

int ZELO_SetAudio(int handle, int on) { return Record("ZELO_SetAudio", {handle, on}); }

int ZELO_SetVolume(int handle, long volume) { return Record("ZELO_SetVolume", {handle, volume}); }

int ZELO_GetVolume(int handle, long* volume) {
    const int result = Record("ZELO_GetVolume", {handle, Address(volume)});
    if (volume != nullptr) {
        decoder_double::State& s = decoder_double::TheState();
        // Record has released the lock by now, so taking the non-recursive mutex again does not
        // deadlock. A volume set by this call's hook is already the one written.
        std::lock_guard<std::mutex> lock(s.mutex);
        *volume = s.volume;
    }
    return result;
}

int ZELO_SetSpeed(int handle, int speed) { return Record("ZELO_SetSpeed", {handle, speed}); }

int ZELO_NotifySeek(int handle, int startTime, int seconds) {
    return Record("ZELO_NotifySeek", {handle, startTime, seconds});
}

// Tests index args by position: 1 is the payload address, 2 the length, 6 timeSec and 8 sectionNo.
int ZELO_SendVideoFrame(int handle, const unsigned char* data, int videoLength, int videoParam1,
                        int videoParam2, int videoParam3, int timeSec, int timeMs, int sectionNo) {
    return Record({"ZELO_SendVideoFrame",
                   {handle, Address(data), videoLength, videoParam1, videoParam2, videoParam3,
                    timeSec, timeMs, sectionNo},
                   {},
                   decoder_double::Payload(data, videoLength)});
}

// Without the three video parameters timeSec is args[3] here, not args[6].
int ZELO_SendAudioFrame(int handle, const unsigned char* data, int audioLength, int timeSec,
                        int timeMs, int sectionNo) {
    return Record({"ZELO_SendAudioFrame",
                   {handle, Address(data), audioLength, timeSec, timeMs, sectionNo},
                   {},
                   decoder_double::Payload(data, audioLength)});
}

int ZELO_CaptureBitmap(int handle, const char* path) {
    return Record({"ZELO_CaptureBitmap",
                   {handle, Address(path)},
                   path != nullptr ? std::string(path) : std::string(),
                   {}});
}

int ZELO_SetDigitalZoom(int handle, int a, int b, int c, int d) {
    return Record("ZELO_SetDigitalZoom", {handle, a, b, c, d});
}
