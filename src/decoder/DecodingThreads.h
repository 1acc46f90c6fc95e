// The decoding threads of every instance in the process, bounded by the
// processors: an instance that decodes on frame threads takes them from here
// and gives them back when it stops, so that a process playing many
// recordings at once never runs more decoding threads than it has cores.
#ifndef LOCALPLAYER_DECODER_DECODING_THREADS_H
#define LOCALPLAYER_DECODER_DECODING_THREADS_H

#include <mutex>

class DecodingThreads {
public:
    static DecodingThreads& Global();

    explicit DecodingThreads(int capacity) : m_free(capacity) {}

    // Up to wanted threads, fewer when others hold the rest; 0 when none is free.
    int Take(int wanted);
    void Give(int count);
    int Free();

private:
    std::mutex m_mutex;
    int m_free;
};

#endif
