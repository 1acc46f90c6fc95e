// The times that --from, --to and -t take, in one syntax for every command:
// seconds with any decimals ("90", "10.123456"), with a unit ("10s",
// "1500ms", "2m", "1h"), MM:SS[.frac] or HH:MM:SS[.frac] from the start of
// the recording; a local date and time ("2024-01-15 08:00:20",
// "2024-01-15T08:00:20.5"), ISO 8601 with 'Z' or an offset
// ("2024-01-15T08:00:20Z", "...+01:00", "...+0100"); or a time of day
// behind '@' ("@08:00:20"), never read as a time from the start. Fractions
// round up to whole milliseconds.
#ifndef LOCALPLAYER_TIME_TIME_ARGUMENT_H
#define LOCALPLAYER_TIME_TIME_ARGUMENT_H

#include <optional>
#include <string>

struct TimeArgument {
    enum class Kind { FromStart, DateTime, TimeOfDay };
    Kind kind = Kind::FromStart;
    // Milliseconds from the start, Unix milliseconds of the date and time, or
    // milliseconds after local midnight.
    long long ms = 0;
};

// The forms in words, for error messages and --help.
extern const char* const kTimeForms;

// Nothing when `text` is no time of the accepted forms. Dates and times are
// read in the local time zone.
std::optional<TimeArgument> ParseTimeArgument(const std::string& text);
// As ParseTimeArgument, but a date and time is refused: a duration.
std::optional<long long> ParseDurationMs(const std::string& text);
// Unix milliseconds of a time of day on the local day of `startUnixMs`, or
// on the day after when it lies before the start (a recording past midnight).
long long TimeOfDayUnixMs(long long msOfDay, long long startUnixMs);
// "--from: '00:61' is not a time: use ..." for a text that is none.
std::string TimeArgumentError(const std::string& option, const std::string& text);

#endif
