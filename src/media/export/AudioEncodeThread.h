// Runs an AacEncoder on a thread of its own, beside the video copy: Add
// queues a copy of each payload and returns at once, unless the queue is
// full, which keeps the audio close behind the video for the muxer's
// interleaving. The packets go to the sink on the encoding thread.
#ifndef LOCALPLAYER_MEDIA_EXPORT_AUDIO_ENCODE_THREAD_H
#define LOCALPLAYER_MEDIA_EXPORT_AUDIO_ENCODE_THREAD_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "AacEncoder.h"

namespace localplayer {

class AudioEncodeThread {
public:
    AudioEncodeThread(AacEncoder& encoder, AacEncoder::PacketSink sink);
    // Drops what is still queued.
    ~AudioEncodeThread();
    AudioEncodeThread(const AudioEncodeThread&) = delete;
    AudioEncodeThread& operator=(const AudioEncodeThread&) = delete;

    // From one thread. False once encoding or the sink failed.
    bool Add(std::span<const unsigned char> payload, long long startMs);
    // Waits until every payload added so far is encoded and its packets
    // are in the sink (the encoder still holds its look-ahead); false on
    // failure.
    bool Drain();
    // Encodes what is queued and what the encoder holds; false on failure.
    bool Finish();
    // The encoder's failure in words; once Add or Finish returned false.
    std::string Failure() const;

private:
    struct Payload {
        std::vector<unsigned char> bytes;
        long long startMs = 0;
    };
    void Run();

    AacEncoder& m_encoder;
    AacEncoder::PacketSink m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Payload> m_queue;
    // Buffers of payloads done, used again for the next.
    std::vector<std::vector<unsigned char>> m_spare;
    bool m_encoding = false;  // a payload is taken from the queue and not yet encoded
    bool m_closing = false;   // Finish: encode the rest, then end
    bool m_dropping = false;
    bool m_failed = false;
    std::thread m_thread;
};

}  // namespace localplayer

#endif
