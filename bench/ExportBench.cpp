// `localplayer export` of a 300 MB H.264 recording with 8 kHz 16-bit audio,
// side by side in one run with `cat` of the same page-cached file into a
// file beside it, and with ffmpeg working on the same elementary streams:
// the video alone to MP4 against `cat` and against `ffmpeg -c copy`; to
// Matroska (video and PCM copied) against `cat`; to MP4 with the audio
// encoded to AAC against ffmpeg's default copy of the video and AAC
// encoding of the audio. Each is one whole process started through the
// shell, as a user runs it. LOCALPLAYER_BENCH_TOOL names another build's
// program to measure instead.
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
#include "ToneWriter.h"

namespace {

constexpr int kFps = 25;
constexpr int kEncodedFrames = 10 * kFps;
constexpr std::uint64_t kTargetBytes = 300ULL << 20;
constexpr std::int64_t kStartMs = 1705305600000;
constexpr int kRate = 8000;

// The encoded ten seconds repeated to 300 MB, one section, 25 records a
// second, each with 40 ms of a tone, and the same payloads as one Annex B
// stream and one raw PCM stream.
class ExportInput {
public:
    ExportInput() {
        fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, 1280, 720, kFps);
        std::vector<fixtures::EncodedPicture> pictures;
        for (int i = 0; i < kEncodedFrames; ++i) {
            pictures.push_back(encoder.Encode(kStartMs + i * 1000 / kFps));
        }
        fixtures::ToneWriter tone(440.0, kRate);
        fixtures::ChunkedRecording r;
        std::ofstream stream(m_dir.Path("stream.h264"), std::ios::binary);
        std::ofstream audio(m_dir.Path("audio.pcm"), std::ios::binary);
        std::uint64_t bytes = 0;
        for (int i = 0; bytes < kTargetBytes; ++i) {
            const fixtures::EncodedPicture& p = pictures[static_cast<size_t>(i % kEncodedFrames)];
            const std::int64_t ms = kStartMs + std::int64_t{i} * 1000 / kFps;
            fixtures::FrameRecord f;
            f.timeSec = static_cast<int32_t>(ms / 1000);
            f.timeMs = static_cast<uint16_t>(ms % 1000);
            f.keyFrame = p.keyFrame ? 1 : 0;
            f.video = p.data;
            f.audio = tone.Pcm16(kRate / kFps);
            stream.write(reinterpret_cast<const char*>(p.data.data()),
                         static_cast<std::streamsize>(p.data.size()));
            audio.write(reinterpret_cast<const char*>(f.audio.data()),
                        static_cast<std::streamsize>(f.audio.size()));
            bytes += p.data.size() + f.audio.size() + fixtures::kFrameHeaderSize;
            r.frames.push_back(std::move(f));
        }
        const int32_t first = r.frames.front().timeSec;
        r.sections = {{first, r.frames.back().timeSec, 0, 0}};
        r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        r.video = fixtures::VideoInfo{1, 4};
        r.audio = fixtures::AudioInfo{1, kRate, 16, 1, 0};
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
    double vsCat = 0;    // the video to MP4 / cat into a file
    double vsNull = 0;   // the same / cat into /dev/null
    double vsRemux = 0;  // the same / ffmpeg -c copy
    double matroskaVsCat = 0;
    double aacVsFfmpeg = 0;  // MP4 with AAC / ffmpeg's copy and AAC
    double megabytesPerSecond = 0;
};

constexpr int kRounds = 5;

// Medians of kRounds rounds, each running the commands in turn.
const Ratios& Measure() {
    static const Ratios ratios = [] {
        const ExportInput input;
        const std::string rec = input.Recording();
        // Another build's program may stand in, to compare before and after.
        const char* other = std::getenv("LOCALPLAYER_BENCH_TOOL");
        const std::string program = other != nullptr ? other : LOCALPLAYER_TOOL;
        const std::string tool = program + " -q export '" + rec + "' -o '";
        const std::string exportCommand = tool + input.Path("out.mp4") + "' --no-audio";
        const std::string matroskaCommand = tool + input.Path("out.mkv") + "'";
        const std::string aacCommand = tool + input.Path("aac.mp4") + "'";
        const std::string catCommand = "cat '" + rec + "' > '" + input.Path("copy.qrd") + "'";
        const std::string nullCommand = "cat '" + rec + "' > /dev/null";
        const std::string remuxCommand = "ffmpeg -nostdin -v error -y -f h264 -framerate 25 -i '" +
                                         input.Path("stream.h264") + "' -c copy '" +
                                         input.Path("remux.mp4") + "'";
        // ffmpeg's defaults: the video copied, the audio encoded by its AAC
        // encoder with the two-loop coder.
        const std::string ffmpegAacCommand =
            "ffmpeg -nostdin -v error -y -f h264 -framerate 25 -i '" + input.Path("stream.h264") +
            "' -f s16le -ar 8000 -ac 1 -i '" + input.Path("audio.pcm") + "' -c:v copy -c:a aac '" +
            input.Path("ffmpeg-aac.mp4") + "'";
        // Warm: the files in the page cache, the programs loaded once.
        Seconds(nullCommand);
        Seconds(exportCommand, input.Path("out.mp4"));
        Seconds(remuxCommand, input.Path("remux.mp4"));
        Seconds(ffmpegAacCommand, input.Path("ffmpeg-aac.mp4"));
        std::vector<double> vsCat;
        std::vector<double> vsNull;
        std::vector<double> vsRemux;
        std::vector<double> matroskaVsCat;
        std::vector<double> aacVsFfmpeg;
        std::vector<double> exportSeconds;
        for (int i = 0; i < kRounds; ++i) {
            const double e = Seconds(exportCommand, input.Path("out.mp4"));
            const double cat = Seconds(catCommand, input.Path("copy.qrd"));
            exportSeconds.push_back(e);
            vsCat.push_back(e / cat);
            vsNull.push_back(e / Seconds(nullCommand));
            vsRemux.push_back(e / Seconds(remuxCommand, input.Path("remux.mp4")));
            const double m = Seconds(matroskaCommand, input.Path("out.mkv"));
            matroskaVsCat.push_back(m / Seconds(catCommand, input.Path("copy.qrd")));
            const double a = Seconds(aacCommand, input.Path("aac.mp4"));
            aacVsFfmpeg.push_back(a / Seconds(ffmpegAacCommand, input.Path("ffmpeg-aac.mp4")));
        }
        const double bytes = static_cast<double>(std::filesystem::file_size(rec));
        return Ratios{Median(vsCat),       Median(vsNull),
                      Median(vsRemux),     Median(matroskaVsCat),
                      Median(aacVsFfmpeg), bytes / Median(exportSeconds) / 1e6};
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

void BM_MatroskaExportVsCat(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Measure());
    }
    Report(state, Measure().matroskaVsCat, 2.0, "x the time of cat into a file");
}

void BM_AacExportVsFfmpeg(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Measure());
    }
    Report(state, Measure().aacVsFfmpeg, 0.6, "x the time of ffmpeg's copy and AAC");
}

}  // namespace

BENCHMARK(BM_ExportVsCat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportVsRemux)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatroskaExportVsCat)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AacExportVsFfmpeg)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
