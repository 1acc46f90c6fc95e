// A recording stream: opens one recording, hands out its frame records one
// at a time and positions itself by time. Not thread-safe; its owner
// serialises every call.
#ifndef LOCALPLAYER_READER_FILE_STREAM_H
#define LOCALPLAYER_READER_FILE_STREAM_H

#include "reader/BaseFile_IO.h"

class FileStream {
public:
    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    virtual bool OpenFile(const char* path) = 0;
    virtual void CloseFile() = 0;
    // length: in, the buffer's capacity; out, the record's length.
    virtual bool ReadFrame(char* buffer, int* length) = 0;
    virtual bool WriteData(const char* data, int length) = 0;
    // seconds: in, the requested seconds from the first video frame;
    // out, the seconds of the key frame reached.
    virtual bool SeekToSecond(int* seconds) = 0;

protected:
    // Only the implementation is destroyed, never through this interface.
    ~FileStream() = default;

    BaseFile_IO m_file;
};

#endif
