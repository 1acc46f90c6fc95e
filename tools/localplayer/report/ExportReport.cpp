/*
 * Words the outcome of exports: a line for each recording, a closing line for several, and a JSON
 * object for programs. ExportLine and ExportJson first sort out results without an output, where
 * an interruption goes before an error text, and describe the written file after that.
 */
#include "ExportReport.h"

#include "InfoReport.h"
#include "TimeText.h"

namespace localplayer {
namespace {

using Json = nlohmann::ordered_json;

// JSON gives durations and chapter times in seconds: 1500 ms becomes 1.5.
double Seconds(long long ms) { return static_cast<double>(ms) / 1000.0; }

Json MsTimeJson(long long unixMs) {
    return TimeJson(unixMs / 1000, static_cast<int>(unixMs % 1000));
}

Json ChaptersJson(const std::vector<PlannedChapter>& chapters) {
    Json list = Json::array();
    for (const PlannedChapter& c : chapters) {
        list.push_back(
            {{"title", c.title}, {"start", Seconds(c.startMs)}, {"end", Seconds(c.endMs)}});
    }
    return list;
}

Json AudioJson(const ExportResult& r) {
    // An empty codec name marks an export without audio, given as null.
    if (r.audioCodec.empty()) {
        return nullptr;
    }
    return {{"codec", r.audioCodec},
            {"from", r.audioSource},
            {"sampleRate", r.sampleRate},
            {"channels", r.channels}};
}

}  // namespace

std::string ExportLine(const ExportResult& r) {
    if (r.cancelled) {
        return "localplayer: " + r.input + ": interrupted, no output written";
    }
    if (!r.error.empty()) {
        // The error text is printed without r.input, so it has to name its subject itself.
        return "localplayer: " + r.error;
    }
    const size_t chapters = r.chapters.size();
    // "-" is spelled out for people here, while ExportJson keeps it as it is.
    const std::string output = r.output == "-" ? "standard output" : r.output;
    return "wrote " + output + ": " + std::to_string(r.frames) + " frames, " + FormatSize(r.bytes) +
           ", " + FormatPositionMs(r.durationMs) + ", " + std::to_string(chapters) +
           (chapters == 1 ? " chapter" : " chapters");
}

std::string ExportSummaryLine(const std::vector<ExportResult>& results) {
    size_t written = 0;
    for (const ExportResult& r : results) {
        written += r.Written() ? 1 : 0;
    }
    // Whatever was not written counts as failed: 4 written of 5 gives "exported 4 of 5 recordings,
    // 1 failed".
    const size_t failed = results.size() - written;
    return "exported " + std::to_string(written) + " of " + std::to_string(results.size()) +
           " recordings" + (failed > 0 ? ", " + std::to_string(failed) + " failed" : "");
}

Json ExportJson(const ExportResult& r) {
    // A result without an output has just these three keys, so readers should look for "error"
    // first.
    if (!r.Written()) {
        return {{"file", r.input},
                {"output", r.output},
                {"error", r.cancelled ? "interrupted" : r.error}};
    }
    // "asked" is the start that was requested, or null without one; it may differ from "from", the
    // time where the export begins.
    return {{"file", r.input},
            {"output", r.output},
            {"container", r.container},
            {"video", {{"codec", r.videoCodec}, {"width", r.width}, {"height", r.height}}},
            {"audio", AudioJson(r)},
            {"frames", r.frames},
            {"bytes", r.bytes},
            {"duration", Seconds(r.durationMs)},
            {"gapsClosed", r.gapsClosed},
            {"range",
             {{"asked", r.askedFromUnixMs ? MsTimeJson(*r.askedFromUnixMs) : Json(nullptr)},
              {"from", MsTimeJson(r.firstUnixMs)},
              {"to", MsTimeJson(r.lastUnixMs)}}},
            {"chapters", ChaptersJson(r.chapters)}};
}

}  // namespace localplayer
