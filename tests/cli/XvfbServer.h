// A private X server (Xvfb) for one test, on a display number it picks.
#ifndef LOCALPLAYER_TESTS_CLI_XVFB_SERVER_H
#define LOCALPLAYER_TESTS_CLI_XVFB_SERVER_H

#include <sys/types.h>

#include <string>

namespace cli_test {

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    // ":99"
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

}  // namespace cli_test

#endif
