/*
 * Declares the tool's commands and options with CLI11, checks the global ones and starts the
 * chosen command. AddCommands binds every option to a field of one Arguments object, which parsing
 * then fills. After that ApplyGlobalOptions sets up the console and time zone for the whole
 * process, and RunSelectedCommand hands the matching options to the command's Run function.
 * UnknownCommand works on the raw words instead, so a mistyped command can be answered with a
 * suggestion.
 */
#include "Arguments.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>

#include "CommandError.h"
#include "CommandSuggestion.h"
#include "Console.h"
#include "SpeedFactor.h"
#include "time/TimeArgument.h"

namespace localplayer {
namespace {

constexpr const char* kFileHelp = "Recording to read (.qrd chunked or .kt7 indexed)";
constexpr const char* kFilesHelp = "Recordings to read (.qrd chunked or .kt7 indexed)";
// A factor goes on as the library's step, `max` as its "as fast as
// possible" value.
std::string CheckSpeed(std::string& value) {
    // As a CLI11 validator this returns an empty string to accept the value and an error text to
    // refuse it. On success it also rewrites the value in place, so the option receives the step
    // number and not the factor that was typed.
    if (value == "max") {
        value = std::to_string(kFastestSpeed);
        return {};
    }
    if (const auto step = SpeedStepOf(value)) {
        value = std::to_string(*step);
        return {};
    }
    return "must be a factor from 0.0625 to 16 that is a power of two (0.25, 0.5, 1, 2, 4, ...), "
           "or max";
}

void AddRange(CLI::App* cmd, RangeOptions& o, const char* what,
              const char* from = "Start at the first frame at or after this time") {
    // The word in `what` completes the help sentences: "listing" gives "Stop listing before this
    // time". Callers whose start works differently replace `from`: export begins at a key frame,
    // and snapshot uses the range only for --every and --sheet.
    const std::string forms = std::string(": ") + kTimeForms;
    cmd->add_option("--from", o.from, from + forms);
    cmd->add_option("--to", o.to, std::string("Stop ") + what + " before this time" + forms);
    cmd->add_option("-t,--duration", o.duration,
                    std::string("Stop ") + what + " this long after --from (seconds, MM:SS, ...)");
}

void AddInfo(CLI::App& app, InfoOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "info", "Show the format, start and end, sections, gaps and the stream descriptions");
    // A name without dashes makes a positional argument. CLI11 keeps a reference to the field, so
    // the options object must outlive the parse; this holds for each Add function here.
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
    cmd->add_flag("--decode", o.decode,
                  "Also decode every frame with FFmpeg and list those that do not decode cleanly");
    cmd->add_flag("--salvage", o.salvage,
                  "Find the frames by scanning the whole file for sound records, without "
                  "its header, chunks or section table (for a recording that does not open "
                  "or whose description is damaged)");
}

void AddFrames(CLI::App& app, FramesOptions& o) {
    CLI::App* cmd =
        app.add_subcommand("frames", "List every frame record in file order, then the totals");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_flag("--json", o.json, "Print one JSON object per line");
    AddRange(cmd, o.range, "listing");
    cmd->add_flag("--salvage", o.salvage,
                  "Find the frames by scanning the whole file for sound records, without "
                  "its header, chunks or section table (for a recording that does not open "
                  "or whose description is damaged)");
}

void AddPlay(CLI::App& app, PlayOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "play",
        "Play through the decoder library, in a window when a display is there; Ctrl-C stops");
    // AddFooters later appends the global options and the examples to this text, so it must be set
    // before that runs.
    cmd->footer(
        "Keys in the window, as in ffplay and mpv:\n"
        "  space, p           pause, resume\n"
        "  s, .  and  ,       one frame forward, one frame back\n"
        "  left, right        seek 10 s back, forward\n"
        "  down, up           seek 1 min back, forward\n"
        "  Page Up, Down      previous, next section\n"
        "  [ and ]            half, twice the speed\n"
        "  9, 0  or  /, *     volume down, up\n"
        "  m                  sound off, on\n"
        "  o                  the on-screen display on, off\n"
        "  f                  fullscreen\n"
        "  S                  snapshot beside the recording (BMP)\n"
        "  click on the bar   seek there\n"
        "  q, Escape          quit");
    cmd->add_option("file", o.file, kFileHelp)->required();
    // The validator is attached with transform because CLI11 discards changes made by one attached
    // with check; the step written by CheckSpeed would then be lost.
    cmd->add_option("--speed", o.speed,
                    "Factor from 0.0625 to 16, a power of two (0.5 half, 2 twice as fast), or max "
                    "as fast as possible")
        ->type_name("FACTOR|max")
        ->transform(CLI::Validator(CheckSpeed, ""));
    AddRange(cmd, o.range, "playing");
    // Both ends of the range are accepted; a value such as 101 already fails in the parse, before
    // any command runs.
    cmd->add_option("--volume", o.volume, "Audio volume, 0 to 100")->check(CLI::Range(0, 100));
    cmd->add_flag("--no-window", o.noWindow,
                  "Show no window even when a display is there; play as without one");
    cmd->add_flag("--autoexit", o.autoExit,
                  "End at the end of playback; without it the window stays on the last frame "
                  "until q");
}

