/*
 * Walks the served folder for recordings, keeps the sorted result under a mutex, and turns an id
 * or a relative path back into a file. Scan fills the list through Entry, which resolves links and
 * drops what ends up outside the root. FindById looks in that list, may walk again when the id is
 * missing, and passes a hit through Entry once more; FindByPath hashes its text and goes the same
 * way. The root is made canonical before the first Scan, since the inside checks compare against
 * it.
 */
#include "RecordingLibrary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace localplayer {
namespace {

namespace fs = std::filesystem;

// Recorders write hundreds of files; a folder of millions is a mistake.
constexpr std::size_t kMostRecordings = 100000;

// The case of the extension does not matter: "A.QRD" counts as well as "a.qrd".
bool IsRecordingName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".qrd" || extension == ".kt7";
}

constexpr auto kRescanInterval = std::chrono::seconds(1);

}  // namespace

// Takes the lock itself, so a caller must not hold m_mutex, which cannot be locked twice by one
// thread.
std::chrono::steady_clock::time_point RecordingLibrary::LastScan() {
    const std::lock_guard lock(m_mutex);
    return m_scanned;
}

bool LiesWithin(const fs::path& path, const fs::path& root) {
    // Compares whole path components, not characters: "/data/rec2" is not within "/data/rec". The
    // root counts as within itself.
    const auto [rootEnd, pathAt] =
        std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::string EntryId(const std::string& relative) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Unsigned, so that a byte above 127 does not spread its sign into the upper bits of the hash.
    for (const unsigned char c : relative) {
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    // Sixteen digits, padded with zeros, and the ending zero.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

RecordingLibrary::RecordingLibrary(const fs::path& root) {
    std::error_code ec;
    m_root = fs::canonical(root, ec);
    if (ec || !fs::is_directory(m_root, ec)) {
        throw std::runtime_error(root.string() + ": not a folder");
    }
    Scan();
}

std::optional<LibraryEntry> RecordingLibrary::Entry(const fs::path& found) const {
    std::error_code ec;
    // A link may point anywhere; only what resolves inside the folder counts.
    const fs::path real = fs::canonical(found, ec);
    if (ec || !LiesWithin(real, m_root) || !fs::is_regular_file(real, ec)) {
        return std::nullopt;
    }
    LibraryEntry entry;
    // The name as found, not where a link inside the folder leads.
    entry.relative = found.lexically_relative(m_root).generic_string();
    // Empty when no relative path can be formed, ".." first when the name lies outside the root.
    if (entry.relative.empty() || entry.relative.starts_with("..")) {
        return std::nullopt;
    }
    entry.id = EntryId(entry.relative);
    const auto slash = entry.relative.rfind('/');
    entry.folder = slash == std::string::npos ? "" : entry.relative.substr(0, slash);
    entry.path = real;
    entry.size = fs::file_size(real, ec);
    entry.modified =
        static_cast<long long>(fs::last_write_time(real, ec).time_since_epoch().count());
    return entry;
}

std::vector<LibraryEntry> RecordingLibrary::Scan() {
    std::vector<LibraryEntry> entries;
    std::error_code ec;
    // Links to folders are not followed: one could lead out, or in a circle.
    for (fs::recursive_directory_iterator
             it(m_root, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end && entries.size() < kMostRecordings; it.increment(ec)) {
        if (!IsRecordingName(it->path())) {
            continue;
        }
        if (auto entry = Entry(it->path())) {
            entries.push_back(std::move(*entry));
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const LibraryEntry& a, const LibraryEntry& b) { return a.relative < b.relative; });
    // The walk above runs without the lock, so other threads can go on searching the old list;
    // only the replacement is guarded.
    const std::lock_guard lock(m_mutex);
    m_entries = entries;
    m_scanned = std::chrono::steady_clock::now();
    return entries;
}

std::optional<LibraryEntry> RecordingLibrary::FindById(const std::string& id) {
    // Copied out under the lock, since another thread's Scan may replace m_entries as soon as it
    // is released.
    std::string relative;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const LibraryEntry& e) { return e.id == id; });
        if (it != m_entries.end()) {
            relative = it->relative;
        }
    }
    if (relative.empty()) {
        // Added since the last walk, perhaps; a flood of unknown ids walks
        // the folder at most once a second.
        if (std::chrono::steady_clock::now() - LastScan() < kRescanInterval) {
            return std::nullopt;
        }
        for (const LibraryEntry& e : Scan()) {
            if (e.id == id) {
                relative = e.relative;
            }
        }
        if (relative.empty()) {
            return std::nullopt;
        }
    }
    // Checked again: the file may have become a link since the walk.
    return Entry(m_root / fs::path(relative));
}

std::optional<LibraryEntry> RecordingLibrary::FindByPath(const std::string& relative) {
    auto entry = FindById(EntryId(relative));
    // Two paths could share a hash, so the entry must also bear the very text asked for.
    if (entry && entry->relative != relative) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace localplayer
