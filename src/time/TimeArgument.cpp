#include "time/TimeArgument.h"

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "time/TimeText.h"

const char* const kTimeForms =
    "seconds (1.5, 10s, 1500ms), [HH:]MM:SS[.mmm], a date and time (2024-01-15 08:00:20[Z|+01:00]) "
    "or a time of day (@08:00:20)";

namespace {

// Unix time of a local date and time; false when it does not exist.
bool LocalToUnix(int year, int month, int day, int hour, int minute, int second,
                 long long& unixTime) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
#if defined(_WIN32)
    const long long t = _mktime64(&tm);
#else
    const long long t = std::mktime(&tm);
#endif
    // mktime moves fields that are out of range, and times that a clock
    // change skips; both mean the text names no such local time.
    if (t == -1 || tm.tm_mday != day || tm.tm_hour != hour || tm.tm_min != minute) {
        return false;
    }
    unixTime = t;
    return true;
}

// The player seeks in whole seconds with a signed 32-bit millisecond target.
constexpr long long kLongestMs = 2147483000;

// A run of 1 to `maxDigits` digits at `pos`, moved past it.
bool Digits(const std::string& t, size_t& pos, size_t minDigits, size_t maxDigits,
            long long& value) {
    const size_t start = pos;
    value = 0;
    while (pos < t.size() && pos - start < maxDigits &&
           std::isdigit(static_cast<unsigned char>(t[pos]))) {
        value = value * 10 + (t[pos] - '0');
        ++pos;
    }
    return pos - start >= minDigits;
}

bool Expect(const std::string& t, size_t& pos, char c) {
    if (pos < t.size() && t[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The fraction behind a '.' in units of `unitMs`, rounded up to whole
// milliseconds: a time between two milliseconds lies after the earlier one.
// Any number of digits; nothing is 0.
bool Fraction(const std::string& t, size_t& pos, long long unitMs, long long& ms) {
    ms = 0;
    if (!Expect(t, pos, '.')) {
        return true;
    }
    // Twelve digits times the longest unit stay inside 64 bits.
    constexpr size_t kKeptDigits = 12;
    const size_t start = pos;
    long long kept = 0;
    long long scale = 1;
    bool restNonZero = false;
    for (; pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos])); ++pos) {
        if (pos - start < kKeptDigits) {
            kept = kept * 10 + (t[pos] - '0');
            scale *= 10;
        } else if (t[pos] != '0') {
            restNonZero = true;
        }
    }
    if (pos == start) {
        return false;
    }
    const long long scaled = kept * unitMs;
    ms = scaled / scale + ((scaled % scale != 0 || restNonZero) ? 1 : 0);
    return true;
}

// SS, MM:SS or HH:MM:SS; a leading field may have more digits, later ones two.
std::optional<long long> ClockMs(const std::string& t) {
    std::vector<long long> fields;
    size_t pos = 0;
    long long value = 0;
    if (!Digits(t, pos, 1, 10, value)) {
        return std::nullopt;
    }
    fields.push_back(value);
    while (fields.size() < 3 && Expect(t, pos, ':')) {
        if (!Digits(t, pos, 2, 2, value) || value > 59) {
            return std::nullopt;
        }
        fields.push_back(value);
    }
    long long ms = 0;
    if (!Fraction(t, pos, 1000, ms) || pos != t.size()) {
        return std::nullopt;
    }
    long long seconds = 0;
    for (const long long f : fields) {
        seconds = seconds * 60 + f;
    }
    if (seconds > kLongestMs / 1000) {
        return std::nullopt;
    }
    return seconds * 1000 + ms;
}

// A number with a unit: "10s", "1.5s", "1500ms", "2m", "1h".
std::optional<long long> UnitMs(const std::string& t) {
    static const struct {
        const char* suffix;
        long long unitMs;
    } units[] = {{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}};
    for (const auto& u : units) {
        const size_t length = std::char_traits<char>::length(u.suffix);
        if (t.size() <= length || t.compare(t.size() - length, length, u.suffix) != 0) {
            continue;
        }
        const std::string number = t.substr(0, t.size() - length);
        size_t pos = 0;
        long long whole = 0;
        long long fraction = 0;
        if (!Digits(number, pos, 1, 10, whole) || !Fraction(number, pos, u.unitMs, fraction) ||
            pos != number.size() || whole > kLongestMs / u.unitMs) {
            return std::nullopt;
        }
        const long long ms = whole * u.unitMs + fraction;
        return ms > kLongestMs ? std::nullopt : std::optional<long long>(ms);
    }
    return std::nullopt;
}

// HH:MM:SS[.frac] of a day, moved past it.
bool DayClock(const std::string& t, size_t& pos, long long f[3], long long& ms) {
    return Digits(t, pos, 2, 2, f[0]) && f[0] <= 23 && Expect(t, pos, ':') &&
           Digits(t, pos, 2, 2, f[1]) && f[1] <= 59 && Expect(t, pos, ':') &&
           Digits(t, pos, 2, 2, f[2]) && f[2] <= 59 && Fraction(t, pos, 1000, ms);
}

