// `localplayer snapshot --at` near the start, at one minute and near the
// end of a one-hour 1080p H.264 recording (ten seconds of the moving test
// picture encoded once and repeated, 25 frames a second, a key frame every
// second), side by side in one run with `ffmpeg -ss` taking the same frame
// from the same stream in MP4; the wall times' ratio and each command's peak
// resident memory. Each is one whole process, as a user runs it; the
// recording and the MP4 are page-cached, and the snapshot keeps its seek
// index in a cache directory of the benchmark's own, as every run of the
// command line does, from one warm-up run on. LOCALPLAYER_BENCH_TOOL names
// another build's program to measure instead; LOCALPLAYER_BENCH_DIR keeps the
// files in that folder (made once) for measurements by hand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecordingWriter.h"
#include "TestPictureEncoder.h"

extern char** environ;

namespace {

constexpr int kFps = 25;
constexpr int kEncodedFrames = 10 * kFps;
constexpr int kSeconds = 3600;
constexpr std::int64_t kStartMs = 1705305600000;

// The hour as a ".kt7": the header and the first ten seconds built, the rest
// appended record by record, so that it is never all in memory.
void WriteHour(const std::filesystem::path& path) {
    fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, 1920, 1080, kFps);
    std::vector<fixtures::EncodedPicture> pictures;
    for (int i = 0; i < kEncodedFrames; ++i) {
        pictures.push_back(encoder.Encode(kStartMs + i * 1000 / kFps));
    }
    const auto frame = [&](int i) {
        const fixtures::EncodedPicture& p = pictures[static_cast<size_t>(i % kEncodedFrames)];
        const std::int64_t ms = kStartMs + std::int64_t{i} * 1000 / kFps;
        fixtures::FrameRecord f;
        f.timeSec = static_cast<int32_t>(ms / 1000);
        f.timeMs = static_cast<uint16_t>(ms % 1000);
        f.keyFrame = p.keyFrame ? 1 : 0;
        f.video = p.data;
        return f;
    };
    fixtures::IndexedRecording r;
    for (int i = 0; i < kEncodedFrames; ++i) r.frames.push_back(frame(i));
    const auto first = static_cast<int32_t>(kStartMs / 1000);
    r.sections = {{first, first + kSeconds, 0, 0}};
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    r.encoderType = 4;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const fixtures::Bytes head = fixtures::BuildIndexed(r);
    out.write(reinterpret_cast<const char*>(head.data()),
              static_cast<std::streamsize>(head.size()));
    for (int i = kEncodedFrames; i < kSeconds * kFps; ++i) {
        fixtures::Bytes record;
        fixtures::AppendFrame(record, frame(i));
        out.write(reinterpret_cast<const char*>(record.data()),
                  static_cast<std::streamsize>(record.size()));
    }
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

struct Run {
    double seconds = 0;
    double peakMiB = 0;
};

// One whole process: its wall time and its own peak resident memory.
Run Measure(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("failed: " + arguments[0] + " " + arguments[1]);
    }
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024};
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
        if (!std::filesystem::exists(m_recording)) WriteHour(m_recording);
        if (!std::filesystem::exists(m_mp4)) {
            Measure({Tool(), "-q", "export", m_recording, "-o", m_mp4, "--no-audio", "-y"});
        }
        setenv("XDG_CACHE_HOME", (m_folder / "cache").c_str(), 1);
    }
    static std::string Tool() {
        const char* other = std::getenv("LOCALPLAYER_BENCH_TOOL");
        return other != nullptr ? other : LOCALPLAYER_TOOL;
    }
    std::string Out(const char* name) const { return (m_folder / name).string(); }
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

void SnapshotVsFfmpeg(benchmark::State& state, const char* at) {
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

}  // namespace

BENCHMARK(BM_SnapshotNearTheStartVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotAtOneMinuteVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotNearTheEndVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
