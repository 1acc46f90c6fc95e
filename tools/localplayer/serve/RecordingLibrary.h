// The recordings under the served folder: found by a walk that follows no
// link out of it, each named by an id made from its path relative to the
// folder. Requests reach files only through this list, so no name in a
// request is ever opened as it is. Shared by the server's threads.
#ifndef TOOLS_LOCALPLAYER_SERVE_RECORDING_LIBRARY_H
#define TOOLS_LOCALPLAYER_SERVE_RECORDING_LIBRARY_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace localplayer {

struct LibraryEntry {
    std::string id;              // 16 hexadecimal digits
    std::string relative;        // "gate/2024-01-15.qrd", with '/' between folders
    std::string folder;          // "gate", "" at the top
    std::filesystem::path path;  // within the folder, links resolved
    std::uintmax_t size = 0;
    long long modified = 0;  // nanoseconds, to notice a changed file
};

class RecordingLibrary {
public:
    // Throws std::runtime_error when `root` is no folder.
    explicit RecordingLibrary(const std::filesystem::path& root);

    // Walks the folder again; recordings added or removed show from now on.
    std::vector<LibraryEntry> Scan();
    // A recording of the last walk, or of a new one, checked again.
    std::optional<LibraryEntry> FindById(const std::string& id);
    // A relative path as the listing gives it; nothing for any other text.
    std::optional<LibraryEntry> FindByPath(const std::string& relative);
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::optional<LibraryEntry> Entry(const std::filesystem::path& found) const;
    std::chrono::steady_clock::time_point LastScan();

    std::filesystem::path m_root;  // canonical
    std::mutex m_mutex;
    std::vector<LibraryEntry> m_entries;
    std::chrono::steady_clock::time_point m_scanned;
};

// True when `path` (canonical) lies inside `root` (canonical).
bool LiesWithin(const std::filesystem::path& path, const std::filesystem::path& root);
// The id of a relative path: FNV-1a, 64 bits, in hexadecimal.
std::string EntryId(const std::string& relative);

}  // namespace localplayer

#endif
