// The seek index of a recording kept across runs: one file per recording in
// a cache directory of the user's, never beside the recording (recordings
// are often on read-only media). The file names the recording by its
// absolute path and holds the recording's device, inode, size, modification
// time and a hash of its first and of its last 4 KiB as they were when it
// was written; it serves only while the recording is that file still, or
// that file grown at its end (the bytes before its old end unchanged). A
// file that does not decode whole (another version, damage, another
// recording's) is ignored. Written to a temporary name and renamed over the
// old one, so that a reader never sees half a file.
#ifndef LOCALPLAYER_READER_KEY_FRAME_CACHE_H
#define LOCALPLAYER_READER_KEY_FRAME_CACHE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/BaseFile_IO.h"
#include "reader/KeyFrameIndex.h"
#include "reader/SystemFile.h"

class KeyFrameCache {
public:
    // The bytes hashed at each end of the recording.
    static constexpr int kHashedBytes = 4096;
    static constexpr std::uint32_t kLongestPath = 4096;
    // 24 MiB of entries: more than any limit of the index in use.
    static constexpr std::uint64_t kMostEntries = std::uint64_t{1} << 20;

    // What the cache file must match.
    struct Key {
        std::string path;
        FileIdentity identity;
        std::uint64_t headHash = 0;
        std::uint64_t tailHash = 0;
        bool operator==(const Key&) const = default;
    };

    // ${XDG_CACHE_HOME:-$HOME/.cache}/localplayer/seek-index, on Windows
    // %LOCALAPPDATA%\localplayer\seek-index; empty when none is set.
    static std::string DefaultDirectory();
    // The process-wide choice that players opened later follow: empty for
    // no cache (the default).
    static void SetDirectory(const std::string& directory);
    static std::string Directory();

    // path: the recording's as opened; made absolute here.
    KeyFrameCache(std::string directory, const std::string& path);

    // What was saved for the recording open in file, while it is that file
    // still or that file grown; nothing otherwise.
    std::optional<KeyFrameIndex::Saved> Load(BaseFile_IO& file) const;
    // Replaces what is saved for the recording open in file; false when
    // nothing was written.
    bool Save(BaseFile_IO& file, const KeyFrameIndex::Saved& saved) const;
    const std::string& CachePath() const { return m_cachePath; }

    // The file's bytes for what the recording is now, and their reading:
    // the key they were saved under and the index, or nothing.
    static std::vector<unsigned char> Encode(const Key& key, const KeyFrameIndex::Saved& saved);
    static std::optional<std::pair<Key, KeyFrameIndex::Saved>> Decode(
        const std::vector<unsigned char>& bytes);
    // What the last 8 bytes of a cache file hold: a hash of those before.
    static std::uint64_t Checksum(const unsigned char* bytes, std::size_t length);
    // The key of file as it is now, hashing its tail up to size.
    static std::optional<Key> KeyOf(const std::string& path, BaseFile_IO& file, std::int64_t size);

private:
    std::string m_directory;
    std::string m_path;
    std::string m_cachePath;
};

#endif
