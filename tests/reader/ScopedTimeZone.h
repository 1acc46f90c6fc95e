// Sets the process's time zone for one test and restores the previous one,
// so local-time conversions give the same result on every machine.
#ifndef TESTS_READER_SCOPED_TIME_ZONE_H
#define TESTS_READER_SCOPED_TIME_ZONE_H

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testsupport {

// Central European time with its summer rule, one hour east of UTC.
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char* kUtc = "UTC0";

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_previous = old;
        Apply(zone);
    }
    ~ScopedTimeZone() { Apply(m_previous ? m_previous->c_str() : nullptr); }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // A null zone removes TZ, which restores the system's own zone.
    static void Apply(const char* zone) {
#if defined(_WIN32)
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }

    std::optional<std::string> m_previous;
};

}  // namespace testsupport

#endif
