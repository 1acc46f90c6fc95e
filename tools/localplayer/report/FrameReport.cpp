/*
 * Turns frame records into table lines and JSON objects, and keeps running totals over them.
 * AddFrame takes the rows one at a time, in file order, and TotalsLine or TotalsJson reads the
 * same FrameTotals after the last one. No state is held outside that struct. An unknown offset or
 * key flag shows as "?" in the table and as null in JSON.
 */
#include "FrameReport.h"

#include <cstdio>

#include "TimeText.h"

namespace localplayer {
namespace {

using Json = nlohmann::ordered_json;

// Widened before the multiplication, since a present-day Unix time times 1000 does not fit a
// 32-bit int.
long long TimeMsOf(const FrameRow& row) {
    return static_cast<long long>(row.timeSec) * 1000 + row.timeMs;
}

// Whole and fractional seconds, as "59.960".
std::string SecondsText(long long ms) {
    // The sign is written apart because -500 / 1000 is 0 and would lose it: -500 gives "-0.500".
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%03lld", ms < 0 ? "-" : "", (ms < 0 ? -ms : ms) / 1000,
                  (ms < 0 ? -ms : ms) % 1000);
    return text;
}

}  // namespace

void AddFrame(FrameTotals& totals, const FrameRow& row) {
    const long long ms = TimeMsOf(row);
    // Has to come before the count goes up, as a count of 0 marks the first row. The last time is
    // overwritten by each row, so it belongs to the latest row added, not to the greatest time.
    if (totals.frames == 0) {
        totals.firstMs = ms;
    }
    totals.lastMs = ms;
    ++totals.frames;
    totals.videoFrames += row.videoLength > 0 ? 1 : 0;
    totals.audioFrames += row.audioLength > 0 ? 1 : 0;
    totals.outsideSections += row.sectionNo < 0 ? 1 : 0;
    // A negative length adds nothing; cast as it stands, -1 would become a huge unsigned number.
    totals.videoBytes += row.videoLength > 0 ? static_cast<std::uint64_t>(row.videoLength) : 0;
    totals.audioBytes += row.audioLength > 0 ? static_cast<std::uint64_t>(row.audioLength) : 0;
}

std::string FrameHeading() {
    char text[160];
    // The widths match those in FrameLine: 17 for the params is three numbers of 5 and two spaces.
    // The time has no width there, so the columns after it line up only if its text fills these
    // 23.
    std::snprintf(text, sizeof text, "%7s  %10s  %-23s  %3s  %7s  %5s  %-17s  %7s", "frame",
                  "offset", "time", "key", "video", "audio", "params", "section");
    return text;
}

std::string FrameLine(const FrameRow& row) {
    char text[160];
    const std::string offset = row.offset >= 0 ? std::to_string(row.offset) : "?";
    const char* key = row.keyFrame < 0 ? "?" : row.keyFrame > 0 ? "K" : "-";
    std::snprintf(text, sizeof text, "%7lld  %10s  %s  %3s  %7d  %5d  %5d %5d %5d  %7d", row.index,
                  offset.c_str(), FormatLocalTimeMs(row.timeSec, row.timeMs).c_str(), key,
                  row.videoLength, row.audioLength, row.videoParam1, row.videoParam2,
                  row.videoParam3, row.sectionNo);
    return text;
}

std::string TotalsLine(const FrameTotals& totals) {
    std::string line = "total: " + std::to_string(totals.frames) + " frames (" +
                       std::to_string(totals.videoFrames) + " with video, " +
                       std::to_string(totals.audioFrames) + " with audio";
    if (totals.outsideSections > 0) {
        line += ", " + std::to_string(totals.outsideSections) + " outside every section";
    }
    line += "), video " + std::to_string(totals.videoBytes) + " bytes, audio " +
            std::to_string(totals.audioBytes) + " bytes";
    // Without a frame there is no span to give. Times of 1000 and 60960 ms give "59.960 s"; a
    // single frame gives "0.000 s".
    if (totals.frames > 0) {
        line += ", " + SecondsText(totals.lastMs - totals.firstMs) + " s from first to last";
    }
    return line;
}

// Both arms of a choice are wrapped in Json because a number and null have no other common type.
Json FrameJson(const FrameRow& row) {
    return {{"frame", row.index},
            {"offset", row.offset >= 0 ? Json(row.offset) : Json(nullptr)},
            {"keyFrame", row.keyFrame >= 0 ? Json(row.keyFrame > 0) : Json(nullptr)},
            {"timeSec", row.timeSec},
            {"timeMs", row.timeMs},
            {"time", FormatIsoTime(row.timeSec, row.timeMs)},
            {"videoLength", row.videoLength},
            {"audioLength", row.audioLength},
            {"videoParam1", row.videoParam1},
            {"videoParam2", row.videoParam2},
            {"videoParam3", row.videoParam3},
            {"sectionNo", row.sectionNo}};
}

// With no frames the two times are null, since their initial 0 would read as a real time.
Json TotalsJson(const FrameTotals& totals) {
    return {{"totals",
             {{"frames", totals.frames},
              {"videoFrames", totals.videoFrames},
              {"audioFrames", totals.audioFrames},
              {"outsideSections", totals.outsideSections},
              {"videoBytes", totals.videoBytes},
              {"audioBytes", totals.audioBytes},
              {"firstMs", totals.frames > 0 ? Json(totals.firstMs) : Json(nullptr)},
              {"lastMs", totals.frames > 0 ? Json(totals.lastMs) : Json(nullptr)}}}};
}

}  // namespace localplayer
