// An output file that appears complete or not at all: bytes go to a
// temporary file beside the target, renamed over it by Commit. Without a
// Commit the temporary file is removed. A target that exists and is no
// plain file (a device, a pipe, a symbolic link) is written directly, since
// a rename would put a plain file in its place. Write runs on the player's
// worker thread while the main thread reads the counters.
#ifndef LOCALPLAYER_CLI_OUTPUT_FILE_H
#define LOCALPLAYER_CLI_OUTPUT_FILE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace lpcli {

class OutputFile {
public:
    // Throws CommandError naming the target when the file cannot be made.
    explicit OutputFile(std::filesystem::path target);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False once any write has failed; later writes are dropped.
    bool Write(const void* data, std::size_t length);
    bool Failed() const { return m_failed.load(); }
    std::uint64_t BytesWritten() const { return m_written.load(); }
    // The cause of the first failure in words.
    const std::string& Failure() const { return m_failure; }
    const std::filesystem::path& Target() const { return m_target; }
    // Throws CommandError when the data cannot be flushed or moved in place.
    void Commit();

private:
    void Discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;  // empty when writing the target directly
    std::FILE* m_file = nullptr;
    std::atomic<bool> m_failed{false};
    bool m_committed = false;
    std::atomic<std::uint64_t> m_written{0};
    std::string m_failure;
};

}  // namespace lpcli

#endif
