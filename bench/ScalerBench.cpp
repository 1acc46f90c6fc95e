// The paths of swscale that could turn a decoded 1080p picture into a
// window's pixels (32-bit BGR0), each measured side by side for what it costs
// and how close it comes to the source picture: the test picture before it
// was encoded, scaled by swscale's most careful path (Lanczos, full chroma,
// accurate rounding) as the ideal. The window takes the path that is closer
// to the source than the others as cheap, and cheaper than those as close.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ReferenceDecoder.h"
#include "TestPicture.h"
#include "TestPictureEncoder.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::int64_t kMs = 1700000000000;

struct Pictures {
    fixtures::YuvPicture source;
    fixtures::YuvPicture decoded;
};

const Pictures& ThePictures() {
    static const std::unique_ptr<Pictures> pictures = [] {
        auto p = std::make_unique<Pictures>();
        fixtures::TestPictureEncoder encoder(fixtures::VideoCodec::H264, kWidth, kHeight, 25);
        const fixtures::EncodedPicture key = encoder.Encode(kMs);
        p->source = encoder.Picture().Drawn(kMs);
        fixtures::ReferenceDecoder decoder(fixtures::VideoCodec::H264);
        p->decoded = *decoder.Decode(key.data);
        return p;
    }();
    return *pictures;
}

struct Rgb {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

// The picture scaled with the flags, limited-range BT.601 as the window does.
Rgb Convert(const fixtures::YuvPicture& picture, int width, int height, int flags,
            SwsContext*& context) {
    context =
        sws_getCachedContext(context, picture.width, picture.height, AV_PIX_FMT_YUV420P, width,
                             height, AV_PIX_FMT_BGR0, flags, nullptr, nullptr, nullptr);
    Rgb out{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    const std::uint8_t* planes[4] = {picture.y.data(), picture.u.data(), picture.v.data(), nullptr};
    const int strides[4] = {picture.width, picture.width / 2, picture.width / 2, 0};
    std::uint8_t* dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    const int dstStrides[4] = {width * 4, 0, 0, 0};
    sws_scale(context, planes, strides, 0, picture.height, dst, dstStrides);
    return out;
}

double Psnr(const Rgb& a, const Rgb& b) {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
        sum += d * d;
        ++count;
    }
    const double mse = sum / static_cast<double>(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Candidate {
    const char* name;
    int flags;
};

const Candidate kCandidates[] = {
    {"bilinear_accurate_rnd", SWS_BILINEAR | SWS_ACCURATE_RND},
    {"bilinear", SWS_BILINEAR},
    {"fast_bilinear", SWS_FAST_BILINEAR},
    {"bicubic", SWS_BICUBIC},
    {"area", SWS_AREA},
    {"area_accurate_rnd", SWS_AREA | SWS_ACCURATE_RND},
    {"bilinear_full_chroma", SWS_BILINEAR | SWS_FULL_CHR_H_INT},
    {"point", SWS_POINT},
};

void BM_Scale(benchmark::State& state, Candidate candidate) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const Pictures& pictures = ThePictures();
    SwsContext* ideal = nullptr;
    const Rgb truth =
        Convert(pictures.source, width, height,
                SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP, ideal);
    sws_freeContext(ideal);
    SwsContext* context = nullptr;
    const Rgb shown = Convert(pictures.decoded, width, height, candidate.flags, context);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Convert(pictures.decoded, width, height, candidate.flags, context).pixels.data());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        static_cast<double>(state.iterations());
    sws_freeContext(context);
    state.counters["dB_to_source"] = Psnr(shown, truth);
    bench::Report(state, ms, 0, "ms a frame");
}

}  // namespace

int main(int argc, char** argv) {
    for (const Candidate& candidate : kCandidates) {
        benchmark::RegisterBenchmark((std::string("BM_Scale1080pTo/") + candidate.name).c_str(),
                                     BM_Scale, candidate)
            ->Args({1280, 720})
            ->Args({480, 270})
            ->Iterations(100)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
