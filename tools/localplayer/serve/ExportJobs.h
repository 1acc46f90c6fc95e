// Exports the page asks for, each run by `export` in a child process into
// the scratch folder, with its progress for the page to poll and its file
// to download once done. Shared by the server's threads.
#ifndef TOOLS_LOCALPLAYER_SERVE_EXPORT_JOBS_H
#define TOOLS_LOCALPLAYER_SERVE_EXPORT_JOBS_H

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "RecordingLibrary.h"
#include "ScratchFolder.h"

namespace localplayer {

struct ExportAsk {
    std::string from;       // as export's --from takes it
    std::string to;         // as its --to takes it
    std::string container;  // "mp4" or "mkv"
    double share = 1;       // of the recording's bytes it will take, for progress
};

class ExportJobs {
public:
    explicit ExportJobs(ScratchFolder& scratch) : m_scratch(scratch) {}
    ~ExportJobs();
    ExportJobs(const ExportJobs&) = delete;
    ExportJobs& operator=(const ExportJobs&) = delete;

    // The new job's id.
    std::string Start(const LibraryEntry& entry, const ExportAsk& ask);
    // {"id", "state": "running"|"done"|"failed", "progress": 0..1, "error",
    // "name", "result": export's JSON}; nothing for an unknown id.
    std::optional<nlohmann::json> Status(const std::string& id);
    // The finished file and the name to download it as.
    std::optional<std::pair<std::filesystem::path, std::string>> File(const std::string& id);
    // Stops a running job and forgets it; false for an unknown id.
    bool Cancel(const std::string& id);

private:
    struct Job;
    static void Stop(const std::shared_ptr<Job>& job);

    ScratchFolder& m_scratch;
    std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<Job>> m_jobs;
    long long m_next = 0;
};

}  // namespace localplayer

#endif
