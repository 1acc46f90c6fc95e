// Writes into an OutputFile on a thread of its own, so that the thread that
// muxes goes on while the system copies the bytes into the file. Bytes are
// gathered into a few large chunks; a full chunk is handed to the thread
// and the next one filled. A failed write shows in the file and in the
// next Write or Flush. Meant for plain files, whose writes never wait for
// a reader.
#ifndef LOCALPLAYER_MEDIA_EXPORT_WRITE_BEHIND_H
#define LOCALPLAYER_MEDIA_EXPORT_WRITE_BEHIND_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "OutputFile.h"

namespace localplayer {

class WriteBehind {
public:
    explicit WriteBehind(OutputFile& file);
    // Drops what is not yet written; the file is then incomplete.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Copies the bytes; false once a write has failed.
    bool Write(const unsigned char* data, std::size_t length);
    // Returns once the file holds every byte given; false once a write has
    // failed.
    bool Flush();

private:
    struct Chunk {
        std::vector<unsigned char> bytes;
        std::size_t length = 0;
    };
    // Hands the chunk being filled to the thread, waiting for a free one.
    void HandOver(std::unique_lock<std::mutex>& lock);
    void WriteChunks();

    OutputFile& m_file;
    std::vector<Chunk> m_chunks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Counts since the start: chunks handed to the thread, and written.
    std::size_t m_handed = 0;
    std::size_t m_written = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace localplayer

#endif
