// What the page shows of each recording, as JSON: `info --json` and
// `check --json` as the commands print them, and the times of its video
// frames and key frames from the record walk. Kept while the file stays the
// same size and age; shared by the server's threads.
#ifndef TOOLS_LOCALPLAYER_SERVE_RECORDING_CATALOG_H
#define TOOLS_LOCALPLAYER_SERVE_RECORDING_CATALOG_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RecordingLibrary.h"

namespace localplayer {

class RecordingCatalog {
public:
    // {"id", "path", "folder", "info", "check", "frames": {"first", "last",
    // "count"}}, the frames' times in Unix milliseconds; an "error" in place
    // of info or check when that command failed.
    nlohmann::json Describe(const LibraryEntry& entry);
    // Every entry, described by up to `threads` at once.
    nlohmann::json DescribeAll(const std::vector<LibraryEntry>& entries, int threads);

private:
    struct Cached {
        std::uintmax_t size = 0;
        long long modified = 0;
        std::shared_ptr<const nlohmann::json> description;
    };

    std::mutex m_mutex;
    std::map<std::string, Cached> m_cache;
};

// The span of the recording's video frames: "first" and "last" in Unix
// milliseconds (-1 without any), and their count.
struct FrameSpan {
    long long first = -1;
    long long last = -1;
    long long count = 0;
};

// Walks the recording's video frames in file order, telling `each` every
// frame's milliseconds after the first and whether it is a key frame; the
// record walk holds nothing of them. Throws std::runtime_error.
FrameSpan WalkFrameTimes(const LibraryEntry& entry,
                         const std::function<void(long long offset, bool key)>& each);

}  // namespace localplayer

#endif
