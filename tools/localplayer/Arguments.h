// The command line: options for every command, then one command with its
// files and options.
#ifndef TOOLS_LOCALPLAYER_ARGUMENTS_H
#define TOOLS_LOCALPLAYER_ARGUMENTS_H

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "Commands.h"

namespace localplayer {

struct GlobalOptions {
    bool quiet = false;
    bool verbose = false;
    std::string timeZone;  // --tz; "UTC0" for --utc
    bool utc = false;
};

struct Arguments {
    GlobalOptions global;
    InfoOptions info;
    CheckOptions check;
    FramesOptions frames;
    PlayOptions play;
    ExtractOptions extract;
    ExportOptions exportTo;
    SnapshotOptions snapshot;
    ServeOptions serve;
};

void AddCommands(CLI::App& app, Arguments& arguments);
// The error for a command word that names no command, before the parse
// would call it a missing command; nothing when the word is known or absent.
std::optional<std::string> UnknownCommand(const CLI::App& app, int argc, const char* const* argv);
// Sets up the console and the time zone; throws UsageError for an unknown zone.
void ApplyGlobalOptions(const GlobalOptions& options);
// Runs the command that the parse selected.
int RunSelectedCommand(const CLI::App& app, const Arguments& arguments);

}  // namespace localplayer

#endif
