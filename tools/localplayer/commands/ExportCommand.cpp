extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "ExportJob.h"
#include "ExportReport.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "ProgressText.h"
#include "Terminal.h"
#include "time/TimeArgument.h"

namespace localplayer {
namespace {

// The longest pause between two redraws; a finished recording cuts it short through Wake.
constexpr std::chrono::milliseconds kRedraw{100};

// Lines from several exports and the one redrawn progress bar share
// standard error: a line clears the bar, which the next redraw brings back.
class ExportConsole {
public:
    explicit ExportConsole(size_t files)
        : m_files(files), m_terminal(!Quiet() && ProgressIsTerminal()) {}

    // Worker threads and the main thread both call this, so the lock keeps lines whole. Passing
    // evenWhenQuiet lets a line through -q, as for a recording that was not written.
    void Line(const std::string& text, bool evenWhenQuiet = false) {
        std::lock_guard lock(m_mutex);
        if (Quiet() && !evenWhenQuiet) {
            return;
        }
        if (m_drawn) {
            std::cerr << "\r\x1b[K";
            m_drawn = false;
        }
        std::cerr << text << '\n' << std::flush;
    }

    // Adds up records over all jobs, so long recordings weigh more: 100 of 100 and 0 of 300
    // written show as a quarter done.
    void Draw(const std::vector<std::unique_ptr<ExportJob>>& jobs) {
        if (!m_terminal) {
            return;
        }
        long long written = 0;
        long long planned = 0;
        size_t done = 0;
        for (const auto& job : jobs) {
            written += job->RecordsWritten();
            planned += job->RecordsPlanned();
            done += job->Finished() ? 1 : 0;
        }
        // With no planned records there is no fraction to show, and the division below needs a
        // total above zero.
        if (planned == 0) {
            return;
        }
        const double fraction = static_cast<double>(written) / static_cast<double>(planned);
        std::lock_guard lock(m_mutex);
        RedrawLine(ExportProgressText({fraction, written, done, m_files}));
        m_drawn = true;
    }

    // Waits at most `timeout`, less when a recording's export ends.
    void Sleep(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_wakeMutex);
        // The flag keeps a Wake that came before this wait from being lost: the wait then returns
        // at once.
        m_wake.wait_for(lock, timeout, [this] { return m_woken; });
        m_woken = false;
    }

    void Wake() {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
        m_wake.notify_all();
    }