void AddSnapshot(CLI::App& app, SnapshotOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "snapshot",
        "Write the picture at a time (PNG, JPEG or BMP), one per interval, or a contact sheet");
    cmd->add_option("file", o.file, kFileHelp)->required();
    const std::string forms = std::string(": ") + kTimeForms;
    cmd->add_option("--at", o.at, "The first picture at or after this time" + forms);
    cmd->add_option("--every", o.every,
                    "One picture per interval (seconds, MM:SS, ...), into the folder of -o");
    cmd->add_option("-o,--output", o.output,
                    "File of the --at picture (.png, .jpg or .bmp; - for standard output, BMP "
                    "unless --format), or folder of the --every pictures");
    cmd->add_option("--sheet", o.sheet,
                    "Write one PNG contact sheet of thumbnails with their times: 16 over the "
                    "span, or one per --every interval");
    // IsMember compares exactly, so "PNG" is refused. Both "jpeg" and "jpg" pass and reach the
    // command as typed.
    cmd->add_option("--format", o.format,
                    "png, jpeg (jpg) or bmp: the pictures' format, by default the -o name's "
                    "extension; png for --every")
        ->check(CLI::IsMember({"png", "jpeg", "jpg", "bmp"}));
    cmd->add_option("--columns", o.columns, "Thumbnails in a row of the sheet (default 4)")
        ->check(CLI::Range(1, 64));
    cmd->add_option("--width", o.width, "Width of a thumbnail on the sheet (default 320)")
        ->check(CLI::Range(16, 4096));
    AddRange(cmd, o.range, "the pictures", "Start --every or --sheet at this time");
    cmd->add_flag("--salvage", o.salvage,
                  "Take the --at picture from the frames that a scan of the whole file for sound "
                  "records finds, decoded with FFmpeg, without the header, chunks or section "
                  "table");
    CLI::Option* yes =
        cmd->add_flag("-y,--overwrite", o.overwrite, "Replace existing output files");
    CLI::Option* no = cmd->add_flag("-n,--no-overwrite", o.noOverwrite,
                                    "Never replace an existing file (the default)");
    // Giving both flags is a parse error, so the command never has to decide which one wins.
    yes->excludes(no);
}

void AddExtract(CLI::App& app, ExtractOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "extract", "Write the video payloads, and the audio payloads, each to its own file");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_option("--video", o.video,
                    "File for the video payloads, in order; - for standard output");
    cmd->add_option("--audio", o.audio,
                    "File for the audio payloads, in order (a WAV file when it ends in .wav); - "
                    "for standard output");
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
    // This limits only the option's value; the extension in the -o name is not looked at during
    // the parse.
    cmd->add_option("-f,--format", o.format,
                    "mp4 or mkv: the container when the name does not say (default mp4 for DIR/)")
        ->check(CLI::IsMember({"mp4", "mkv"}));
    AddRange(cmd, o.range, "exporting", "Start at the last key frame at or before this time");
    cmd->add_flag("--close-gaps", o.closeGaps,
                  "Join the sections end to end instead of keeping the gaps as time");
    cmd->add_flag("--no-audio", o.noAudio, "Leave the audio out");
    cmd->add_flag("--clock", o.clock,
                  "Add a subtitle track that shows each frame's local date and time");
    cmd->add_flag("--crc32", o.crc32, "Write Matroska's CRC-32 elements (slower)");
    cmd->add_flag("--salvage", o.salvage,
                  "Export the frames that a scan of the whole file for sound records finds, "
                  "without the header, chunks or section table (video only, no chapters)");
    cmd->add_flag("--json", o.json,
                  "Print JSON: one object, or an array of them for many files (on standard "
                  "error when -o - writes the file to standard output)");
    cmd->add_option("-j,--jobs", o.jobs, "Export this many recordings at once")
        ->check(CLI::Range(1, 64));
    CLI::Option* yes =
        cmd->add_flag("-y,--overwrite", o.overwrite, "Replace existing output files");
    CLI::Option* no = cmd->add_flag("-n,--no-overwrite", o.noOverwrite,
                                    "Never replace an existing file (the default)");
    yes->excludes(no);
}

