#include "time/TimeArgument.h"

#include <cctype>
#include <ctime>
#include <vector>


const char* const kTimeForms =
    "seconds (90, 1.5), MM:SS[.mmm], HH:MM:SS[.mmm] or a date and time (2024-01-15 08:00:20)";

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

// ".5" = 500 ms, ".040" = 40 ms; nothing is 0 ms.
bool Fraction(const std::string& t, size_t& pos, long long& ms) {
    ms = 0;
    if (!Expect(t, pos, '.')) {
        return true;
    }
    const size_t start = pos;
    long long digits = 0;
    if (!Digits(t, pos, 1, 3, digits)) {
        return false;
    }
    for (size_t n = pos - start; n < 3; ++n) {
        digits *= 10;
    }
    ms = digits;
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
    if (!Fraction(t, pos, ms) || pos != t.size()) {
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

// YYYY-MM-DD HH:MM:SS[.mmm], with ' ' or 'T' between date and time.
std::optional<long long> DateTimeMs(const std::string& t) {
    size_t pos = 0;
    long long f[6] = {};
    const bool shaped =
        Digits(t, pos, 4, 4, f[0]) && Expect(t, pos, '-') && Digits(t, pos, 2, 2, f[1]) &&
        Expect(t, pos, '-') && Digits(t, pos, 2, 2, f[2]) &&
        (Expect(t, pos, ' ') || Expect(t, pos, 'T')) && Digits(t, pos, 2, 2, f[3]) &&
        Expect(t, pos, ':') && Digits(t, pos, 2, 2, f[4]) && Expect(t, pos, ':') &&
        Digits(t, pos, 2, 2, f[5]);
    long long ms = 0;
    if (!shaped || !Fraction(t, pos, ms) || pos != t.size()) {
        return std::nullopt;
    }
    if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 59) {
        return std::nullopt;
    }
    long long unixTime = 0;
    if (!LocalToUnix(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]),
                     static_cast<int>(f[3]), static_cast<int>(f[4]), static_cast<int>(f[5]),
                     unixTime)) {
        return std::nullopt;
    }
    return unixTime * 1000 + ms;
}

}  // namespace

std::optional<TimeArgument> ParseTimeArgument(const std::string& text) {
    if (const auto ms = ClockMs(text)) {
        return TimeArgument{false, *ms};
    }
    if (const auto ms = DateTimeMs(text)) {
        return TimeArgument{true, *ms};
    }
    return std::nullopt;
}

std::optional<long long> ParseDurationMs(const std::string& text) { return ClockMs(text); }

std::string TimeArgumentError(const std::string& option, const std::string& text) {
    // A pasted value may be anything; the line stays short.
    const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
    return option + ": '" + shown + "' is not a time: use " + kTimeForms;
}