    // Leaves the last bar in place and goes on below it.
    void EndBar() {
        std::lock_guard lock(m_mutex);
        if (m_drawn) {
            EndRedrawnLine();
            m_drawn = false;
        }
    }

private:
    // Guards m_drawn and the output, while m_wakeMutex guards m_woken alone, so waking never waits
    // for a line being written.
    std::mutex m_mutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_woken = false;
    size_t m_files;
    bool m_terminal;
    bool m_drawn = false;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values, which a plain char holds for bytes from
        // 0x80 where char is signed.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ContainerOfFormat(const std::string& format) {
    return format == "mkv" ? "matroska" : "mp4";
}

std::string ExtensionOf(const std::string& container) {
    return container == "matroska" ? ".mkv" : ".mp4";
}

// Only checks that each time given can be parsed; an empty one was not given. Whether the end
// comes before the start shows later, as a RequestError from a job's Run.
void CheckTimes(const RangeOptions& range) {
    if (!range.from.empty() && !ParseTimeArgument(range.from)) {
        throw UsageError(TimeArgumentError("--from", range.from));
    }
    if (!range.to.empty() && !ParseTimeArgument(range.to)) {
        throw UsageError(TimeArgumentError("--to", range.to));
    }
    if (!range.duration.empty() && !ParseDurationMs(range.duration)) {
        throw UsageError(TimeArgumentError("-t", range.duration));
    }
}

bool NamesDirectory(const ExportOptions& o) {
    const std::string& out = o.output;
    std::error_code ec;
    // Several recordings need a directory. For a single one, a trailing slash is enough even if
    // the directory does not exist yet. The error code keeps is_directory from throwing.
    return o.files.size() > 1 || out.ends_with('/') ||
           std::filesystem::is_directory(std::filesystem::path(out), ec);
}

void CheckNotInput(const ExportRequest& r) {
    if (SameFile(r.input, r.output.string())) {
        throw UsageError("the output would replace the recording " + r.input);
    }
}

// One request per recording, all checked before any is written.
std::vector<ExportRequest> Requests(const ExportOptions& o) {
    CheckTimes(o.range);
    ExportRequest base;
    base.range = o.range;
    base.closeGaps = o.closeGaps;
    base.noAudio = o.noAudio;
    base.checksums = o.crc32;
    base.clock = o.clock;
    base.overwrite = o.overwrite;
    base.salvage = o.salvage;
    std::vector<ExportRequest> requests;
    if (!NamesDirectory(o)) {
        const std::string ext = Lower(std::filesystem::path(o.output).extension().string());
        // An output without a known extension, "-" among them, needs an explicit format.
        if (o.format.empty() && ext != ".mp4" && ext != ".mkv") {
            throw UsageError("-o: cannot tell the container from '" + o.output +
                             "': name it .mp4 or .mkv, or give -f mp4 or -f mkv");
        }
        // A given format wins over the extension; otherwise ".mkv" loses its dot and becomes
        // "mkv".
        base.container = ContainerOfFormat(o.format.empty() ? ext.substr(1) : o.format);
        base.input = o.files.front();
        base.output = o.output;
        CheckNotInput(base);
        requests.push_back(base);
        return requests;
    }
    const std::filesystem::path dir(o.output);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // This test decides, not the result of the creation, which also reports false for a directory
    // that was already there.
    if (!std::filesystem::is_directory(dir, ec)) {
        throw CommandError(o.output, "cannot make the output directory");
    }
    base.container = ContainerOfFormat(o.format.empty() ? "mp4" : o.format);
    std::set<std::filesystem::path> taken;
    for (const std::string& file : o.files) {
        ExportRequest r = base;
        r.input = file;
        r.output = dir / std::filesystem::path(file).stem();
        // Appending keeps dots within the name: "a.b.rec" becomes "a.b.mp4", where replacing an
        // extension would drop the ".b".
        r.output += ExtensionOf(base.container);
        // Only the stem is kept, so "x/cam.rec" and "y/cam.rec" would meet in one output file.
        if (!taken.insert(r.output).second) {
            throw UsageError("two recordings would both be written to " + r.output.string());
        }
        CheckNotInput(r);
        requests.push_back(std::move(r));
    }
    return requests;
}

// Runs the jobs on `threads` threads; this thread draws the bar and prints
// a line for each recording as it ends.
std::vector<ExportResult> RunAll(std::vector<std::unique_ptr<ExportJob>>& jobs, int threads,
                                 ExportConsole& console) {
    std::vector<ExportResult> results(jobs.size());
    // A worker fills results[i] before it sets ready[i], and this thread reads a result only after
    // seeing the flag or joining the workers.
    std::vector<std::atomic<bool>> ready(jobs.size());
    std::atomic<size_t> next{0};
    // A range that cannot be resolved (its end before its start) is the
    // same mistake for every recording: it ends the command as a usage
    // error, on this thread.
    std::exception_ptr requestError;
    std::atomic<bool> stopped{false};
    const auto work = [&] {
        // The shared counter gives each index to one worker. When stopped is set, the others
        // finish the job in hand and take no more.
        for (size_t i = next++; i < jobs.size() && !stopped; i = next++) {
            // After Ctrl-C, the recordings still waiting are marked cancelled without being run,
            // so that each one gets a result and the loop below can end.
            if (InterruptRequested()) {
                results[i].input = jobs[i]->Input();
                results[i].cancelled = true;
            } else {
                try {
                    results[i] = jobs[i]->Run();
                } catch (const RequestError&) {
                    // Only the first worker to get here stores its exception; the exchange keeps a
                    // second from writing to it at the same time.
                    if (!stopped.exchange(true)) {
                        requestError = std::current_exception();
                    }
                    console.Wake();
                    return;
                }
            }
            ready[i] = true;
            console.Wake();
        }
    };
    std::vector<bool> reported(jobs.size(), false);
    // Prints a line for each recording that has become ready since the last call, and returns true
    // once all are reported. A recording whose reader went away counts as reported but gets no
    // line.
    const auto report = [&] {
        bool all = true;
        for (size_t i = 0; i < jobs.size(); ++i) {
            if (!reported[i] && ready[i]) {
                if (!results[i].readerGone) {
                    console.Line(ExportLine(results[i]), !results[i].Written());
                }
                reported[i] = true;
            }
            all = all && reported[i];
        }
        return all;
    };
    std::vector<std::thread> workers;
    // At least one thread and no more than there are jobs: 3 recordings with 8 threads asked for
    // use 3, and 0 threads become 1.
    const size_t count = std::min(jobs.size(), static_cast<size_t>(std::max(threads, 1)));
    for (size_t i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }
    // A single recording's line follows its finished bar, as with extract.
    const bool many = jobs.size() > 1;
    // With several recordings, the condition itself prints the finished lines on every turn.
    while (!stopped && !(many ? report() : ready[0].load())) {
        console.Draw(jobs);
        console.Sleep(kRedraw);
    }
    // The join comes before requestError is read, as a worker may still be storing it when stopped
    // is seen.
    for (std::thread& t : workers) {
        t.join();
    }
    if (requestError) {
        console.EndBar();
        std::rethrow_exception(requestError);
    }
    console.Draw(jobs);
    console.EndBar();
    // Prints the single recording's line below the bar; several recordings have theirs already, so
    // nothing is repeated.
    report();
    return results;
}

// One code stands for all results: an interruption comes before a reader that went away, and that
// before an error.
int ExitCode(const std::vector<ExportResult>& results) {
    const bool interrupted = std::any_of(results.begin(), results.end(),
                                         [](const ExportResult& r) { return r.cancelled; });
    if (interrupted) {
        return InterruptExitCode();
    }
    const bool readerGone = std::any_of(results.begin(), results.end(),
                                        [](const ExportResult& r) { return r.readerGone; });
    if (readerGone) {
        return kExitReaderGone;
    }
    const bool failed = std::any_of(results.begin(), results.end(),
                                    [](const ExportResult& r) { return !r.error.empty(); });
    return failed ? kExitError : kExitOk;
}

}  // namespace

