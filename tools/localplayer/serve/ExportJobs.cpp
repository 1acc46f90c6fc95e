/*
 * Runs each export as a child process with a thread of its own, and lets other threads ask after
 * it, fetch its file or cancel it. Start registers a job and launches its thread, Run follows the
 * child to its end, and Status and File read what Run left behind. One mutex guards the map of
 * jobs and another, in each job, guards its state. Slow work such as waiting for a thread or
 * scanning a folder is done without the map's mutex, so one job does not hold up the others.
 */
#include "ExportJobs.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "ToolProcess.h"

namespace localplayer {
namespace {

using Json = nlohmann::json;

// Finished exports kept for download; the oldest goes first.
constexpr std::size_t kKeptJobs = 16;

}  // namespace

// The thread is the last member and so is destroyed first, which joins it while the members it
// uses still exist.
struct ExportJobs::Job {
    std::string id;
    std::filesystem::path output;
    std::string name;  // "gate-08-00-10.mp4"
    std::uintmax_t expectedBytes = 1;
    std::mutex mutex;
    std::unique_ptr<ToolProcess> tool;
    std::string state = "running";
    std::string error;
    Json result;
    bool cancelled = false;
    std::jthread thread;

    void Run(std::vector<std::string> arguments) {
        try {
            {
                const std::lock_guard lock(mutex);
                // The flag is checked and the child created under one lock. Stop therefore either
                // sets the flag in time and no child starts, or finds the child and terminates it.
                if (cancelled) {
                    return;
                }
                tool = std::make_unique<ToolProcess>(arguments);
            }
            // The lock is not held while the child runs; otherwise Status and Stop would wait for
            // the whole export.
            const std::string printed = tool->ReadAll();
            const std::string failure = tool->ErrorLine();
            const int code = tool->Wait();
            const std::lock_guard lock(mutex);
            if (code == 0) {
                // Parsing is told not to throw, so the exit code alone decides between "done" and
                // "failed".
                result = Json::parse(printed, nullptr, false);
                state = "done";
            } else {
                state = "failed";
                // A cancelled job says so, whatever the terminated child printed as its error.
                error = cancelled ? "cancelled" : failure.empty() ? "export failed" : failure;
            }
        } catch (const std::exception& e) {
            // An exception leaving the thread would end the whole process. Any lock taken in the
            // try block is already released here, so this does not lock twice.
            const std::lock_guard lock(mutex);
            state = "failed";
            error = e.what();
        }
    }

