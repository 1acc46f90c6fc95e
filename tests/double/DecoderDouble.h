// Control of the decoder double: a ZeloDecoder library for the tests that
// records every ZELO_* call and returns what the test asks for.
//
// Defaults (and after Reset): ZELO_CreateInstance returns 1, 2, 3, ...;
// every other ZELO_* function returns 1; ZELO_GetVolume reports 0.
// ZELO_GetVolume writes the volume through a non-null pointer whatever its
// result, so a test sees whether the caller uses the value after a failure.
//
// All of it may be called from any thread: the player calls the ZELO_*
// functions on its worker thread while the test reads on its own.
#ifndef TESTS_DOUBLE_DECODER_DOUBLE_H
#define TESTS_DOUBLE_DECODER_DOUBLE_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#if defined(DECODER_DOUBLE_BUILDING)
#define DECODER_DOUBLE_API __declspec(dllexport)
#else
#define DECODER_DOUBLE_API __declspec(dllimport)
#endif
#else
#define DECODER_DOUBLE_API __attribute__((visibility("default")))
#endif

namespace decoder_double {

// One ZELO_* call as it arrived.
struct Call {
    // The full name, e.g. "ZELO_SendVideoFrame".
    std::string function;
    // Every argument in order, the handle first. A pointer argument (the
    // window, the payload, the volume pointer, the path) appears as its
    // address, 0 for null, so a test can compare the audio payload's address
    // with the video payload's.
    std::vector<long long> args;
    // ZELO_CaptureBitmap: the path (empty for a null path).
    std::string text;
    // ZELO_SendVideoFrame and ZELO_SendAudioFrame: a copy of the payload bytes
    // (empty for a null pointer or a length of 0 or less).
    std::vector<unsigned char> data;
};

// Forgets the calls and restores the defaults: results, volume, hooks and the
// handle count of ZELO_CreateInstance.
DECODER_DOUBLE_API void Reset();

// Copies of the calls so far, in the order they arrived.
DECODER_DOUBLE_API std::vector<Call> Calls();
DECODER_DOUBLE_API std::vector<Call> CallsOf(std::string_view function);

// What a ZELO_* function returns from now on. For ZELO_CreateInstance the
// value is the handle returned by every call (0 = failure) instead of the
// running count.
DECODER_DOUBLE_API void SetResult(std::string_view function, int value);

// The volume that ZELO_GetVolume reports.
DECODER_DOUBLE_API void SetVolume(long volume);

// Waits until at least count calls of function have been recorded; false when
// the time-out passes first.
DECODER_DOUBLE_API bool WaitForCalls(std::string_view function, std::size_t count,
                                     std::chrono::milliseconds timeout);

// Runs hook at every call of function, after the call is recorded and before
// its result is read, outside the double's lock: the hook may call back into
// the player, block, or change the result with SetResult. An empty hook
// removes it.
DECODER_DOUBLE_API void SetHook(std::string_view function, std::function<void()> hook);

}  // namespace decoder_double

#endif
