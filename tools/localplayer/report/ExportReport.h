// What `export` reports for each recording: a line, or a JSON object in
// the manner of `info --json`, and the summary of many.
#ifndef LOCALPLAYER_CLI_EXPORT_REPORT_H
#define LOCALPLAYER_CLI_EXPORT_REPORT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ExportPlan.h"

namespace lpcli {

struct ExportResult {
    std::string input;
    std::string output;
    std::string error;  // empty when the file was written
    bool interrupted = false;
    bool readerGone = false;  // the reader of a pipe went away: no line
    std::string container;    // "mp4" or "matroska"
    std::string videoCodec;
    int width = 0;
    int height = 0;
    std::string audioCodec;   // in the file; empty without audio
    std::string audioSource;  // of the payloads
    int sampleRate = 0;
    int channels = 0;
    long long frames = 0;  // video frames written
    std::uint64_t bytes = 0;
    long long durationMs = 0;
    bool gapsClosed = false;
    std::vector<PlannedChapter> chapters;
    std::optional<long long> askedFromUnixMs;
    long long firstUnixMs = 0;  // of the first and the last frame exported
    long long lastUnixMs = 0;
    bool Written() const { return error.empty() && !interrupted; }
};

// "wrote out.mp4: 1500 frames, 8.6 MiB, 1:15, 3 chapters"; for a failure
// "localplayer: FILE: cause".
std::string ExportLine(const ExportResult& result);
// "exported 2 of 3 recordings, 1 failed".
std::string ExportSummaryLine(const std::vector<ExportResult>& results);
nlohmann::ordered_json ExportJson(const ExportResult& result);

}  // namespace lpcli

#endif
