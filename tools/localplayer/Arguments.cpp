#include "Arguments.h"

#include <charconv>
#include <string>
#include <system_error>

namespace lpcli {
namespace {

constexpr const char* kFileHelp = "Recording to read (.qrd chunked or .kt7 indexed)";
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

void AddInfo(CLI::App& app, InfoOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "info", "Show the format, start and end, sections, gaps and the stream descriptions");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_flag("--json", o.json, "Print one JSON object");
    cmd->add_flag("--timeline", o.timeline,
                  "Draw the span with its sections (1, 2, ...) and gaps (.) in proportion");
}

void AddFrames(CLI::App& app, FramesOptions& o) {
    CLI::App* cmd =
        app.add_subcommand("frames", "List every frame record in file order, then the totals");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_flag("--json", o.json, "Print one JSON object per line");
}

void AddPlay(CLI::App& app, PlayOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "play", "Play through the decoder library, which paces the frames; Ctrl-C stops");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_option("--speed", o.speed,
                    "0 normal, N > 0 2^N times faster, N < 0 2^-N times slower, "
                    "max as fast as possible")
        ->transform(CLI::Validator(CheckSpeed, "-16..16|max"));
    cmd->add_option("--from", o.from, "Start at the first key frame at or after SECONDS")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--volume", o.volume, "Audio volume, 0 to 100")->check(CLI::Range(0, 100));
}

void AddExtract(CLI::App& app, ExtractOptions& o) {
    CLI::App* cmd = app.add_subcommand(
        "extract", "Write the video payloads, and the audio payloads, each to its own file");
    cmd->add_option("file", o.file, kFileHelp)->required();
    cmd->add_option("--video", o.video, "File for the video payloads, in order")->required();
    cmd->add_option("--audio", o.audio, "File for the audio payloads, in order");
    cmd->add_option("--from", o.from, "Start at the first key frame at or after SECONDS")
        ->check(CLI::NonNegativeNumber);
}

}  // namespace

void AddCommands(CLI::App& app, Arguments& arguments) {
    app.require_subcommand(1);
    AddInfo(app, arguments.info);
    AddFrames(app, arguments.frames);
    AddPlay(app, arguments.play);
    AddExtract(app, arguments.extract);
}

int RunSelectedCommand(const CLI::App& app, const Arguments& arguments) {
    if (app.got_subcommand("info")) {
        return RunInfo(arguments.info);
    }
    if (app.got_subcommand("frames")) {
        return RunFrames(arguments.frames);
    }
    if (app.got_subcommand("play")) {
        return RunPlay(arguments.play);
    }
    return RunExtract(arguments.extract);
}

}  // namespace lpcli
