// What identifies a file's contents cheaply: its device and inode, size and
// modification time. Taken before a command reads a recording and again
// after, it tells whether the recording changed (was cut, grown, rewritten
// or replaced) while it was read.
#ifndef LOCALPLAYER_MEDIA_EXPORT_FILE_STAMP_H
#define LOCALPLAYER_MEDIA_EXPORT_FILE_STAMP_H

#include <cstdint>
#include <string>

namespace localplayer {

class FileStamp {
public:
    // A file that cannot be looked at gets a stamp that matches no other.
    static FileStamp Of(const std::string& path);

    bool operator==(const FileStamp& other) const = default;
    // Throws MediaError naming path, with what changed, when the file's
    // stamp is no longer this one.
    void ThrowIfChanged(const std::string& path) const;

private:
    bool m_found = false;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_size = -1;
    std::int64_t m_modifiedNs = 0;
};

}  // namespace localplayer

#endif
