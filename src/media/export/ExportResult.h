// What one export made: the file's streams, frames, size and times, or why
// there is no file.
#ifndef LOCALPLAYER_MEDIA_EXPORT_EXPORT_RESULT_H
#define LOCALPLAYER_MEDIA_EXPORT_EXPORT_RESULT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ExportPlan.h"
#include "MediaError.h"

namespace localplayer {

struct ExportResult {
    std::string input;
    std::string output;
    std::string error;                           // empty when the file was written
    MediaFailure failure = MediaFailure::Other;  // with an error
    bool cancelled = false;                      // the host asked to stop: no file
    bool readerGone = false;                     // the reader of a pipe went away: no line
    std::string container;                       // "mp4" or "matroska"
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
    bool Written() const { return error.empty() && !cancelled; }
};

}  // namespace localplayer

#endif
