/*
 * Implements the info and check commands over a list of files. For each file a Recording gives a
 * summary and a walk over its record headers gives findings; the result is printed as text at once
 * or collected as JSON and printed after the last file. ForEachFile drives both commands, goes on
 * after a CommandError and turns it into the exit code. Info may skip the walk for a large file,
 * while check does it for each recording it can open.
 */
#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "InfoReport.h"
#include "Interrupt.h"
#include "RecordCheck.h"
#include "RecordWalk.h"
#include "Recording.h"
#include "TimeText.h"

namespace lpcli {
namespace {

using Json = nlohmann::ordered_json;

// Walking the record headers of a file this size takes well under a second.
constexpr std::uintmax_t kCheapWalkBytes = 64ULL << 20;

// The warning is kept in the summary for the report and also passed to Warn right away.
void AddWarning(RecordingSummary& summary, const std::string& text) {
    summary.warnings.push_back(text);
    Warn(summary.path, text);
}

void CountFrames(Recording& recording, RecordingSummary& summary, bool count) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(recording.Path(), ec);
    // Without a size the frame fields stay as they were; this is not treated as an error.
    if (ec) {
        return;
    }
    summary.fileSize = static_cast<std::int64_t>(size);
    // The limit is 64 << 20 = 67,108,864 bytes: a file of exactly that size is still walked, one
    // byte more needs `count`.
    if (!count && size > kCheapWalkBytes) {
        return;
    }
    RecordWalk walk(recording.Path(), recording.Indexed());
    const RecordFindings findings = WalkRecords(walk, summary);
    summary.frameCount = findings.frames;
    summary.frameIntervalMs = findings.frameIntervalMs;
    // At most one of the two warnings is given: a measurable early end takes precedence over a
    // cut-off last record.
    if (const auto early = EndsEarlyBy(summary, findings)) {
        AddWarning(summary, "the frames end " + FormatDuration(*early) +
                                " before the announced end: the recording is probably cut off "
                                "(check tells more)");
    } else if (findings.end == RunEnd::CutOff) {
        AddWarning(summary, "the last frame record is cut off (check tells more)");
    }
}

RecordingSummary Describe(const std::string& path, const InfoOptions& options) {
    Recording recording(path);
    RecordingSummary summary = recording.Describe();
    recording.ReadDescriptions(summary);
    // Comes before the frame count, so this warning precedes those about the end of the file.
    if (const auto shift = ZoneShift(summary)) {
        AddWarning(summary, ZoneShiftText(*shift));
    }
    CountFrames(recording, summary, options.count);
    return summary;
}

// Runs `describe` for each file; a failure is reported and the rest go on.
int ForEachFile(const std::vector<std::string>& files,
                const std::function<void(const std::string&)>& describe,
                const std::function<void(const std::string&, const std::string&)>& failed) {
    int code = kExitOk;
    for (const std::string& path : files) {
        // Thrown outside the try block, so Ctrl-C ends the whole loop instead of counting as one
        // file's failure.
        if (InterruptRequested()) {
            throw Interrupted{};
        }
        try {
            describe(path);
        } catch (const CommandError& e) {
            std::cerr << "localplayer: " << e.what() << '\n';
            // Lets the caller put an entry in its JSON array at the failed file's place, so
            // entries keep the order of the files.
            failed(path, e.what());
            code = kExitError;
        }
        CheckData();
    }
    return code;
}

}  // namespace

int RunInfo(const InfoOptions& options) {
    Json all = Json::array();
    bool first = true;
    const int code = ForEachFile(
        options.files,
        [&](const std::string& path) {
            const RecordingSummary summary = Describe(path, options);
            if (options.json) {
                all.push_back(InfoJson(summary, options.timeline));
                return;
            }
            // A blank line goes between reports, not before the first; failed files do not count
            // as a report.
            Data() << (first ? "" : "\n");
            first = false;
            PrintInfo(Data(), summary, options.timeline);
        },
        [&](const std::string& path, const std::string& error) {
            all.push_back({{"file", path}, {"error", error}});
        });
    // One file that failed: the error line says it all.
    if (options.json && !(options.files.size() == 1 && code != kExitOk)) {
        // One file yields a bare object, several yield an array.
        Data() << (options.files.size() == 1 ? all[0].dump(2) : all.dump(2)) << '\n';
    }
    return code;
}

int RunCheck(const CheckOptions& options) {
    Json all = Json::array();
    bool first = true;
    int damaged = kExitOk;
    const int code = ForEachFile(
        options.files,
        [&](const std::string& path) {
            Recording recording(path);
            const RecordingSummary summary = recording.Describe();
            RecordWalk walk(path, recording.Indexed());
            const RecordFindings findings = WalkRecords(walk, summary);
            // Findings may be partial after Ctrl-C, so no verdict is given on them.
            if (InterruptRequested()) {
                throw Interrupted{};
            }
            // Damage sticks: for a sound, a damaged and a sound file the value goes kExitOk,
            // kExitError, kExitError.
            damaged = DamageReasons(summary, findings).empty() ? damaged : kExitError;
            if (options.json) {
                all.push_back(CheckJson(summary, findings));
                return;
            }
            Data() << (first ? "" : "\n");
            first = false;
            PrintCheck(Data(), summary, findings, Verbose());
        },
        [&](const std::string& path, const std::string& error) {
            // A file that cannot be opened is listed as not sound, with the error as its damage.
            // Unlike info, check prints this even for a single file.
            all.push_back({{"file", path}, {"sound", false}, {"damage", {error}}});
        });
    if (options.json) {
        Data() << (options.files.size() == 1 ? all[0].dump(2) : all.dump(2)) << '\n';
    }
    // Failure to read a file and damage found in one both make the command fail.
    return code != kExitOk ? code : damaged;
}

}  // namespace lpcli
