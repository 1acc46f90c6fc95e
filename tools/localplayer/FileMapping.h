// A read-only view of a whole file in memory, where the system maps files:
// reading the record headers of a file through it copies none of the
// payloads between them. The pages of a file that is cut short while it is
// mapped become unreadable; a copy from them fails instead of killing the
// process. On Windows nothing is mapped and every copy fails.
#ifndef LOCALPLAYER_CLI_FILE_MAPPING_H
#define LOCALPLAYER_CLI_FILE_MAPPING_H

#include <cstdint>
#include <string>

namespace lpcli {

class FileMapping {
public:
    // Maps the first `size` bytes of the file, or nothing when it cannot.
    FileMapping(const std::string& path, std::int64_t size);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    bool Mapped() const { return m_data != nullptr; }
    // False when the bytes lie outside the mapping or the file no longer
    // holds them.
    bool Copy(std::int64_t offset, unsigned char* bytes, std::int64_t length) const;

private:
    const unsigned char* m_data = nullptr;
    std::int64_t m_size = 0;
};

}  // namespace lpcli

#endif