#if defined(LOCALPLAYER_HAVE_SERVE)
// Compiled only with LOCALPLAYER_HAVE_SERVE. The calls in AddCommands and RunSelectedCommand stand
// under the same condition and have to stay so, or a build without it would not link or compile.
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
#endif

void AddGlobal(CLI::App& app, GlobalOptions& o) {
    app.set_version_flag("--version", std::string("localplayer ") + LOCALPLAYER_VERSION);
    app.add_flag("-q,--quiet", o.quiet,
                 "Print only data and errors: no progress, warnings or summaries");
    app.add_flag("-v,--verbose", o.verbose, "Print more detail");
    CLI::Option* tz = app.add_option(
        "--tz", o.timeZone, "Show and read times in this zone (Europe/Berlin, UTC, EST5EDT)");
    CLI::Option* utc = app.add_flag("--utc", o.utc, "Show and read times in UTC");
    // With both refused together, the order in which ApplyGlobalOptions tests them cannot hide a
    // --tz the user gave.
    tz->excludes(utc);
}

bool KnownZone(const std::string& zone) {
#if defined(_WIN32)
    // No zone file is looked up here. ApplyGlobalOptions passes only non-empty names, so on
    // Windows every zone it asks about is accepted.
    return !zone.empty();
#else
    // A POSIX rule names its offset ("EST5EDT", "UTC0"); a name needs its file.
    if (zone.find_first_of("0123456789") != std::string::npos) {
        // Any digit makes the text count as a rule, and it is accepted without further checking.
        // "EST5EDT" therefore passes even on a system with no zone files.
        return true;
    }
    // TZDIR replaces the usual zone folder, as it does for the C library. A plain name must lead
    // to a regular file: "Europe/Berlin" does, while "Europe" is a folder and is refused. With the
    // error code given, a failed lookup returns false and does not throw.
    const char* dir = std::getenv("TZDIR");
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::path(dir != nullptr ? dir : "/usr/share/zoneinfo") / zone, ec);
#endif
}

// Changes the environment of the whole process, and the tzset call makes the C library's local
// time functions take up the new zone. Changing the environment is not thread-safe, so this
// belongs before any other thread starts.
void SetTimeZone(const std::string& zone) {
#if defined(_WIN32)
    _putenv_s("TZ", zone.c_str());
    _tzset();
#else
    setenv("TZ", zone.c_str(), 1);
    tzset();
#endif
}

// The command text must equal the name given to add_subcommand, because AddFooters pairs them by
// comparing the two. A command without an entry still works; its help just ends without examples.
struct Examples {
    const char* command;
    std::vector<const char*> lines;
};

// Two or three uses of each command, to start from.
const Examples kExamples[] = {
    {"info",
     {"localplayer info sample.qrd", "localplayer info --timeline sample.qrd sample.kt7",
      "localplayer info --json sample.qrd"}},
    {"check",
     {"localplayer check sample.qrd", "localplayer check --json *.qrd",
      "localplayer check --decode -v sample.qrd"}},
    {"frames",
     {"localplayer frames sample.qrd", "localplayer frames --from 20 -t 1 sample.qrd",
      "localplayer frames --json sample.kt7"}},
    {"play",
     {"localplayer play sample.qrd", "localplayer play --from 0:30 --speed 2 sample.qrd",
      "localplayer play --speed max --no-window sample.kt7"}},
    {"extract",
     {"localplayer extract sample.qrd --video video.h264",
      "localplayer extract sample.qrd --video video.h264 --audio audio.pcm --from 20 --to 40"}},
    {"export",
     {"localplayer export sample.qrd -o clip.mp4",
      "localplayer export sample.qrd -o clip.mkv --from 0:30 -t 10",
      "localplayer export *.qrd -o clips/ -j 4"}},
    {"serve",
     {"localplayer serve recordings/", "localplayer serve --port 8000 --open recordings/"}},
    {"snapshot",
     {"localplayer snapshot sample.qrd --at 10.5 -o picture.png",
      "localplayer snapshot sample.qrd --every 10 -o pictures/",
      "localplayer snapshot sample.qrd --sheet sheet.png"}},
};

// Descriptions start at this column unless the option's name is too long for it.
constexpr std::size_t kOptionColumn = 30;

