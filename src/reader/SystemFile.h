// One file of the operating system, read and written at explicit 64-bit
// positions: the descriptor under BaseFile_IO. Others may read and write
// the file while it is open. Reads never depend on the system's own file
// position, so a duplicate of the descriptor reads independently of it.
// Used by one thread at a time.
#ifndef LOCALPLAYER_READER_SYSTEM_FILE_H
#define LOCALPLAYER_READER_SYSTEM_FILE_H

#include <cstdint>

struct FileOpenMode {
    bool read = false;
    bool write = false;
    bool create = false;
    bool truncate = false;
    bool append = false;  // every write goes to the end
};

// What tells one file from another and a changed file from itself.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // Windows: the file index on its volume
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970, as fine as the system keeps it
    bool operator==(const FileIdentity&) const = default;
};

class SystemFile {
public:
    SystemFile() = default;
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;
    ~SystemFile() { Close(); }

    // Always binary: no text translation.
    bool Open(const char* path, const FileOpenMode& mode);
    // A second descriptor of the very file that other has open, whatever its
    // path names by now.
    bool OpenDuplicate(const SystemFile& other);
    void Close();
    bool IsOpen() const { return m_descriptor >= 0; }

    // Bytes read, 0 at the end of the file, -1 on an error.
    int ReadAt(std::int64_t position, char* buffer, int length);
    // Reads into first, then on into second, in one system call where the
    // system has one; the bytes read in all, as ReadAt.
    int ReadAt(std::int64_t position, char* first, int firstLength, char* second, int secondLength);
    // Bytes written, -1 on an error; end: the position after the last byte
    // written (the end of the file for an appending file).
    int WriteAt(std::int64_t position, const char* data, int length, std::int64_t& end);
    // -1 on an error.
    std::int64_t Size();
    bool Identify(FileIdentity& identity);

private:
    int m_descriptor = -1;
    bool m_append = false;
};

#endif