int RunExport(const ExportOptions& options) {
    // Throws on a bad request before any job exists.
    const std::vector<ExportRequest> requests = Requests(options);
    av_log_set_level(Quiet() ? AV_LOG_QUIET : AV_LOG_ERROR);
    ExportConsole console(requests.size());
    std::vector<std::unique_ptr<ExportJob>> jobs;
    ExportCallbacks callbacks;
    // The callbacks hold the console by reference and may run on worker threads. The console is
    // declared before the jobs, so it outlives them.
    callbacks.note = [&console](const std::string& text) { console.Line(text); };
    callbacks.warning = [&console](const std::string& subject, const std::string& text) {
        console.Line("localplayer: " + subject + ": warning: " + text);
    };
    callbacks.detail = [&console](const std::string& text) {
        if (Verbose()) {
            console.Line(text);
        }
    };
    callbacks.cancel = [](long long, long long) { return InterruptRequested(); };
    for (const ExportRequest& r : requests) {
        jobs.push_back(std::make_unique<ExportJob>(r, callbacks));
    }
    const std::vector<ExportResult> results = RunAll(jobs, options.jobs, console);
    if (options.json) {
        nlohmann::ordered_json all = nlohmann::ordered_json::array();
        for (const ExportResult& r : results) {
            all.push_back(ExportJson(r));
        }
        // Standard output may be the exported file itself.
        std::ostream& out = options.output == "-" ? std::cerr : Data();
        // One recording gives a bare object, several an array in the order of the command line.
        out << (results.size() == 1 ? all[0].dump(2) : all.dump(2)) << '\n';
    }
    if (results.size() > 1) {
        console.Line(ExportSummaryLine(results));
    }
    return ExitCode(results);
}

}  // namespace localplayer
