/*
 * Builds JSON descriptions of recordings from the tool's own `info` and `check` commands and a
 * walk over the frame index. Describe keeps each result in a cache shared between threads, and
 * DescribeAll spreads a list of entries over several workers that call it. The cache's lock is
 * held only to look up or store, not during the slow reading.
 */
#include "RecordingCatalog.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "ExportPlan.h"
#include "Recording.h"
#include "ToolProcess.h"
#include "reader/RecordIndex.h"

namespace localplayer {
namespace {

using Json = nlohmann::json;

Json CommandJson(const char* command, const LibraryEntry& entry) {
    try {
        // Output that is not valid JSON throws as well, so it also ends up as an "error" object.
        return Json::parse(RunTool({command, "--json", entry.path.string()}));
    } catch (const std::exception& e) {
        return Json{{"error", e.what()}};
    }
}

}  // namespace

FrameSpan WalkFrameTimes(const LibraryEntry& entry,
                         const std::function<void(long long offset, bool key)>& each) {
    RecordIndex index(entry.path.string());
    FrameSpan span;
    while (const auto r = index.Next()) {
        if (!r->CountedVideo()) {
            continue;
        }
        // Times count from the first video frame, as --at and --from do.
        span.first = span.first < 0 ? r->TimeMs() : span.first;
        // Takes the greatest time, not the latest read. Frames at 5000, 5040 and 5080 ms give
        // offsets of 0, 40 and 80, with first 5000 and last 5080.
        span.last = std::max(span.last, r->TimeMs());
        ++span.count;
        if (each) each(r->TimeMs() - span.first, r->keyFrame);
    }
    return span;
}

Json RecordingCatalog::Describe(const LibraryEntry& entry) {
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_cache.find(entry.id);
        // A changed size or modification time makes the entry stale, and the store at the end
        // replaces it.
        if (it != m_cache.end() && it->second.size == entry.size &&
            it->second.modified == entry.modified) {
            return *it->second.description;
        }
    }
    Json description{{"id", entry.id},
                     {"path", entry.relative},
                     {"folder", entry.folder},
                     {"info", CommandJson("info", entry)},
                     {"check", CommandJson("check", entry)}};
    try {
        const FrameSpan span = WalkFrameTimes(entry, {});
        description["frames"] = {{"first", span.first}, {"last", span.last}, {"count", span.count}};
    } catch (const std::exception& e) {
        // A failed walk costs only the frame times; the other members are still returned.
        description["framesError"] = e.what();
    }
    const std::lock_guard lock(m_mutex);
    m_cache[entry.id] = {entry.size, entry.modified, std::make_shared<const Json>(description)};
    return description;
}

Json RecordingCatalog::DescribeAll(const std::vector<LibraryEntry>& entries, int threads) {
    std::vector<Json> described(entries.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic counter hands each index to one worker, which writes only that slot. The
        // results thus need no lock and keep the order of the entries.
        for (std::size_t i = next++; i < entries.size(); i = next++) {
            described[i] = Describe(entries[i]);
        }
    };
    std::vector<std::jthread> workers;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(threads), entries.size());
    for (std::size_t i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }
    // Destroying the threads joins them, so all slots are filled before they are moved out.
    workers.clear();
    return Json(std::move(described));
}

}  // namespace localplayer
