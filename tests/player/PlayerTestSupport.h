// Shared pieces of the player tests: recordings written byte by byte, a
// recorder behind both callbacks, and waits with generous time-outs.
#ifndef TESTS_PLAYER_PLAYER_TEST_SUPPORT_H
#define TESTS_PLAYER_PLAYER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "DecoderDouble.h"
#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"

namespace player_test {

using namespace std::chrono_literals;
using decoder_double::Call;

// Long enough for a loaded machine or a sanitizer build; a correct player
// answers in milliseconds.
inline constexpr std::chrono::milliseconds kWait = 10s;

// The handle that the double gives to the first ZELO_CreateInstance.
inline constexpr long long kFirstHandle = 1;

struct Report {
    PlayState state;
    long long time;
    std::thread::id thread;
};

struct SentFrame {
    _DECODEINFO info;
    std::vector<unsigned char> data;
    int length;
};

// A one-shot signal between the worker thread and the test.
class Flag {
public:
    void Set() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_set = true;
        }
        m_changed.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [this] { return m_set; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Collects what the callbacks deliver; the callbacks find it through their
// user data, so a report that lands in the wrong recorder shows a wrong
// user data.
class Recorder {
public:
    // Run inside the callbacks on the worker thread, outside the recorder's
    // lock, so they may call back into the player. Set them before playback.
    std::function<void(const Report&)> onReport;
    std::function<void(const SentFrame&)> onFrame;

    static void OnProcess(PlayState state, long long time, void* userData) {
        static_cast<Recorder*>(userData)->Add(Report{state, time, std::this_thread::get_id()});
    }

    static void OnSendFrame(_DECODEINFO* info, void* data, int length, void* userData) {
        SentFrame frame{*info, {}, length};
        if (data != nullptr && length > 0) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            frame.data.assign(bytes, bytes + length);
        }
        static_cast<Recorder*>(userData)->Add(std::move(frame));
    }

    std::vector<Report> Reports() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    std::vector<SentFrame> Frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    int Ends() const { return Count(PLAYSTATE_END); }
    int Progress() const { return Count(PLAYSTATE_PROGRESS); }
    std::vector<long long> ProgressTimes() const {
        std::vector<long long> times;
        for (const Report& r : Reports()) {
            if (r.state == PLAYSTATE_PROGRESS) times.push_back(r.time);
        }
        return times;
    }

    bool WaitForEnd() {
        return WaitUntil([](const Recorder& r) { return r.CountLocked(PLAYSTATE_END) > 0; });
    }
    bool WaitForProgress(int count) {
        return WaitUntil(
            [count](const Recorder& r) { return r.CountLocked(PLAYSTATE_PROGRESS) >= count; });
    }
    bool WaitForFrames(std::size_t count) {
        return WaitUntil([count](const Recorder& r) { return r.m_frames.size() >= count; });
    }

private:
    void Add(Report report) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_reports.push_back(report);
        }
        m_changed.notify_all();
        if (onReport) onReport(report);
    }
    void Add(SentFrame frame) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(frame);
        }
        m_changed.notify_all();
        if (onFrame) onFrame(frame);
    }
    int Count(PlayState state) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return CountLocked(state);
    }
    int CountLocked(PlayState state) const {
        int n = 0;
        for (const Report& r : m_reports) n += r.state == state ? 1 : 0;
        return n;
    }
    bool WaitUntil(const std::function<bool(const Recorder&)>& done) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return done(*this); });
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<SentFrame> m_frames;
};

inline HWND SomeWindow() {
    static int window;
    return reinterpret_cast<HWND>(&window);
}

inline long long AddressOf(const void* p) {
    return static_cast<long long>(reinterpret_cast<std::uintptr_t>(p));
}

// A frame record whose payloads differ from those of other times.
inline fixtures::FrameRecord Frame(int32_t timeSec, std::size_t videoBytes,
                                   std::size_t audioBytes = 0) {
    fixtures::FrameRecord frame;
    frame.timeSec = timeSec;
    frame.video = fixtures::Payload(videoBytes, static_cast<uint8_t>(timeSec));
    frame.audio = fixtures::Payload(audioBytes, static_cast<uint8_t>(timeSec + 0x80));
    frame.keyFrame = 1;
    return frame;
}

// count frames of 20 video and 4 audio bytes, one second apart.
inline std::vector<fixtures::FrameRecord> Frames(int count, int32_t firstTime = 1000) {
    std::vector<fixtures::FrameRecord> frames;
    for (int i = 0; i < count; ++i) frames.push_back(Frame(firstTime + i, 20, 4));
    return frames;
}

// A chunked recording with a video description and one section that holds
// every frame time from 0 on.
inline fixtures::ChunkedRecording Chunked(std::vector<fixtures::FrameRecord> frames) {
    fixtures::ChunkedRecording recording;
    recording.video = fixtures::VideoInfo{.videoFormat = 7, .encoderType = 9};
    recording.sections = {{.startTime = 0, .endTime = 0x7FFFFFFF}};
    recording.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    recording.frames = std::move(frames);
    return recording;
}

inline std::vector<std::string> FunctionsOf(const std::vector<Call>& calls) {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.function);
    return names;
}

// The calls recorded from index first on.
inline std::vector<Call> CallsSince(std::size_t first) {
    std::vector<Call> calls = decoder_double::Calls();
    if (first >= calls.size()) return {};
    return std::vector<Call>(calls.begin() + static_cast<std::ptrdiff_t>(first), calls.end());
}

// The arguments with the pointer in second place left out.
inline std::vector<long long> ArgsWithoutPointer(const Call& call) {
    std::vector<long long> args = call.args;
    if (args.size() > 1) args.erase(args.begin() + 1);
    return args;
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { decoder_double::Reset(); }
    void TearDown() override { decoder_double::Reset(); }

    std::string WriteChunked(const fixtures::ChunkedRecording& recording,
                             std::string_view name = "rec.qrd") {
        return m_dir.Write(name, fixtures::BuildChunked(recording));
    }
    std::string WriteIndexed(const fixtures::IndexedRecording& recording,
                             std::string_view name = "rec.kt7") {
        return m_dir.Write(name, fixtures::BuildIndexed(recording));
    }

    fixtures::TempDir m_dir;
};

}  // namespace player_test

#endif
