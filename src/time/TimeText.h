// Texts for times, durations and sizes as the tool prints them.
#ifndef LOCALPLAYER_TIME_TIME_TEXT_H
#define LOCALPLAYER_TIME_TIME_TEXT_H

#include <cstdint>
#include <string>

namespace localplayer {

// "2024-01-15 08:00:00" in the machine's local time; "unknown" below 0.
std::string FormatLocalTime(long long unixTime);
// The same with ".mmm" behind; the millisecond field is printed as stored.
std::string FormatLocalTimeMs(long long unixTime, int milliseconds);
// "2024-01-15T08:00:00.040+01:00": local time with its offset from UTC;
// "unknown" below 0.
std::string FormatIsoTime(long long unixTime, int milliseconds = -1);
// Seconds east of UTC of the local time at `unixTime`.
long long UtcOffsetAt(long long unixTime);
// "+01:00", "-05:00", "+05:45".
std::string FormatUtcOffset(long long seconds);
// The zone's short name at `unixTime` ("UTC", "EST"), or its offset.
std::string ZoneNameAt(long long unixTime);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day);
// "08:00:00" in local time; "unknown" below 0.
std::string FormatClock(long long unixTime);
// "08:00:00.040" in local time of a Unix time in milliseconds; "unknown"
// below 0.
std::string FormatClockMs(long long unixMs);
// "7s", "2m05s", "1h02m03s"; "unknown" below 0.
std::string FormatDuration(long long seconds);
// "0:07", "12:05", "1:02:03", with a leading '-' for negative values.
std::string FormatPosition(long long seconds);
// "0:07.040", "1:02:03.500", "-0:00.500": milliseconds as a position.
std::string FormatPositionMs(long long ms);
// "812 B", "12.3 KiB", "9.4 MiB", "1.2 GiB".
std::string FormatSize(std::uint64_t bytes);

}  // namespace localplayer

#endif
