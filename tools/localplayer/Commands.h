// The four commands and what each takes from the command line.
#ifndef LOCALPLAYER_CLI_COMMANDS_H
#define LOCALPLAYER_CLI_COMMANDS_H

#include <optional>
#include <string>

namespace lpcli {

// Our decoder's "as fast as possible" speed, which `--speed max` names.
inline constexpr int kFastestSpeed = 100;

struct InfoOptions {
    std::string file;
    bool json = false;
    bool timeline = false;
};

struct FramesOptions {
    std::string file;
    bool json = false;
};

struct PlayOptions {
    std::string file;
    int speed = 0;
    std::optional<long> from;
    std::optional<long> volume;
};

struct ExtractOptions {
    std::string file;
    std::string video;
    std::optional<std::string> audio;
    std::optional<long> from;
};

// Each returns the exit code; failures throw CommandError or UsageError.
int RunInfo(const InfoOptions& options);
int RunFrames(const FramesOptions& options);
int RunPlay(const PlayOptions& options);
int RunExtract(const ExtractOptions& options);

}  // namespace lpcli

#endif
