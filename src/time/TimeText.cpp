/*
 * Turns Unix times, durations, positions and byte counts into short texts. Local times go through
 * ToLocal, which refuses negative values; its callers turn that into "unknown" or, for an offset,
 * 0. UtcOffsetAt uses the calendar arithmetic of DaysFromCivil to read local fields as if they
 * were UTC, and the ISO and zone texts build on that offset. The functions share no state of their
 * own.
 */
#include "time/TimeText.h"

#include <cstdio>
#include <ctime>

namespace localplayer {
namespace {

bool ToLocal(long long unixTime, std::tm& out) {
    if (unixTime < 0) {
        return false;
    }
    const auto t = static_cast<std::time_t>(unixTime);
#if defined(_WIN32)
    // The two platforms take the arguments in opposite order and report success differently: 0
    // here, a non-null pointer below. Both fill the caller's tm instead of a shared one.
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

std::string TwoDigits(int v) {
    return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string ThreeDigits(int v) { return std::to_string(v / 100 % 10) + TwoDigits(v % 100); }

std::string ClockOf(const std::tm& tm) {
    return TwoDigits(tm.tm_hour) + ":" + TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec);
}

}  // namespace

long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    // Howard Hinnant's algorithm: years start in March, so leap days come last.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years, as integer division alone would round toward zero; yoe then
    // lies between 0 and 399.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    // Counts days from 1 March as 0. The -3 turns unsigned and wraps, so month 3 still gives 0.
    // January gives 10, and its first day (153 * 10 + 2) / 5 = 306.
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 puts day 0 at 1970-01-01: that date has era 4 and doe
    // 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

long long UtcOffsetAt(long long unixTime) {
    std::tm tm{};
    if (!ToLocal(unixTime, tm)) {
        return 0;
    }
    // In a zone one hour east, time 0 shows as 01:00, which read as UTC is 3600, so the offset is
    // 3600 - 0.
    const long long asUtc = DaysFromCivil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                          static_cast<unsigned>(tm.tm_mday)) *
                                86400 +
                            tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    return asUtc - unixTime;
}

std::string FormatUtcOffset(long long seconds) {
    // The sign is split off first so that division and remainder work on a positive value: -18000
    // gives "-05:00".
    const long long v = seconds < 0 ? -seconds : seconds;
    // Appended in place: GCC 12 warns falsely on a literal plus a temporary string.
    std::string text(1, seconds < 0 ? '-' : '+');
    text += TwoDigits(static_cast<int>(v / 3600));
    text += ':';
    text += TwoDigits(static_cast<int>(v / 60 % 60));
    return text;
}

std::string ZoneNameAt(long long unixTime) {
    std::tm tm{};
    char name[64] = {};
    // strftime returns 0 when the zone has no name or the name does not fit; the offset stands in
    // for it then.
    if (ToLocal(unixTime, tm) && std::strftime(name, sizeof name, "%Z", &tm) > 0) {
        return name;
    }
    return "UTC" + FormatUtcOffset(UtcOffsetAt(unixTime));
}

std::string FormatIsoTime(long long unixTime, int milliseconds) {
    std::string text = FormatLocalTime(unixTime);
    // The text is "unknown" here, too short to have the index 10 that the next step overwrites.
    if (unixTime < 0) {
        return text;
    }
    text[10] = 'T';
    if (milliseconds >= 0) {
        char ms[16];
        std::snprintf(ms, sizeof ms, ".%03d", milliseconds % 1000);
        text += ms;
    }
    return text + FormatUtcOffset(UtcOffsetAt(unixTime));
}

std::string FormatLocalTime(long long unixTime) {
    std::tm tm{};
    if (!ToLocal(unixTime, tm)) {
        return "unknown";
    }
    return std::to_string(tm.tm_year + 1900) + "-" + TwoDigits(tm.tm_mon + 1) + "-" +
           TwoDigits(tm.tm_mday) + " " + ClockOf(tm);
}

std::string FormatLocalTimeMs(long long unixTime, int milliseconds) {
    std::string text = FormatLocalTime(unixTime);
    if (unixTime < 0) {
        return text;
    }
    char ms[16];
    std::snprintf(ms, sizeof ms, ".%03d", milliseconds);
    return text + ms;
}

std::string FormatClock(long long unixTime) {
    std::tm tm{};
    return ToLocal(unixTime, tm) ? ClockOf(tm) : "unknown";
}

std::string FormatClockMs(long long unixMs) {
    std::tm tm{};
    // -500 / 1000 is 0, which ToLocal would accept, so the sign is tested on the milliseconds.
    if (unixMs < 0 || !ToLocal(unixMs / 1000, tm)) {
        return "unknown";
    }
    return ClockOf(tm) + "." + ThreeDigits(static_cast<int>(unixMs % 1000));
}

std::string FormatDuration(long long seconds) {
    if (seconds < 0) {
        return "unknown";
    }
    const long long h = seconds / 3600;
    const long long m = seconds / 60 % 60;
    const long long s = seconds % 60;
    char text[48];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lldh%02lldm%02llds", h, m, s);
    } else if (m > 0) {
        std::snprintf(text, sizeof text, "%lldm%02llds", m, s);
    } else {
        std::snprintf(text, sizeof text, "%llds", s);
    }
    return text;
}

std::string FormatPosition(long long seconds) {
    const char* sign = seconds < 0 ? "-" : "";
    // Negating the smallest value would overflow; no recording gets near it.
    const unsigned long long v =
        seconds < 0 ? 0ULL - static_cast<unsigned long long>(seconds) : seconds;
    const unsigned long long h = v / 3600;
    const unsigned long long m = v / 60 % 60;
    const unsigned long long s = v % 60;
    char text[48];
    if (h > 0) {
        std::snprintf(text, sizeof text, "%s%llu:%02llu:%02llu", sign, h, m, s);
    } else {
        std::snprintf(text, sizeof text, "%s%llu:%02llu", sign, m, s);
    }
    return text;
}

std::string FormatSize(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    char text[48];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
        return text;
    }
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // The value is already in KiB, hence unit 0. The limit of 3 keeps the index inside kUnits, so
    // larger sizes stay in TiB.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string FormatPositionMs(long long ms) {
    // The sign is handled here because the whole seconds may be 0: -500 gives "0:00" and ".500",
    // and only the last line can add the '-'.
    const unsigned long long v = ms < 0 ? 0ULL - static_cast<unsigned long long>(ms) : ms;
    const std::string text = FormatPosition(static_cast<long long>(v / 1000)) + "." +
                             ThreeDigits(static_cast<int>(v % 1000));
    return ms < 0 ? "-" + text : text;
}

}  // namespace localplayer
