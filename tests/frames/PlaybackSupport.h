// What the host sees of a playback: the process reports and the frames of
// the send-frame callback, collected on the worker thread.
#ifndef TESTS_FRAMES_PLAYBACK_SUPPORT_H
#define TESTS_FRAMES_PLAYBACK_SUPPORT_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DecoderDouble.h"
#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"

namespace frametests {

using namespace std::chrono_literals;

// A correct player answers in milliseconds; this leaves room for loaded machines.
inline constexpr std::chrono::milliseconds kWait = 10s;

struct SentFrame {
    _DECODEINFO info;
    std::vector<unsigned char> data;
    int length;
};

class Host {
public:
    static void OnProcess(PlayState state, long long time, void* userData) {
        auto* host = static_cast<Host*>(userData);
        std::lock_guard<std::mutex> lock(host->m_mutex);
        (state == PLAYSTATE_END ? host->m_ends : host->m_progress).push_back(time);
        host->m_changed.notify_all();
    }

    static void OnSendFrame(_DECODEINFO* info, void* data, int length, void* userData) {
        auto* host = static_cast<Host*>(userData);
        SentFrame frame{*info, {}, length};
        if (data != nullptr && length > 0) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            frame.data.assign(bytes, bytes + length);
        }
        std::lock_guard<std::mutex> lock(host->m_mutex);
        host->m_frames.push_back(std::move(frame));
        host->m_changed.notify_all();
    }

    bool WaitForEnd() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [this] { return !m_ends.empty(); });
    }
    bool WaitForProgress(std::size_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kWait, [&] { return m_progress.size() >= count; });
    }

    std::vector<long long> Progress() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_progress;
    }
    std::size_t Ends() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends.size();
    }
    std::vector<SentFrame> Frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<long long> m_progress;
    std::vector<long long> m_ends;
    std::vector<SentFrame> m_frames;
};

inline HWND SomeWindow() {
    static int window;
    return reinterpret_cast<HWND>(&window);
}

// The handle of the first instance the double creates.
inline constexpr long long kHandle = 1;

// The frame records played, as the send calls of the double show them.
inline std::vector<decoder_double::Call> VideoCalls() {
    return decoder_double::CallsOf("ZELO_SendVideoFrame");
}
inline std::vector<decoder_double::Call> AudioCalls() {
    return decoder_double::CallsOf("ZELO_SendAudioFrame");
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        decoder_double::Reset();
        m_player = std::make_unique<LocalPlayerInterface>();
    }
    void TearDown() override {
        m_player.reset();
        decoder_double::Reset();
    }

    // Opens the recording with a process callback on m_host.
    void Open(const std::string& name, const fixtures::Bytes& bytes) {
        const std::string path = m_dir.Write(name, bytes);
        ASSERT_EQ(m_player->Open(path.c_str()), PLAY_OK);
        m_player->SetProcessCallBack(&Host::OnProcess, &m_host);
    }
    // A decoder instance attached to a window.
    void Decode() {
        ASSERT_TRUE(m_player->InitModel(false, true));
        ASSERT_TRUE(m_player->SetWindowHwnd(SomeWindow()));
    }
    // Frames to the send-frame callback instead of the decoder.
    void SendToHost() {
        ASSERT_TRUE(m_player->InitModel(false, false));
        ASSERT_EQ(m_player->SetSendFrameCallBack(&Host::OnSendFrame, &m_host), PLAY_OK);
    }
    // Plays to the end and waits until the worker thread has finished, so
    // that no later report can be missed.
    void PlayToTheEnd() {
        ASSERT_EQ(m_player->Play(), PLAY_OK);
        ASSERT_TRUE(m_host.WaitForEnd());
        m_player.reset();
    }

    fixtures::TempDir m_dir;
    Host m_host;
    std::unique_ptr<LocalPlayerInterface> m_player;
};

}  // namespace frametests

#endif
