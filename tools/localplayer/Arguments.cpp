#include "Arguments.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "CommandError.h"
#include "Console.h"
#include "time/TimeArgument.h"

namespace lpcli {
namespace {

constexpr const char* kFileHelp = "Recording to read (.qrd chunked or .kt7 indexed)";
constexpr const char* kFilesHelp = "Recordings to read (.qrd chunked or .kt7 indexed)";
// Our decoder takes -16 to 16 and its "as fast as possible" value.
constexpr int kSpeedSteps = 16;

std::string CheckSpeed(std::string& value) {
    if (value == "max") {
        value = std::to_string(kFastestSpeed);
        return {};
    }
    int speed = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, speed);
    if (error == std::errc{} && stop == end && speed >= -kSpeedSteps && speed <= kSpeedSteps) {
        return {};
    }
    return "must be a whole number from -16 to 16, or max";
}

void AddRange(CLI::App* cmd, RangeOptions& o, const char* what,
              const char* from = "Start at the first key frame at or after this time") {
    const std::string forms = std::string(": ") + kTimeForms;
    cmd->add_option("--from", o.from, from + forms);
    cmd->add_option("--to", o.to, std::string("Stop ") + what + " before this time" + forms);
    cmd->add_option("-t,--duration", o.duration,
                    std::string("Stop ") + what + " this long after --from (seconds, MM:SS, ...)");
}

void AddInfo(CLI::App& app, InfoOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "info", "Show the format, start and end, sections, gaps and the stream descriptions");
    cmd->add_option("files", o.files, kFilesHelp)->required();
    cmd->add_flag("--json", o.json, "Print JSON: one object, or an array of them for many files");
    cmd->add_flag("--timeline", o.timeline,
                  "Draw the span with its sections (1, 2, ...) and gaps (.) in proportion");
    cmd->add_flag("--count", o.count, "Count the frames also in recordings over 64 MiB");
}

void AddCheck(CLI::App& app, CheckOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "check", "Read every frame record and say whether the recording is sound or damaged");
    cmd->add_option("files", o.files, kFilesHelp)->required();
    cmd->add_flag("--json", o.json, "Print JSON: one object, or an array of them for many files");
}

void AddFrames(CLI::App& app, FramesOptions& o) {
    CLI::App* cmd =
        app.add_subcommand("frames", "List every frame record in file order, then the totals");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_flag("--json", o.json, "Print one JSON object per line");
    AddRange(cmd, o.range, "listing");
}

void AddPlay(CLI::App& app, PlayOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "play",
        "Play through the decoder library, in a window when a display is there; Ctrl-C stops");
    cmd->footer(
        "Keys in the window, as in ffplay: space pause/resume, s one frame, left/right seek 10 s, "
        "down/up seek 1 min, 9/0 volume, m sound off/on, q or Escape quit.");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_option("--speed", o.speed,
                    "0 normal, N > 0 2^N times faster, N < 0 2^-N times slower, "
                    "max as fast as possible")
        ->transform(CLI::Validator(CheckSpeed, "-16..16|max"));
    AddRange(cmd, o.range, "playing");
    cmd->add_option("--volume", o.volume, "Audio volume, 0 to 100")->check(CLI::Range(0, 100));
    cmd->add_flag("--no-window", o.noWindow,
                  "Show no window even when a display is there; play as without one");
}

void AddSnapshot(CLI::App& app, SnapshotOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "snapshot",
        "Write the picture at a time (BMP or PNG), one per interval, or a contact sheet");
    cmd->add_option("file", o.file, kFileHelp)->required();
    const std::string forms = std::string(": ") + kTimeForms;
    cmd->add_option("--at", o.at, "The first picture at or after this time" + forms);
    cmd->add_option("--every", o.every,
                    "One picture per interval (seconds, MM:SS, ...), into the folder of -o");
    cmd->add_option("-o,--output", o.output,
                    "File of the --at picture (PNG when it ends in .png, else BMP; - for standard "
                    "output), or folder of the --every pictures");
    cmd->add_option("--sheet", o.sheet,
                    "Write one PNG contact sheet of thumbnails with their times: 16 over the "
                    "span, or one per --every interval");
    cmd->add_option("--format", o.format, "Files --every writes: png (the default) or bmp")
        ->check(CLI::IsMember({"png", "bmp"}));
    cmd->add_option("--columns", o.columns, "Thumbnails in a row of the sheet (default 4)")
        ->check(CLI::Range(1, 64));
    cmd->add_option("--width", o.width, "Width of a thumbnail on the sheet (default 320)")
        ->check(CLI::Range(16, 4096));
    AddRange(cmd, o.range, "the pictures", "Start --every or --sheet at this time");
    CLI::Option* yes =
        cmd->add_flag("-y,--overwrite", o.overwrite, "Replace existing output files");
    CLI::Option* no = cmd->add_flag("-n,--no-overwrite", o.noOverwrite,
                                    "Never replace an existing file (the default)");
    yes->excludes(no);
}

void AddExtract(CLI::App& app, ExtractOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "extract", "Write the video payloads, and the audio payloads, each to its own file");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_option("--video", o.video,
                    "File for the video payloads, in order; - for standard output")
        ->required();
    cmd->add_option("--audio", o.audio,
                    "File for the audio payloads, in order; - for standard output");
    AddRange(cmd, o.range, "writing");
    CLI::Option* yes =
        cmd->add_flag("-y,--overwrite", o.overwrite, "Replace existing output files");
    CLI::Option* no = cmd->add_flag("-n,--no-overwrite", o.noOverwrite,
                                    "Never replace an existing file (the default)");
    yes->excludes(no);
}

