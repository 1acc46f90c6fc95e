// A private X server (Xvfb) for one test program, so that windows are real
// X11 windows whose pixels a test reads back. Started once per process, on
// the first call, with a free display number that Xvfb picks itself
// (-displayfd); DISPLAY is set to it for the process and its children.
// The server ends with the process.
#ifndef TESTS_SUPPORT_XVFB_SERVER_H
#define TESTS_SUPPORT_XVFB_SERVER_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace test_support {

class XvfbServer {
public:
    // The server of this process, started by the first call with these
    // arguments added (e.g. {"-extension", "MIT-SHM"} to leave out shared
    // memory); throws std::runtime_error when Xvfb cannot be started.
    static XvfbServer& Shared(const std::vector<std::string>& extraArguments = {});
    // A server of the caller's own, which it may kill; DISPLAY names it from
    // now on. A "-screen" among the arguments replaces the 24-bit screen.
    static std::unique_ptr<XvfbServer> Start(const std::vector<std::string>& extraArguments = {});

    // Ends the server at once (SIGKILL), as a crash does, and waits for it.
    void Kill();

    // ":N", as DISPLAY names it.
    const std::string& DisplayName() const { return m_displayName; }

    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

private:
    explicit XvfbServer(const std::vector<std::string>& extraArguments);

    pid_t m_pid = -1;
    std::string m_displayName;
};

}  // namespace test_support

#endif