// The tool's own options, which every command takes too, as CLI11 lists
// options.
std::string GlobalOptionsText(const CLI::App& app) {
    std::string text = "Options of every command:\n";
    // Reads the options registered on the app itself, so AddGlobal has to run first. An option
    // added there appears in each command's help without a change here.
    for (const CLI::Option* option : app.get_options()) {
        std::string name = option->get_name(false, true);
        // Each command lists its own help option already, so repeating it here would show it
        // twice.
        if (name == "-h,--help") {
            continue;
        }
        // Flags expect no value and have a minimum of 0, so only options such as --tz get their
        // type name appended.
        if (option->get_items_expected_min() > 0) {
            name += " " + option->get_type_name();
        }
        name = "  " + name;
        // Pads to 30 characters but keeps at least one space after the name: "  --utc" grows from
        // 7 to 30, while a name of 30 characters becomes 31.
        name.resize(std::max(name.size() + 1, kOptionColumn), ' ');
        text += name + option->get_description() + "\n";
    }
    return text;
}

// Every command's help ends with the options of the whole tool and with
// examples.
void AddFooters(CLI::App& app) {
    const std::string global = GlobalOptionsText(app);
    // The empty filter selects every registered command. Called without an argument,
    // get_subcommands would return only those already parsed, which is none at this point.
    for (CLI::App* command : app.get_subcommands({})) {
        std::string footer = command->get_footer();
        // A blank line separates the text from a footer the command already has, as play does; for
        // the others the options come first.
        footer += (footer.empty() ? "" : "\n\n") + global;
        const auto examples =
            std::find_if(std::begin(kExamples), std::end(kExamples),
                         [&](const Examples& e) { return command->get_name() == e.command; });
        if (examples != std::end(kExamples)) {
            footer += "\nExamples:";
            for (const char* line : examples->lines) {
                footer += std::string("\n  ") + line;
            }
        }
        command->footer(footer);
    }
}

}  // namespace

void AddCommands(CLI::App& app, Arguments& arguments) {
    // Exactly one command must be given, a rule that the last line of RunSelectedCommand relies
    // on.
    app.require_subcommand(1);
    // Options of the whole tool may also follow the command.
    app.fallthrough();
    // CLI11 copies settings such as fallthrough into a subcommand when it is created, so they must
    // be set before the Add functions run. Set later, "localplayer info --utc sample.qrd" would
    // not find the global flag.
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
    // Comes last because it walks the finished commands and options; a command added after it
    // would have neither global options nor examples in its help.
    AddFooters(app);
}

// Returns a message when the first word that is not an option names no command, and nothing when
// it names one or there is no such word. In "localplayer --tz UTC inof", --tz is known to take a
// value, so UTC is skipped and "inof" is reported.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, const char* const* argv) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({})) {
        names.push_back(command->get_name());
    }
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() > 1 && word[0] == '-') {
            // The value of an option of the whole tool (--tz ZONE) is no command.
            const CLI::Option* option = app.get_option_no_throw(word);
            // Only an option known to the tool that takes a value uses up the next word.
            // "--tz=UTC" carries its value within the word, and an option unknown here is passed
            // over alone.
            if (word.find('=') == std::string::npos && option != nullptr &&
                option->get_items_expected_min() > 0) {
                ++i;
            }
            continue;
        }
        // The search ends at the first command found, since the words after it are that command's
        // own files and values.
        if (std::find(names.begin(), names.end(), word) != names.end()) {
            return std::nullopt;
        }
        return UnknownCommandText(word, names);
    }
    return std::nullopt;
}

// Call after the parse and before RunSelectedCommand, so that the command already runs with the
// chosen output level and time zone. An unknown zone throws UsageError before TZ is changed; an
// empty --tz counts as not given.
void ApplyGlobalOptions(const GlobalOptions& options) {
    ConfigureConsole(options.quiet, options.verbose);
    if (options.utc) {
        // Written as a rule with offset 0, this needs no zone file and so skips KnownZone.
        SetTimeZone("UTC0");
    } else if (!options.timeZone.empty()) {
        // Checked first because C libraries commonly treat an unknown TZ as UTC without an error,
        // which would show wrong times unnoticed.
        if (!KnownZone(options.timeZone)) {
            throw UsageError(
                "--tz: unknown time zone '" + options.timeZone +
                "': use a name such as Europe/Berlin or UTC, or a rule such as EST5EDT");
        }
        SetTimeZone(options.timeZone);
    }
}

// Returns the result of the command's Run function. The comparisons use the names registered by
// the Add functions, so a renamed command has to change in both places.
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
    // Extract has no test of its own: as the parse demands one command, it is the only one left
    // here. A new command needs its own branch above, or choosing it would run extract.
    return RunExtract(arguments.extract);
}

}  // namespace localplayer