void AddExport(CLI::App& app, ExportOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "export",
        "Copy the video, and the audio, into an MP4 or Matroska file without re-encoding");
    cmd->add_option("files", o.files, kFilesHelp)->required();
    cmd->add_option("-o,--output", o.output,
                    "OUT.mp4 or OUT.mkv; for many recordings a directory (DIR/), one file each")
        ->required();
    cmd->add_option("-f,--format", o.format,
                    "mp4 or mkv: the container when the name does not say (default mp4 for DIR/)")
        ->check(CLI::IsMember({"mp4", "mkv"}));
    AddRange(cmd, o.range, "exporting", "Start at the last key frame at or before this time");
    cmd->add_flag("--close-gaps", o.closeGaps,
                  "Join the sections end to end instead of keeping the gaps as time");
    cmd->add_flag("--no-audio", o.noAudio, "Leave the audio out");
    cmd->add_flag("--json", o.json, "Print JSON: one object, or an array of them for many files");
    cmd->add_option("-j,--jobs", o.jobs, "Export this many recordings at once")
        ->check(CLI::Range(1, 64));
    CLI::Option* yes =
        cmd->add_flag("-y,--overwrite", o.overwrite, "Replace existing output files");
    CLI::Option* no = cmd->add_flag("-n,--no-overwrite", o.noOverwrite,
                                    "Never replace an existing file (the default)");
    yes->excludes(no);
}

void AddServe(CLI::App& app, ServeOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "serve", "Serve a web page that browses, plays and exports the recordings under a folder");
    cmd->add_option("folder", o.folder, "Folder of recordings, searched with its subfolders")
        ->required();
    cmd->add_option("--port", o.port, "Port to listen on (default 8480; 0 any free one)")
        ->check(CLI::Range(0, 65535));
    cmd->add_option("--bind", o.bind,
                    "Address to listen on (default 127.0.0.1, this machine only)");
    cmd->add_flag("--open", o.open, "Open the page in the desktop's browser");
}

void AddGlobal(CLI::App& app, GlobalOptions& o) {
    app.set_version_flag("--version", std::string("localplayer ") + LOCALPLAYER_VERSION);
    app.add_flag("-q,--quiet", o.quiet,
                 "Print only data and errors: no progress, warnings or summaries");
    app.add_flag("-v,--verbose", o.verbose, "Print more detail");
    CLI::Option* tz = app.add_option(
        "--tz", o.timeZone, "Show and read times in this zone (Europe/Berlin, UTC, EST5EDT)");
    CLI::Option* utc = app.add_flag("--utc", o.utc, "Show and read times in UTC");
    tz->excludes(utc);
}

bool KnownZone(const std::string& zone) {
#if defined(_WIN32)
    return !zone.empty();
#else
    // A POSIX rule names its offset ("EST5EDT", "UTC0"); a name needs its file.
    if (zone.find_first_of("0123456789") != std::string::npos) {
        return true;
    }
    const char* dir = std::getenv("TZDIR");
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::path(dir != nullptr ? dir : "/usr/share/zoneinfo") / zone, ec);
#endif
}

void SetTimeZone(const std::string& zone) {
#if defined(_WIN32)
    _putenv_s("TZ", zone.c_str());
    _tzset();
#else
    setenv("TZ", zone.c_str(), 1);
    tzset();
#endif
}

}  // namespace

void AddCommands(CLI::App& app, Arguments& arguments) {
    app.require_subcommand(1);
    // Options of the whole tool may also follow the command.
    app.fallthrough();
    AddGlobal(app, arguments.global);
    AddInfo(app, arguments.info);
    AddCheck(app, arguments.check);
    AddFrames(app, arguments.frames);
    AddPlay(app, arguments.play);
    AddExtract(app, arguments.extract);
    AddExport(app, arguments.exportTo);
    AddSnapshot(app, arguments.snapshot);
#if defined(LOCALPLAYER_HAVE_SERVE)
    AddServe(app, arguments.serve);
#endif
}

void ApplyGlobalOptions(const GlobalOptions& options) {
    ConfigureConsole(options.quiet, options.verbose);
    if (options.utc) {
        SetTimeZone("UTC0");
    } else if (!options.timeZone.empty()) {
        if (!KnownZone(options.timeZone)) {
            throw UsageError(
                "--tz: unknown time zone '" + options.timeZone +
                "': use a name such as Europe/Berlin or UTC, or a rule such as EST5EDT");
        }
        SetTimeZone(options.timeZone);
    }
}

int RunSelectedCommand(const CLI::App& app, const Arguments& arguments) {
    if (app.got_subcommand("info")) {
        return RunInfo(arguments.info);
    }
    if (app.got_subcommand("check")) {
        return RunCheck(arguments.check);
    }
    if (app.got_subcommand("frames")) {
        return RunFrames(arguments.frames);
    }
    if (app.got_subcommand("play")) {
        return RunPlay(arguments.play);
    }
    if (app.got_subcommand("export")) {
        return RunExport(arguments.exportTo);
    }
    if (app.got_subcommand("snapshot")) {
        return RunSnapshot(arguments.snapshot);
    }
#if defined(LOCALPLAYER_HAVE_SERVE)
    if (app.got_subcommand("serve")) {
        return RunServe(arguments.serve);
    }
#endif
    return RunExtract(arguments.extract);
}

}  // namespace lpcli
