// The times that --from, --to and -t take, in one syntax for every command:
// seconds with decimals ("90", "1.5"), MM:SS[.mmm] or HH:MM:SS[.mmm] from
// the start of the recording, or a local date and time within it
// ("2024-01-15 08:00:20", "2024-01-15T08:00:20.5").
#ifndef LOCALPLAYER_TIMEARGUMENT_H
#define LOCALPLAYER_TIMEARGUMENT_H

#include <optional>
#include <string>

struct TimeArgument {
    // A point counted from the start, or a local date and time.
    bool isDateTime = false;
    // Milliseconds from the start, or Unix milliseconds of the date and time.
    long long ms = 0;
};

// The forms in words, for error messages and --help.
extern const char* const kTimeForms;

// Nothing when `text` is no time of the accepted forms. Dates and times are
// read in the local time zone.
std::optional<TimeArgument> ParseTimeArgument(const std::string& text);
// As ParseTimeArgument, but a date and time is refused: a duration.
std::optional<long long> ParseDurationMs(const std::string& text);
// "--from: '00:61' is not a time: use ..." for a text that is none.
std::string TimeArgumentError(const std::string& option, const std::string& text);

#endif
