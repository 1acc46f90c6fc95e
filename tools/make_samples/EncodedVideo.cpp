/*
 * Encodes the sample video on several threads. The frame times of the sections are joined into one
 * list and cut into runs that can be encoded independently; workers claim runs from a shared
 * counter and store each payload at its frame's index. The result is thus in recording order
 * whichever run finishes first. The first exception stops further runs from being claimed and is
 * rethrown to the caller after the workers have ended.
 */
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>

#include "SampleVideo.h"
#include "TestPictureEncoder.h"

namespace samples {
namespace {

// Every second is a closed group of pictures, so a run of whole seconds
// encodes on its own, and runs encode side by side.
constexpr int kSecondsPerRun = 5;
constexpr unsigned kMaxWorkers = 6;

struct Run {
    std::size_t first;  // index of the run's first frame in the whole recording
    std::size_t count;
};

// Cuts each section into runs of at most framesPerRun frames, with indexes counted across
// sections. At 125 frames per run, sections of 130 and 100 frames give runs starting at 0, 125 and
// 130, with 125, 5 and 100 frames.
std::vector<Run> Runs(const std::vector<std::vector<FrameTime>>& sections, int framesPerRun) {
    std::vector<Run> runs;
    std::size_t first = 0;
    for (const std::vector<FrameTime>& section : sections) {
        // Each section starts a run: the first picture after a gap is a key frame.
        for (std::size_t at = 0; at < section.size();
             at += static_cast<std::size_t>(framesPerRun)) {
            runs.push_back({first + at,
                            std::min(section.size() - at, static_cast<std::size_t>(framesPerRun))});
        }
        first += section.size();
    }
    return runs;
}

// Uses a fresh encoder, so nothing carries over from another run. Payloads must already have its
// full size: runs do not overlap, so workers write to separate elements without a lock.
void EncodeRun(fixtures::VideoCodec codec, const PictureFormat& format,
               const std::vector<FrameTime>& times, const Run& run,
               std::vector<VideoPayload>& payloads) {
    fixtures::TestPictureEncoder encoder(codec, format.width, format.height,
                                         format.framesPerSecond);
    for (std::size_t i = run.first; i < run.first + run.count; ++i) {
        fixtures::EncodedPicture picture =
            encoder.Encode(std::int64_t{times[i].second} * 1000 + times[i].ms);
        payloads[i] = {std::move(picture.data), picture.keyFrame};
    }
}

}  // namespace

std::vector<VideoPayload> SampleVideo(SampleCodec codec, const PictureFormat& format,
                                      const std::vector<std::vector<FrameTime>>& sections) {
    const fixtures::VideoCodec videoCodec =
        codec == SampleCodec::H264 ? fixtures::VideoCodec::H264 : fixtures::VideoCodec::H265;
    std::vector<FrameTime> times;
    for (const std::vector<FrameTime>& section : sections) {
        times.insert(times.end(), section.begin(), section.end());
    }
    const std::vector<Run> runs = Runs(sections, kSecondsPerRun * format.framesPerSecond);
    std::vector<VideoPayload> payloads(times.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto work = [&] {
        // The increment is atomic, so no two workers get the same run. A run already being encoded
        // is finished even after another has failed.
        for (std::size_t r = next++; r < runs.size() && !failed; r = next++) {
            try {
                EncodeRun(videoCodec, format, times, runs[r], payloads);
            } catch (...) {
                // Only the first worker to fail stores its exception, so the plain pointer has one
                // writer; it is read after the joins.
                if (!failed.exchange(true)) failure = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; the lower bound still gives
    // one worker.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
    // The workers use this function's locals by reference, so they must end before it returns or
    // throws.
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
    return payloads;
}

}  // namespace samples
