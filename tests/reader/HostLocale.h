// A host's process locale for a test: something other than "C", set the way
// a host sets it, and put back as it was at the end of the test.
#ifndef TESTS_READER_HOST_LOCALE_H
#define TESTS_READER_HOST_LOCALE_H

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace testsupport {

// Both views of the process locale.
struct LocaleNames {
    std::string global;   // std::locale().name()
    std::string runtime;  // setlocale(LC_ALL, NULL)

    bool operator==(const LocaleNames&) const = default;

    static LocaleNames Now() {
        const char* runtime = std::setlocale(LC_ALL, nullptr);
        return {std::locale().name(), runtime != nullptr ? runtime : ""};
    }
};

class HostLocale {
public:
    HostLocale() : m_savedGlobal(std::locale()), m_savedRuntime(LocaleNames::Now().runtime) {
        m_set = SetGlobal() || SetRuntime();
    }
    ~HostLocale() {
        std::locale::global(m_savedGlobal);
        std::setlocale(LC_ALL, m_savedRuntime.c_str());
    }
    HostLocale(const HostLocale&) = delete;
    HostLocale& operator=(const HostLocale&) = delete;

    // False when this platform has no locale but "C".
    bool IsSet() const { return m_set; }

private:
    // A C++ host sets the global locale, which sets the C library's as well.
    static bool SetGlobal() {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            try {
                std::locale::global(std::locale(name));
                return true;
            } catch (const std::runtime_error&) {
            }
        }
        return false;
    }
    // Where the C++ library knows only "C" (MinGW), a host sets the C library's.
    static bool SetRuntime() {
        for (const char* name : {"English_United States.1252", ".1252", ""}) {
            const char* set = std::setlocale(LC_ALL, name);
            if (set != nullptr && std::string(set) != "C") return true;
        }
        return false;
    }

    std::locale m_savedGlobal;
    std::string m_savedRuntime;
    bool m_set = false;
};

}  // namespace testsupport

#endif
