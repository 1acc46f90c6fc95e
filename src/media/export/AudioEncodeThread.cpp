/*
 * A bounded producer-consumer queue: one mutex guards the queue, the spare buffers and the flags,
 * and one condition variable wakes both sides. Run takes payloads in order and calls the encoder
 * with the mutex released, so the caller can go on queueing while one is encoded. The first
 * failure ends Run and makes Add, Drain and Finish return false.
 */
#include "AudioEncodeThread.h"

#include <utility>

namespace localplayer {
namespace {

// About two seconds of 25 frames a second.
constexpr size_t kMostQueued = 48;

}  // namespace

// m_thread is declared last, so the state Run uses exists before the thread starts.
AudioEncodeThread::AudioEncodeThread(AacEncoder& encoder, AacEncoder::PacketSink sink)
    : m_encoder(encoder), m_sink(std::move(sink)), m_thread([this] { Run(); }) {}

AudioEncodeThread::~AudioEncodeThread() {
    {
        std::lock_guard lock(m_mutex);
        m_dropping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool AudioEncodeThread::Add(std::span<const unsigned char> payload, long long startMs) {
    std::unique_lock lock(m_mutex);
    // A failure must end this wait too: Run has stopped taking payloads, so a full queue would
    // never shrink.
    m_changed.wait(lock, [this] { return m_queue.size() < kMostQueued || m_failed; });
    if (m_failed) {
        return false;
    }
    Payload queued;
    if (!m_spare.empty()) {
        queued.bytes = std::move(m_spare.back());
        m_spare.pop_back();
    }
    queued.bytes.assign(payload.begin(), payload.end());
    queued.startMs = startMs;
    m_queue.push_back(std::move(queued));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void AudioEncodeThread::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing || m_dropping; });
        if (m_dropping || (m_queue.empty() && m_closing)) {
            break;
        }
        Payload payload = std::move(m_queue.front());
        m_queue.pop_front();
        // Set under the same lock as the pop, or Drain could see an empty queue while this payload
        // is still being encoded.
        m_encoding = true;
        lock.unlock();
        const bool added = m_encoder.Add(payload.bytes, payload.startMs, m_sink);
        lock.lock();
        m_encoding = false;
        m_spare.push_back(std::move(payload.bytes));
        m_failed = m_failed || !added;
        m_changed.notify_all();
        if (m_failed) {
            break;
        }
    }
    if (m_closing && !m_dropping && !m_failed) {
        lock.unlock();
        const bool finished = m_encoder.Finish(m_sink);
        lock.lock();
        m_failed = !finished;
    }
    m_changed.notify_all();
}

bool AudioEncodeThread::Drain() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock,
                   [this] { return (m_queue.empty() && !m_encoding) || m_failed || m_dropping; });
    return !m_failed;
}

bool AudioEncodeThread::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    return !m_failed;
}

std::string AudioEncodeThread::Failure() const {
    std::lock_guard lock(m_mutex);
    // Once m_failed is set, Run no longer calls the encoder, so the text stays put.
    return m_encoder.Failure();
}

}  // namespace localplayer
