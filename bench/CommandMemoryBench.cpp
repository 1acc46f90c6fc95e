// The peak resident memory of every command of `localplayer`, each one whole
// process as a user runs it, on recordings of one minute and one hour of
// 1080p H.264 and of 24 hours of 160x90 H.264 (the moving test picture, ten
// seconds encoded once and repeated, 25 frames a second, a key frame every
// second; the day holds 2.16 M records). The hour's memory is the picture's,
// the day's is what grows with the number of records. The figure is the
// largest peak of the commands on that recording, in MB (10^6 bytes), beside
// the target of 100 MB; each command's peak is a counter of its own, and
// "serve" that of `localplayer serve` on the recording's folder once it has
// listed it and sent the page its frame times.
// LOCALPLAYER_BENCH_TOOL names another build's program to measure instead;
// LOCALPLAYER_BENCH_DIR keeps the recordings in that folder (made once).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "ServeProcess.h"
#include "TestPictureRecording.h"
#include "WholeProcess.h"
#include "XvfbServer.h"

namespace {

constexpr double kTargetMB = 100;

class Folder {
public:
    Folder() {
        const char* kept = std::getenv("LOCALPLAYER_BENCH_DIR");
        m_path = kept != nullptr ? std::filesystem::path(kept) : m_dir.Root();
        std::filesystem::create_directories(m_path);
        // The seek indexes stay in a cache of the benchmark's own.
        setenv("XDG_CACHE_HOME", (m_path / "cache").c_str(), 1);
    }
    // Each in a folder of its own, for the server.
    std::filesystem::path Recording(const char* name, int seconds, int width, int height) const {
        const std::filesystem::path path = m_path / std::filesystem::path(name).stem() / name;
        std::filesystem::create_directories(path.parent_path());
        if (!std::filesystem::exists(path))
            bench::WriteTestPictureRecording(path, seconds, width, height);
        return path;
    }
    std::string Out(const std::string& name) const { return (m_path / name).string(); }

private:
    fixtures::TempDir m_dir;
    std::filesystem::path m_path;
};

const Folder& TheFolder() {
    static const Folder folder;
    return folder;
}

struct Command {
    const char* name;
    std::vector<std::string> arguments;
    // Run with DISPLAY naming a private X server, so that play opens its window.
    bool window = false;
};

std::string Seconds(int s) { return std::to_string(s); }

// Every command, on a recording of `seconds`: the ones with a time ask for
// one near the end, where a walk from the start would pass everything.
std::vector<Command> Commands(const std::string& r, int seconds) {
    const Folder& f = TheFolder();
    std::filesystem::create_directories(f.Out("every"));
    return {
        {"info", {"info", r}},
        {"info_count", {"info", "--count", r}},
        {"check", {"check", r}},
        {"frames", {"frames", r}},
        {"extract", {"extract", r, "--video", f.Out("video.h264"), "-y"}},
        {"export_mkv", {"export", r, "-o", f.Out("out.mkv"), "-y"}},
        {"export_mp4", {"export", r, "-o", f.Out("out.mp4"), "-y"}},
        {"export_last_10s",
         {"export", r, "--from", Seconds(seconds - 10), "-o", f.Out("end.mp4"), "-y"}},
        {"snapshot_at", {"snapshot", r, "--at", Seconds(seconds - 5), "-o", f.Out("at.png"), "-y"}},
        {"snapshot_every",
         {"snapshot", r, "--every", Seconds(seconds / 6), "-o", f.Out("every"), "-y"}},
        {"snapshot_sheet", {"snapshot", r, "--sheet", f.Out("sheet.png"), "-y"}},
        {"play_last_second", {"play", r, "--from", Seconds(seconds - 2), "-t", "1"}},
        {"play_window_last_second",
         {"play", r, "--from", Seconds(seconds - 2), "-t", "1", "--autoexit"},
         true},
    };
}

// The server's peak once the page has listed the folder and fetched the
// recording's frame times, as opening it in the player does.
double ServedPeakBytes(const std::string& tool, const std::filesystem::path& recording) {
    const bench::ServeProcess serve(tool, recording.parent_path().string());
    auto client = serve.Client();
    const auto listed = client.Get("/api/recordings");
    const auto times =
        client.Get("/api/recordings/" + serve.Id(recording.filename().string()) + "/frames");
    if (!listed || !times || times->status != 200) throw std::runtime_error("serve failed");
    return serve.PeakBytes();
}

void PeakOfEveryCommand(benchmark::State& state, const char* name, int seconds, int width,
                        int height) {
    const std::filesystem::path path = TheFolder().Recording(name, seconds, width, height);
    const std::string recording = path.string();
    const std::string tool = bench::ToolUnderTest(LOCALPLAYER_TOOL);
    double largest = 0;
    for (auto _ : state) {
        for (const Command& command : Commands(recording, seconds)) {
            std::vector<std::string> argv = {tool, "-q"};
            argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
            if (command.window) {
                setenv("DISPLAY", test_support::XvfbServer::Shared().DisplayName().c_str(), 1);
            }
            const double mb = bench::RunWholeProcess(argv).peakBytes / 1e6;
            unsetenv("DISPLAY");
            state.counters[command.name] = mb;
            largest = std::max(largest, mb);
        }
        const double served = ServedPeakBytes(tool, path) / 1e6;
        state.counters["serve"] = served;
        largest = std::max(largest, served);
    }
    // The floor under every figure: the peak of this process, which started them.
    rusage own{};
    ::getrusage(RUSAGE_SELF, &own);
    state.counters["bench_own"] = static_cast<double>(own.ru_maxrss) * 1024 / 1e6;
    state.counters["figure"] = largest;
    state.counters["target"] = kTargetMB;
    state.SetLabel("MB at the peak, the largest command's");
}

void BM_EveryCommandOnAMinuteOf1080p(benchmark::State& state) {
    PeakOfEveryCommand(state, "minute.kt7", 60, 1920, 1080);
}
void BM_EveryCommandOnAnHourOf1080p(benchmark::State& state) {
    PeakOfEveryCommand(state, "hour.kt7", 3600, 1920, 1080);
}
void BM_EveryCommandOnADayOfSmallPictures(benchmark::State& state) {
    PeakOfEveryCommand(state, "day.kt7", 24 * 3600, 160, 90);
}

}  // namespace

BENCHMARK(BM_EveryCommandOnAMinuteOf1080p)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EveryCommandOnAnHourOf1080p)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_EveryCommandOnADayOfSmallPictures)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