// "Z", "+01:00", "+0100", "-05" at the end: seconds east of UTC.
bool UtcOffset(const std::string& t, size_t& pos, long long& seconds) {
    if (Expect(t, pos, 'Z')) {
        seconds = 0;
        return pos == t.size();
    }
    const bool east = Expect(t, pos, '+');
    if (!east && !Expect(t, pos, '-')) {
        return false;
    }
    long long hours = 0;
    long long minutes = 0;
    if (!Digits(t, pos, 2, 2, hours) || hours > 14) {
        return false;
    }
    if (pos < t.size()) {
        Expect(t, pos, ':');
        if (!Digits(t, pos, 2, 2, minutes) || minutes > 59) {
            return false;
        }
    }
    seconds = (east ? 1 : -1) * (hours * 3600 + minutes * 60);
    return pos == t.size();
}

// YYYY-MM-DD HH:MM:SS[.frac] with ' ' or 'T' between date and time, in local
// time, or ISO 8601 with 'Z' or an offset behind.
std::optional<long long> DateTimeMs(const std::string& t) {
    size_t pos = 0;
    long long date[3] = {};
    long long clock[3] = {};
    long long ms = 0;
    const bool shaped = Digits(t, pos, 4, 4, date[0]) && Expect(t, pos, '-') &&
                        Digits(t, pos, 2, 2, date[1]) && Expect(t, pos, '-') &&
                        Digits(t, pos, 2, 2, date[2]) &&
                        (Expect(t, pos, ' ') || Expect(t, pos, 'T')) && DayClock(t, pos, clock, ms);
    if (!shaped || date[1] < 1 || date[1] > 12 || date[2] < 1 || date[2] > 31) {
        return std::nullopt;
    }
    long long unixTime = 0;
    if (pos == t.size()) {
        if (!LocalToUnix(static_cast<int>(date[0]), static_cast<int>(date[1]),
                         static_cast<int>(date[2]), static_cast<int>(clock[0]),
                         static_cast<int>(clock[1]), static_cast<int>(clock[2]), unixTime)) {
            return std::nullopt;
        }
        return unixTime * 1000 + ms;
    }
    long long offset = 0;
    const long long days = localplayer::DaysFromCivil(date[0], static_cast<unsigned>(date[1]),
                                                      static_cast<unsigned>(date[2]));
    // DaysFromCivil counts on past the month's end; such a date is none.
    const long long nextMonth =
        date[1] == 12 ? localplayer::DaysFromCivil(date[0] + 1, 1, 1)
                      : localplayer::DaysFromCivil(date[0], static_cast<unsigned>(date[1] + 1), 1);
    if (!UtcOffset(t, pos, offset) || days >= nextMonth) {
        return std::nullopt;
    }
    unixTime = days * 86400 + clock[0] * 3600 + clock[1] * 60 + clock[2] - offset;
    return unixTime * 1000 + ms;
}

// "@08:00:20[.frac]": milliseconds after local midnight.
std::optional<long long> TimeOfDayMs(const std::string& t) {
    size_t pos = 0;
    long long clock[3] = {};
    long long ms = 0;
    if (!Expect(t, pos, '@') || !DayClock(t, pos, clock, ms) || pos != t.size()) {
        return std::nullopt;
    }
    return (clock[0] * 3600 + clock[1] * 60 + clock[2]) * 1000 + ms;
}

}  // namespace

std::optional<TimeArgument> ParseTimeArgument(const std::string& text) {
    if (const auto ms = ClockMs(text)) {
        return TimeArgument{TimeArgument::Kind::FromStart, *ms};
    }
    if (const auto ms = UnitMs(text)) {
        return TimeArgument{TimeArgument::Kind::FromStart, *ms};
    }
    if (const auto ms = DateTimeMs(text)) {
        return TimeArgument{TimeArgument::Kind::DateTime, *ms};
    }
    if (const auto ms = TimeOfDayMs(text)) {
        return TimeArgument{TimeArgument::Kind::TimeOfDay, *ms};
    }
    return std::nullopt;
}

std::optional<long long> ParseDurationMs(const std::string& text) {
    if (const auto ms = ClockMs(text)) {
        return ms;
    }
    return UnitMs(text);
}

long long TimeOfDayUnixMs(long long msOfDay, long long startUnixMs) {
    const long long seconds = msOfDay / 1000;
    long long unixMs = startUnixMs + msOfDay;
    // The start's day, or the next when the time lies before the start on it.
    for (long long dayOffset = 0; dayOffset <= 86400; dayOffset += 86400) {
        const std::time_t at = static_cast<std::time_t>(startUnixMs / 1000 + dayOffset);
        std::tm day{};
#if defined(_WIN32)
        localtime_s(&day, &at);
#else
        localtime_r(&at, &day);
#endif
        long long unixTime = 0;
        if (LocalToUnix(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday,
                        static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60), unixTime)) {
            unixMs = unixTime * 1000 + msOfDay % 1000;
            if (unixMs >= startUnixMs) {
                break;
            }
        }
    }
    return unixMs;
}

std::string TimeArgumentError(const std::string& option, const std::string& text) {
    // A pasted value may be anything; the line stays short.
    const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return option + ": '" + shown + "' is not a time: use " + kTimeForms;
}
