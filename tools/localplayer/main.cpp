// localplayer: looks into, checks, plays and unpacks surveillance recordings
// through the LocalPlayer library, as any host does.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "Arguments.h"
#include "CommandError.h"
#include "Console.h"
#include "Interrupt.h"
#include "localplayer.h"

namespace {

constexpr const char* kName = "localplayer";

int ReportParseError(const CLI::App& app, const CLI::ParseError& e) {
    // --help and --version end the parse with a "success" error.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
        const int code = app.exit(e);
        std::cout.flush();
        return std::cout.good() ? code : localplayer::kExitError;
    }
    std::cerr << kName << ": " << e.what() << " (see --help)\n";
    return localplayer::kExitUsage;
}

int Run(const CLI::App& app, const localplayer::Arguments& arguments) {
    localplayer::ApplyGlobalOptions(arguments.global);
    // Seeks of a later run start from the key frames this one learned;
    // without a cache directory for the user they are learned anew.
    lp_set_index_cache("");
    const int code = localplayer::RunSelectedCommand(app, arguments);
    // The data is only written once it is flushed.
    localplayer::CheckData();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    localplayer::InstallInterruptHandler();
    CLI::App app{"Look into, check, play and unpack recordings (.qrd and .kt7)", kName};
    localplayer::Arguments arguments;
    localplayer::AddCommands(app, arguments);
    if (const auto unknown = localplayer::UnknownCommand(app, argc, argv)) {
        std::cerr << kName << ": " << *unknown << " (see --help)\n";
        return localplayer::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return ReportParseError(app, e);
    }
    try {
        return Run(app, arguments);
    } catch (const localplayer::RequestError& e) {
        std::cerr << kName << ": " << e.what() << " (see --help)\n";
        return localplayer::kExitUsage;
    } catch (const localplayer::ReaderGone&) {
        return localplayer::kExitReaderGone;
    } catch (const localplayer::Interrupted&) {
        std::cerr << kName << ": interrupted\n";
        return localplayer::InterruptExitCode();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << kName << ": " << e.what() << '\n';
        return localplayer::kExitError;
    }
}
