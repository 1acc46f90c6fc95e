/*
 * Looks up a file's identity, size and modification time, and later looks again to say in words
 * what differs. Of fills a stamp; ThrowIfChanged takes a second one with Of and compares the two.
 */
#include "FileStamp.h"

#include <sys/stat.h>

#include "MediaError.h"

namespace localplayer {

FileStamp FileStamp::Of(const std::string& path) {
    FileStamp stamp;
#if defined(_WIN32)
    struct _stat64 status {};
    if (_stat64(path.c_str(), &status) != 0) {
        return stamp;
    }
#else
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return stamp;
    }
#endif
    // Set only after the lookup succeeded; the early returns leave the default fields, with size
    // -1.
    stamp.m_found = true;
    stamp.m_device = static_cast<std::uint64_t>(status.st_dev);
    stamp.m_inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.m_size = static_cast<std::int64_t>(status.st_size);
#if defined(_WIN32)
    stamp.m_modifiedNs = static_cast<std::int64_t>(status.st_mtime) * 1000000000;
#else
    // Seconds and nanoseconds join in one count: 2 s and 5 ns give 2000000005.
    stamp.m_modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                         static_cast<std::int64_t>(status.st_mtim.tv_nsec);
#endif
    return stamp;
}

void FileStamp::ThrowIfChanged(const std::string& path) const {
    const FileStamp now = Of(path);
    if (now == *this) {
        return;
    }
    // The broadest cause is tested first, since a removed or replaced file usually differs in size
    // too. When only the time differs, "was changed" stays.
    std::string what = "was changed";
    if (!now.m_found) {
        what = "was removed";
    } else if (now.m_device != m_device || now.m_inode != m_inode) {
        what = "was replaced by another file";
    } else if (now.m_size != m_size) {
        what =
            "went from " + std::to_string(m_size) + " to " + std::to_string(now.m_size) + " bytes";
    }
    throw MediaError(path, "the recording " + what + " while it was read; no output written");
}

}  // namespace localplayer
