/*
 * Passes bytes from the muxing thread to a writer thread through a ring of four 1 MiB chunks.
 * Write fills the chunk at m_handed, HandOver advances that count, and WriteChunks writes the
 * chunk at m_written and advances the other. The counts, guarded by m_mutex, decide which thread
 * owns a chunk. Write and Flush must come from one thread, and Flush must precede destruction if
 * the last bytes are to be kept.
 */
#include "WriteBehind.h"

#include <algorithm>
#include <cstring>

namespace localplayer {
namespace {

// Large enough that the system calls are few, enough of them that the
// muxing rarely waits.
constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kChunks = 4;

}  // namespace

WriteBehind::WriteBehind(OutputFile& file) : m_file(file), m_chunks(kChunks) {
    for (Chunk& chunk : m_chunks) {
        chunk.bytes.resize(kChunkBytes);
    }
    // Started last, since the thread uses the chunks and the counts at once.
    m_thread = std::thread([this] { WriteChunks(); });
}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool WriteBehind::Write(const unsigned char* data, std::size_t length) {
    while (length > 0) {
        if (m_file.Failed()) {
            return false;
        }
        // The chunk being filled belongs to this thread alone.
        Chunk& chunk = m_chunks[m_handed % kChunks];
        const std::size_t n = std::min(length, kChunkBytes - chunk.length);
        std::memcpy(chunk.bytes.data() + chunk.length, data, n);
        chunk.length += n;
        data += n;
        length -= n;
        if (chunk.length == kChunkBytes) {
            std::unique_lock lock(m_mutex);
            HandOver(lock);
        }
    }
    return !m_file.Failed();
}

bool WriteBehind::Flush() {
    std::unique_lock lock(m_mutex);
    // A partly filled chunk goes out as it is, and later bytes start in the next one.
    if (m_chunks[m_handed % kChunks].length > 0) {
        HandOver(lock);
    }
    m_changed.wait(lock, [this] { return m_written == m_handed; });
    return !m_file.Failed();
}

void WriteBehind::HandOver(std::unique_lock<std::mutex>& lock) {
    ++m_handed;
    // With 4 handed over and 0 written, the next index is 4 % 4 = 0, a chunk still waiting to be
    // written, so filling pauses until m_written reaches 1.
    m_changed.notify_all();
    // The next chunk to fill must be written out first.
    m_changed.wait(lock, [this] { return m_handed - m_written < kChunks; });
}

void WriteBehind::WriteChunks() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_written < m_handed; });
        if (m_stopping) {
            return;
        }
        Chunk& chunk = m_chunks[m_written % kChunks];
        // The lock is released during the write so that the other thread can hand over more chunks
        // meanwhile.
        lock.unlock();
        m_file.Write(chunk.bytes.data(), chunk.length);
        // The length must be reset before m_written grows, because that step gives the chunk back
        // to the filling thread. The count grows after a failed write too, so a waiting thread
        // still wakes.
        chunk.length = 0;
        lock.lock();
        ++m_written;
        m_changed.notify_all();
    }
}

}  // namespace localplayer
