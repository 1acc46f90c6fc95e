// `localplayer serve` as a viewer's browser meets it, over HTTP: on a
// one-hour H.264 recording, from opening the player (description, frame
// times, stream) to the first picture, and from a click to the picture
// there; eight viewers of it at once, in cores at real time; and an H.265
// 720p recording transcoded, in multiples of real time. The server is the
// built program, started as a user starts it.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RecordingWriter.h"
#include "ServeProcess.h"
#include "TestPictureEncoder.h"

namespace {

constexpr int kFps = 25;
constexpr std::int64_t kStartMs = 1705305600000;
constexpr int kViewers = 8;
constexpr double kViewedSeconds = 300;  // of each viewer's stream

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// `seconds` of the test picture, ten encoded seconds repeated.
fixtures::Bytes Recording(fixtures::VideoCodec codec, int width, int height, int seconds) {
    fixtures::TestPictureEncoder encoder(codec, width, height, kFps);
    std::vector<fixtures::EncodedPicture> pictures;
    for (int i = 0; i < 10 * kFps; ++i) {
        pictures.push_back(encoder.Encode(kStartMs + i * 1000 / kFps));
    }
    fixtures::ChunkedRecording r;
    for (int i = 0; i < seconds * kFps; ++i) {
        const auto& p = pictures[static_cast<std::size_t>(i) % pictures.size()];
        const std::int64_t ms = kStartMs + std::int64_t{i} * 1000 / kFps;
        fixtures::FrameRecord f;
        f.timeSec = static_cast<std::int32_t>(ms / 1000);
        f.timeMs = static_cast<std::uint16_t>(ms % 1000);
        f.keyFrame = p.keyFrame ? 1 : 0;
        f.video = p.data;
        r.frames.push_back(std::move(f));
    }
    r.sections = {{r.frames.front().timeSec, r.frames.back().timeSec, 0, 0}};
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    r.video = fixtures::VideoInfo{codec == fixtures::VideoCodec::H265 ? 2 : 1, 4};
    return fixtures::BuildChunked(r);
}

// The server on a folder of the two recordings, ended with the fixture.
class Server {
public:
    Server()
        : m_hour(m_dir.Write("hour.qrd", Recording(fixtures::VideoCodec::H264, 640, 360, 3600))),
          m_h265(m_dir.Write("h265.qrd", Recording(fixtures::VideoCodec::H265, 1280, 720, 60))),
          m_process(LOCALPLAYER_TOOL, m_dir.Root().string()) {}
    httplib::Client Client() const { return m_process.Client(); }
    std::string Id(const std::string& name) const { return m_process.Id(name); }
    double CpuSeconds() const { return m_process.CpuSeconds(); }
    std::uintmax_t HourBytes() const { return std::filesystem::file_size(m_hour); }

private:
    fixtures::TempDir m_dir;
    std::string m_hour;
    std::string m_h265;
    bench::ServeProcess m_process;
};

Server& TheServer() {
    static Server server;
    return server;
}

// Reads a stream until its first fragment's pictures have come, or
// `bytes` of it, or its end; the seconds that took.
double ReadStream(const std::string& path, std::size_t bytes = 0) {
    auto client = TheServer().Client();
    const auto start = Clock::now();
    std::string head;
    std::size_t got = 0;
    client.Get(path, [&](const char* data, std::size_t length) {
        got += length;
        if (bytes > 0) return got < bytes;
        head.append(data, length);
        // A second fragment begins once the first one's pictures are all in.
        const auto first = head.find("moof");
        return first == std::string::npos || head.find("moof", first + 4) == std::string::npos;
    });
    return Since(start);
}

// "97.300": the form the server takes.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

void Report(benchmark::State& state, double figure, double target, const char* unit) {
    state.counters["figure"] = figure;
    state.counters["target"] = target;
    state.SetLabel(unit);
}

void BM_OpenToFirstPicture(benchmark::State& state) {
    const std::string id = TheServer().Id("hour.qrd");
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto client = TheServer().Client();
        client.Get("/api/recordings/" + id);
        client.Get("/api/recordings/" + id + "/frames");
        ReadStream("/api/recordings/" + id + "/stream?from=0");
        worst = std::max(worst, Since(start));
    }
    Report(state, worst, 0.5, "s");
}

void BM_ClickToPicture(benchmark::State& state) {
    const std::string id = TheServer().Id("hour.qrd");
    double worst = 0;
    int click = 0;
    for (auto _ : state) {
        // Clicks spread over the hour, each to a time no stream holds yet.
        const double at = 97.3 + (click++ * 613.7);
        worst = std::max(worst, ReadStream("/api/recordings/" + id +
                                           "/stream?from=" + Seconds(std::fmod(at, 3500.0))));
    }
    Report(state, worst, 0.5, "s");
}

void BM_EightViewers(benchmark::State& state) {
    Server& server = TheServer();
    const std::string id = server.Id("hour.qrd");
    const auto bytes =
        static_cast<std::size_t>(static_cast<double>(server.HourBytes()) / 3600 * kViewedSeconds);
    double cores = 0;
    for (auto _ : state) {
        const double cpu = server.CpuSeconds();
        std::vector<std::thread> viewers;
        for (int v = 0; v < kViewers; ++v) {
            viewers.emplace_back([&, v] {
                ReadStream("/api/recordings/" + id + "/stream?from=" + std::to_string(v * 400),
                           bytes);
            });
        }
        for (auto& v : viewers) v.join();
        // Give the last streams' processes a moment to be reaped into the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // CPU seconds per second of video, for eight viewers watching in real time.
        cores = (server.CpuSeconds() - cpu) / (kViewers * kViewedSeconds) * kViewers;
    }
    Report(state, cores, 1.0, "cores");
}

void BM_H265Transcoded(benchmark::State& state) {
    const std::string id = TheServer().Id("h265.qrd");
    double speed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ReadStream("/api/recordings/" + id + "/stream?from=0", std::size_t{1} << 40);
        speed = 60.0 / Since(start);
    }
    Report(state, -speed, -2.0, "x real time (negated: more is better)");
}

}  // namespace

BENCHMARK(BM_OpenToFirstPicture)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickToPicture)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EightViewers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_H265Transcoded)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
