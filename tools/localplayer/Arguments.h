// The command line: one command with its file and options.
#ifndef LOCALPLAYER_CLI_ARGUMENTS_H
#define LOCALPLAYER_CLI_ARGUMENTS_H

#include <CLI/CLI.hpp>

#include "Commands.h"

namespace lpcli {

struct Arguments {
    InfoOptions info;
    FramesOptions frames;
    PlayOptions play;
    ExtractOptions extract;
};

void AddCommands(CLI::App& app, Arguments& arguments);
// Runs the command that the parse selected.
int RunSelectedCommand(const CLI::App& app, const Arguments& arguments);

}  // namespace lpcli

#endif
