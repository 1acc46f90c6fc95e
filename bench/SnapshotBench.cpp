// `localplayer snapshot --at` near the start, at one minute and near the
// end of a one-hour 1080p H.264 recording (ten seconds of the moving test
// picture encoded once and repeated, 25 frames a second, a key frame every
// second), side by side in one run with `ffmpeg -ss` taking the same frame
// from the same stream in MP4; the wall times' ratio and each command's peak
// resident memory. Each is one whole process, as a user runs it; the
// recording and the MP4 are page-cached, and the snapshot keeps its seek
// index in a cache directory of the benchmark's own, as every run of the
// command line does, from one warm-up run on; the first-run cases empty that
// directory before each run of ours. LOCALPLAYER_BENCH_TOOL names
// another build's program to measure instead; LOCALPLAYER_BENCH_DIR keeps the
// files in that folder (made once) for measurements by hand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "TestPictureRecording.h"
#include "WholeProcess.h"

namespace {

constexpr int kSeconds = 3600;

struct Run {
    double seconds = 0;
    double peakMiB = 0;
};

// One whole process: its wall time and its own peak resident memory.
Run Measure(const std::vector<std::string>& arguments) {
    const bench::ProcessRun run = bench::RunWholeProcess(arguments);
    return {run.seconds, run.peakBytes / (1024 * 1024)};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class Hour {
public:
    Hour() {
        const char* kept = std::getenv("LOCALPLAYER_BENCH_DIR");
        m_folder = kept != nullptr ? std::filesystem::path(kept) : m_dir.Root();
        std::filesystem::create_directories(m_folder);
        m_recording = (m_folder / "hour.kt7").string();
        m_mp4 = (m_folder / "hour.mp4").string();
        if (!std::filesystem::exists(m_recording)) {
            bench::WriteTestPictureRecording(m_recording, kSeconds, 1920, 1080);
        }
        if (!std::filesystem::exists(m_mp4)) {
            Measure({Tool(), "-q", "export", m_recording, "-o", m_mp4, "--no-audio", "-y"});
        }
        setenv("XDG_CACHE_HOME", (m_folder / "cache").c_str(), 1);
    }
    static std::string Tool() { return bench::ToolUnderTest(LOCALPLAYER_TOOL); }
    std::string Out(const char* name) const { return (m_folder / name).string(); }
    // As before the first run of the command line on the recording.
    void ForgetKeptIndexes() const { std::filesystem::remove_all(m_folder / "cache"); }
    const std::string& Recording() const { return m_recording; }
    const std::string& Mp4() const { return m_mp4; }

private:
    fixtures::TempDir m_dir;
    std::filesystem::path m_folder;
    std::string m_recording;
    std::string m_mp4;
};

const Hour& TheHour() {
    static const Hour hour;
    return hour;
}

constexpr int kRounds = 7;

// firstRun: no seek index kept from an earlier run.
void SnapshotVsFfmpeg(benchmark::State& state, const char* at, bool firstRun = false) {
    const Hour& hour = TheHour();
    const std::vector<std::string> ours = {Hour::Tool(), "-q", "snapshot", hour.Recording(),
                                           "--at",       at,   "-o",       hour.Out("ours.png"),
                                           "-y"};
    const std::vector<std::string> theirs = {"ffmpeg",   "-nostdin",  "-v", "error",
                                             "-y",       "-ss",       at,   "-i",
                                             hour.Mp4(), "-frames:v", "1",  hour.Out("theirs.png")};
    Measure(ours);
    Measure(theirs);
    std::vector<double> ratios;
    std::vector<double> oursSeconds;
    std::vector<double> theirsSeconds;
    double oursPeak = 0;
    double theirsPeak = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            if (firstRun) hour.ForgetKeptIndexes();
            const Run a = Measure(ours);
            const Run b = Measure(theirs);
            ratios.push_back(a.seconds / b.seconds);
            oursSeconds.push_back(a.seconds);
            theirsSeconds.push_back(b.seconds);
            oursPeak = std::max(oursPeak, a.peakMiB);
            theirsPeak = std::max(theirsPeak, b.peakMiB);
        }
    }
    state.counters["figure"] = Median(ratios);
    state.counters["target"] = 1.0;
    state.counters["ours_s"] = Median(oursSeconds);
    state.counters["ffmpeg_s"] = Median(theirsSeconds);
    state.counters["ours_peak_MiB"] = oursPeak;
    state.counters["ffmpeg_peak_MiB"] = theirsPeak;
    state.SetLabel("x the time of ffmpeg -ss");
}

void BM_SnapshotNearTheStartVsFfmpeg(benchmark::State& state) { SnapshotVsFfmpeg(state, "1"); }
void BM_SnapshotAtOneMinuteVsFfmpeg(benchmark::State& state) { SnapshotVsFfmpeg(state, "60"); }
void BM_SnapshotNearTheEndVsFfmpeg(benchmark::State& state) { SnapshotVsFfmpeg(state, "3590"); }
void BM_SnapshotFirstRunNearTheStartVsFfmpeg(benchmark::State& state) {
    SnapshotVsFfmpeg(state, "1", true);
}
void BM_SnapshotFirstRunAtOneMinuteVsFfmpeg(benchmark::State& state) {
    SnapshotVsFfmpeg(state, "60", true);
}
void BM_SnapshotFirstRunNearTheEndVsFfmpeg(benchmark::State& state) {
    SnapshotVsFfmpeg(state, "3590", true);
}

}  // namespace

BENCHMARK(BM_SnapshotNearTheStartVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotAtOneMinuteVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotNearTheEndVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFirstRunNearTheStartVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFirstRunAtOneMinuteVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotFirstRunNearTheEndVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
