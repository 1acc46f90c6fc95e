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
        return std::cout.good() ? code : lpcli::kExitError;
    }
    std::cerr << kName << ": " << e.what() << " (see --help)\n";
    return lpcli::kExitUsage;
}

int Run(const CLI::App& app, const lpcli::Arguments& arguments) {
    lpcli::ApplyGlobalOptions(arguments.global);
    // Seeks of a later run start from the key frames this one learned;
    // without a cache directory for the user they are learned anew.
    lp_set_index_cache("");
    const int code = lpcli::RunSelectedCommand(app, arguments);
    // The data is only written once it is flushed.
    lpcli::CheckData();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    lpcli::InstallInterruptHandler();
    CLI::App app{"Look into, check, play and unpack recordings (.qrd and .kt7)", kName};
    lpcli::Arguments arguments;
    lpcli::AddCommands(app, arguments);
    if (const auto unknown = lpcli::UnknownCommand(app, argc, argv)) {
        std::cerr << kName << ": " << *unknown << " (see --help)\n";
        return lpcli::kExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return ReportParseError(app, e);
    }
    try {
        return Run(app, arguments);
    } catch (const lpcli::RequestError& e) {
        std::cerr << kName << ": " << e.what() << " (see --help)\n";
        return lpcli::kExitUsage;
    } catch (const lpcli::ReaderGone&) {
        return lpcli::kExitReaderGone;
    } catch (const lpcli::Interrupted&) {
        std::cerr << kName << ": interrupted\n";
        return lpcli::InterruptExitCode();
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << kName << ": " << e.what() << '\n';
        return lpcli::kExitError;
    }
}
