// Byte-level access to one file through a standard file stream. Positions,
// offsets and sizes cross this interface as signed 32-bit values; a value
// that does not fit is reported as -1. Used by one thread at a time.
#ifndef LOCALPLAYER_BASEFILE_IO_H
#define LOCALPLAYER_BASEFILE_IO_H

#include <fstream>

// Open flags; each sets one standard open mode.
constexpr int FILE_IO_READ = 0x1;
constexpr int FILE_IO_WRITE = 0x10;
constexpr int FILE_IO_BINARY = 0x100;
constexpr int FILE_IO_APPEND = 0x1000;
constexpr int FILE_IO_ATEND = 0x10000;
constexpr int FILE_IO_TRUNCATE = 0x100000;

// Seek origins. Note that END is 1 and CURRENT is 2.
constexpr int FILE_IO_BEGIN = 0;
constexpr int FILE_IO_END = 1;
constexpr int FILE_IO_CURRENT = 2;

class BaseFile_IO {
public:
    BaseFile_IO() = default;
    BaseFile_IO(const BaseFile_IO&) = delete;
    BaseFile_IO& operator=(const BaseFile_IO&) = delete;
    virtual ~BaseFile_IO() = default;

    // Reads and writes an existing file, in binary mode.
    bool Open(const char* path);
    // Mode built from the FILE_IO_* flags.
    bool Open(const char* path, int flags);
    void Close();

    // Bytes actually read; a short read enters the failed state.
    int Read(char* buffer, int length);
    // Distance the write position moved.
    int Write(const char* data, int length);
    // Begin and end: the resulting position (-1 in the failed state);
    // current: the distance actually moved; any other origin: no move,
    // the current position.
    int Seek(int offset, int origin);
    int Tell();
    // The length of the file; keeps the position.
    int GetSize();

private:
    bool OpenWithMode(const char* path, std::ios_base::openmode mode);

    std::fstream m_stream;
};

#endif
