// localplayer: looks into, plays and unpacks surveillance recordings through
// the LocalPlayer library, as any host does.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "Arguments.h"
#include "CommandError.h"

namespace {

constexpr const char* kName = "localplayer";

int ReportParseError(const CLI::App& app, const CLI::ParseError& e) {
    // --help ends the parse with a "success" error.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        return app.exit(e);
    }
    std::cerr << kName << ": " << e.what() << " (see --help)\n";
    return lpcli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Look into, play and unpack recordings (.qrd and .kt7)", kName};
    lpcli::Arguments arguments;
    lpcli::AddCommands(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return ReportParseError(app, e);
    }
    try {
        return lpcli::RunSelectedCommand(app, arguments);
    } catch (const lpcli::UsageError& e) {
        std::cerr << kName << ": " << e.what() << " (see --help)\n";
        return lpcli::kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << kName << ": " << e.what() << '\n';
        return lpcli::kExitError;
    }
}
