// `localplayer export` of a 300 MB H.264 recording to MP4, side by side in
// one run with `cat` of the same page-cached file into a file beside it, and
// with `ffmpeg -c copy` remuxing the same elementary stream into MP4. Each
// is one whole process started through the shell, as a user runs it.
#include <benchmark/benchmark.h>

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

namespace {

constexpr int kFps = 25;
constexpr int kEncodedFrames = 10 * kFps;
constexpr std::uint64_t kTargetBytes = 300ULL << 20;
constexpr std::int64_t kStartMs = 1705305600000;

// The encoded ten seconds repeated to 300 MB, one section, 25 records a
// second, and the same payloads as one Annex B stream.
class ExportInput {
public:
    ExportInput() {
        fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, 1280, 720, kFps);
        std::vector<fixtures::EncodedPicture> pictures;
        for (int i = 0; i < kEncodedFrames; ++i) {
            pictures.push_back(encoder.Encode(kStartMs + i * 1000 / kFps));
        }
        fixtures::ChunkedRecording r;
        std::ofstream stream(m_dir.Path("stream.h264"), std::ios::binary);
        std::uint64_t bytes = 0;
        for (int i = 0; bytes < kTargetBytes; ++i) {
            const fixtures::EncodedPicture& p = pictures[static_cast<size_t>(i % kEncodedFrames)];
            const std::int64_t ms = kStartMs + std::int64_t{i} * 1000 / kFps;
            fixtures::FrameRecord f;
            f.timeSec = static_cast<int32_t>(ms / 1000);
            f.timeMs = static_cast<uint16_t>(ms % 1000);
            f.keyFrame = p.keyFrame ? 1 : 0;
            f.video = p.data;
            stream.write(reinterpret_cast<const char*>(p.data.data()),
                         static_cast<std::streamsize>(p.data.size()));
            bytes += p.data.size() + fixtures::kFrameHeaderSize;
            r.frames.push_back(std::move(f));
        }
        const int32_t first = r.frames.front().timeSec;
        r.sections = {{first, r.frames.back().timeSec, 0, 0}};
        r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        r.video = fixtures::VideoInfo{1, 4};
        m_frames = r.frames.size();
        m_recording = m_dir.Write("bench.qrd", fixtures::BuildChunked(r));
    }
    std::string Path(const char* name) const { return m_dir.Path(name).string(); }
    const std::string& Recording() const { return m_recording; }
    size_t Frames() const { return m_frames; }

private:
    fixtures::TempDir m_dir;
    std::string m_recording;
    size_t m_frames = 0;
};

// The counters scripts/bench.sh tabulates.
void Report(benchmark::State& state, double figure, double target, const char* unit) {
    state.counters["figure"] = figure;
    state.counters["target"] = target;
    state.SetLabel(unit);
}

// A command's wall time; `output` is removed first, so that each run makes
// its file anew, as an export usually does.
double Seconds(const std::string& command, const std::string& output = {}) {
    if (!output.empty()) {
        std::filesystem::remove(output);
    }
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Ratios {
    double vsCat = 0;    // export's time / cat into a file
    double vsNull = 0;   // export's time / cat into /dev/null
    double vsRemux = 0;  // export's time / ffmpeg -c copy
    double megabytesPerSecond = 0;
};

constexpr int kRounds = 5;

// Medians of kRounds rounds, each running the four commands in turn.
const Ratios& Measure() {
    static const Ratios ratios = [] {
        const ExportInput input;
        const std::string rec = input.Recording();
        const std::string exportCommand = std::string(LOCALPLAYER_TOOL) + " -q export '" + rec +
                                          "' -o '" + input.Path("out.mp4") + "'";
        const std::string catCommand = "cat '" + rec + "' > '" + input.Path("copy.qrd") + "'";
        const std::string nullCommand = "cat '" + rec + "' > /dev/null";
        const std::string remuxCommand = "ffmpeg -nostdin -v error -y -f h264 -framerate 25 -i '" +
                                         input.Path("stream.h264") + "' -c copy '" +
                                         input.Path("remux.mp4") + "'";
        // Warm: the files in the page cache, the programs loaded once.
        Seconds(nullCommand);
        Seconds(exportCommand, input.Path("out.mp4"));
        Seconds(remuxCommand, input.Path("remux.mp4"));
        std::vector<double> vsCat;
        std::vector<double> vsNull;
        std::vector<double> vsRemux;
        std::vector<double> exportSeconds;
        for (int i = 0; i < kRounds; ++i) {
            const double e = Seconds(exportCommand, input.Path("out.mp4"));
            exportSeconds.push_back(e);
            vsCat.push_back(e / Seconds(catCommand, input.Path("copy.qrd")));
            vsNull.push_back(e / Seconds(nullCommand));
            vsRemux.push_back(e / Seconds(remuxCommand, input.Path("remux.mp4")));
        }
        const double bytes = static_cast<double>(std::filesystem::file_size(rec));
        return Ratios{Median(vsCat), Median(vsNull), Median(vsRemux),
                      bytes / Median(exportSeconds) / 1e6};
    }();
    return ratios;
}

void BM_ExportVsCat(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Measure());
    }
    const Ratios& r = Measure();
    state.counters["MB_per_s"] = r.megabytesPerSecond;
    state.counters["vs_cat_to_null"] = r.vsNull;
    Report(state, r.vsCat, 2.0, "x the time of cat into a file");
}

void BM_ExportVsRemux(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Measure());
    }
    Report(state, Measure().vsRemux, 1.5, "x the time of ffmpeg -c copy");
}

}  // namespace

BENCHMARK(BM_ExportVsCat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportVsRemux)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
