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
        return Json::parse(RunTool({command, "--json", entry.path.string()}));
    } catch (const std::exception& e) {
        return Json{{"error", e.what()}};
    }
}

}  // namespace

Json FrameTimes(const LibraryEntry& entry) {
    RecordIndex index(entry.path.string());
    Json keys = Json::array();
    Json times = Json::array();
    long long first = -1;
    long long last = -1;
    long long count = 0;
    while (const auto r = index.Next()) {
        if (!r->CountedVideo()) {
            continue;
        }
        // Times count from the first video frame, as --at and --from do.
        first = first < 0 ? r->TimeMs() : first;
        last = std::max(last, r->TimeMs());
        ++count;
        times.push_back(r->TimeMs() - first);
        if (r->keyFrame) {
            keys.push_back(r->TimeMs() - first);
        }
    }
    return Json{{"first", first},
                {"last", last},
                {"count", count},
                {"keys", std::move(keys)},
                {"times", std::move(times)}};
}

Json RecordingCatalog::Describe(const LibraryEntry& entry) {
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_cache.find(entry.id);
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
        const Json times = FrameTimes(entry);
        description["frames"] = {
            {"first", times["first"]}, {"last", times["last"]}, {"count", times["count"]}};
    } catch (const std::exception& e) {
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
        for (std::size_t i = next++; i < entries.size(); i = next++) {
            described[i] = Describe(entries[i]);
        }
    };
    std::vector<std::jthread> workers;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(threads), entries.size());
    for (std::size_t i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }
    workers.clear();
    return Json(std::move(described));
}

}  // namespace localplayer