    // The bytes written so far: the export writes a temporary file beside
    // its output, then renames it.
    double Progress() const {
        std::error_code ec;
        std::uintmax_t bytes = 0;
        for (const auto& file : std::filesystem::directory_iterator(output.parent_path(), ec)) {
            bytes += file.is_regular_file(ec) ? file.file_size(ec) : 0;
        }
        // Capped at 0.99 because the expected size is an estimate; Status gives 1.0 only for a
        // finished job.
        return std::min(0.99, static_cast<double>(bytes) / static_cast<double>(expectedBytes));
    }
};

ExportJobs::~ExportJobs() {
    // Cancel removes the entry it is given, which makes the loop end. The map is read here without
    // its lock, so no other thread may still be using this object.
    while (!m_jobs.empty()) {
        Cancel(m_jobs.begin()->first);
    }
}

// The job's thread holds no share of it: the job ends only here, after its
// thread.
void ExportJobs::Stop(const std::shared_ptr<Job>& job) {
    {
        // The lock must be released before the join below, because Run takes it again to record
        // its outcome.
        const std::lock_guard lock(job->mutex);
        job->cancelled = true;
        if (job->tool) {
            job->tool->Terminate();
        }
    }
    // Assigning an empty thread joins the old one. Only then is the folder removed, finished
    // output included, so Run is no longer at work in it.
    job->thread = {};
    std::error_code ec;
    std::filesystem::remove_all(job->output.parent_path(), ec);
}

std::string ExportJobs::Start(const LibraryEntry& entry, const ExportAsk& ask) {
    auto job = std::make_shared<Job>();
    // Each job has a folder to itself: Progress adds up everything in it, and Stop deletes it
    // whole.
    const std::filesystem::path folder = m_scratch.NewName("export", "");
    std::filesystem::create_directory(folder);
    const std::string extension = ask.container == "mkv" ? ".mkv" : ".mp4";
    job->output = folder / ("export" + extension);
    job->name = entry.path.stem().string() + extension;
    // The share scales the recording's size: 1000000 bytes at 0.25 gives 250000. The floor of 1
    // keeps Progress from dividing by zero.
    job->expectedBytes = std::max<std::uintmax_t>(
        1, static_cast<std::uintmax_t>(static_cast<double>(entry.size) * ask.share));
    std::vector<std::string> arguments{"export", entry.path.string(), "-o",    job->output.string(),
                                       "-f",     ask.container,       "--json"};
    for (const auto& [option, value] : {std::pair{"--from", ask.from}, {"--to", ask.to}}) {
        // An empty bound leaves its option out altogether.
        if (!value.empty()) {
            arguments.insert(arguments.end(), {option, value});
        }
    }
    std::shared_ptr<Job> oldest;
    {
        const std::lock_guard lock(m_mutex);
        job->id = std::to_string(++m_next);
        m_jobs[job->id] = job;
        // The 17th job pushes out the lowest id, even if that one is still running. The new job
        // has the highest id, so it is never the one chosen.
        if (m_jobs.size() > kKeptJobs) {
            // Ids count up; the map orders them as text.
            const auto it = std::min_element(m_jobs.begin(), m_jobs.end(), [](auto& a, auto& b) {
                return std::stoll(a.first) < std::stoll(b.first);
            });
            oldest = it->second;
            m_jobs.erase(it);
        }
    }
    Job* running = job.get();
    job->thread = std::jthread([running, arguments] { running->Run(arguments); });
    // Stopped after the map's lock is released, since Stop waits for the old job's thread.
    if (oldest) {
        Stop(oldest);
    }
    return job->id;
}

std::optional<Json> ExportJobs::Status(const std::string& id) {
    std::shared_ptr<Job> job;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_jobs.find(id);
        if (it == m_jobs.end()) {
            return std::nullopt;
        }
        job = it->second;
    }
    // The share taken above keeps the job alive if it is cancelled meanwhile. It is declared
    // before this lock, so the mutex is released before the share is dropped.
    const std::lock_guard lock(job->mutex);
    Json status{{"id", job->id}, {"state", job->state}, {"name", job->name}};
    status["progress"] = job->state == "done" ? 1.0 : job->Progress();
    if (!job->error.empty()) {
        status["error"] = job->error;
    }
    if (job->state == "done") {
        status["result"] = job->result;
        status["progress"] = 1.0;
    }
    return status;
}

std::optional<std::pair<std::filesystem::path, std::string>> ExportJobs::File(
    const std::string& id) {
    const std::lock_guard lock(m_mutex);
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end()) {
        return std::nullopt;
    }
    // Both locks are held here, the map's first. No code takes them in the opposite order, which
    // would risk a deadlock.
    const std::lock_guard jobLock(it->second->mutex);
    if (it->second->state != "done") {
        return std::nullopt;
    }
    return std::pair{it->second->output, it->second->name};
}

bool ExportJobs::Cancel(const std::string& id) {
    std::shared_ptr<Job> job;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_jobs.find(id);
        if (it == m_jobs.end()) {
            return false;
        }
        job = it->second;
        // Removal under the lock lets only one of two callers stop the job. The id may be the
        // map's own key, as in the destructor, so it must not be read after this.
        m_jobs.erase(it);
    }
    Stop(job);
    return true;
}

}  // namespace localplayer
