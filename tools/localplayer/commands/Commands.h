// The commands and what each takes from the command line.
#ifndef TOOLS_LOCALPLAYER_COMMANDS_COMMANDS_H
#define TOOLS_LOCALPLAYER_COMMANDS_COMMANDS_H

#include <optional>
#include <string>
#include <vector>

#include "RangeOptions.h"

namespace localplayer {

// Our decoder's "as fast as possible" speed, which `--speed max` names.
inline constexpr int kFastestSpeed = 100;

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    bool timeline = false;
    bool count = false;
};

struct CheckOptions {
    std::vector<std::string> files;
    bool json = false;
    bool decode = false;   // decode every frame with FFmpeg's libraries
    bool salvage = false;  // scan a recording that does not open for its records
};

struct FramesOptions {
    std::string file;
    bool json = false;
    RangeOptions range;
    bool salvage = false;
};

struct PlayOptions {
    std::string file;
    int speed = 0;  // the library's step: 2^speed times as fast
    RangeOptions range;
    std::optional<long> volume;
    bool noWindow = false;
    bool autoExit = false;
};

struct SnapshotOptions {
    std::string file;
    std::string at;      // --at: one picture
    std::string every;   // --every: one picture per interval
    std::string output;  // -o: the file for --at, the folder for --every
    std::string sheet;   // --sheet: one contact sheet
    std::string format;  // --format: png, jpeg, jpg or bmp; empty: by the name
    int columns = 4;
    int width = 320;  // of a thumbnail on the sheet
    RangeOptions range;
    bool overwrite = false;    // -y
    bool noOverwrite = false;  // -n
    bool salvage = false;      // --at from the records of the salvage scan
};

struct ExtractOptions {
    std::string file;
    std::optional<std::string> video;
    std::optional<std::string> audio;  // a WAV file when it ends in .wav
    RangeOptions range;
    bool overwrite = false;    // -y
    bool noOverwrite = false;  // -n
};

struct ExportOptions {
    std::vector<std::string> files;
    std::string output;  // a file, or a directory for one file per recording
    std::string format;  // "mp4" or "mkv"; empty: by the output's extension
    RangeOptions range;
    bool closeGaps = false;
    bool noAudio = false;
    bool clock = false;    // a subtitle track of each frame's wall-clock time
    bool crc32 = false;    // Matroska's CRC-32 elements
    bool salvage = false;  // the records of the salvage scan
    bool json = false;
    int jobs = 1;
    bool overwrite = false;    // -y
    bool noOverwrite = false;  // -n
};

struct ServeOptions {
    std::string folder;
    int port = 8480;
    std::string bind = "127.0.0.1";
    bool open = false;
};

// Each returns the exit code; failures throw CommandError or UsageError.
int RunInfo(const InfoOptions& options);
int RunCheck(const CheckOptions& options);
int RunFrames(const FramesOptions& options);
int RunPlay(const PlayOptions& options);
int RunExtract(const ExtractOptions& options);
int RunExport(const ExportOptions& options);
int RunSnapshot(const SnapshotOptions& options);
int RunServe(const ServeOptions& options);

}  // namespace localplayer

#endif
