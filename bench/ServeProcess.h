// `localplayer serve` on a folder, started as a user starts it (on any free
// port) and stopped with Ctrl-C's signal when the object ends.
#ifndef BENCH_SERVE_PROCESS_H
#define BENCH_SERVE_PROCESS_H

#include <httplib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

class ServeProcess {
public:
    ServeProcess(const std::string& tool, const std::string& folder) {
        const std::string command = tool + " serve '" + folder + "' --port 0 & echo $!";
        m_out = popen(command.c_str(), "r");
        char line[512] = {};
        m_pid = std::stoi(fgets(line, sizeof line, m_out) != nullptr ? line : "0");
        std::smatch port;
        const std::string address = fgets(line, sizeof line, m_out) != nullptr ? line : "";
        if (!std::regex_search(address, port, std::regex(R"(:(\d+)/)"))) {
            throw std::runtime_error("serve printed no address");
        }
        m_port = std::stoi(port[1]);
    }
    ~ServeProcess() {
        kill(m_pid, SIGINT);
        pclose(m_out);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    httplib::Client Client() const { return httplib::Client("127.0.0.1", m_port); }
    // The recording's id in the listing.
    std::string Id(const std::string& name) const {
        auto client = Client();
        const auto described = client.Get("/api/lookup?path=" + name);
        // The description's only "id" is the recording's own.
        const std::regex entry("\"id\":\"([0-9a-f]{16})\"");
        std::smatch found;
        if (!described || !std::regex_search(described->body, found, entry)) {
            throw std::runtime_error("no " + name + " in the listing");
        }
        return found[1];
    }
    // User and system seconds of the server and the commands it ran.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::vector<std::string> f;
        for (std::string field; fields >> field;) {
            f.push_back(field);
        }
        const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
        return (std::stod(f[11]) + std::stod(f[12]) + std::stod(f[13]) + std::stod(f[14])) / ticks;
    }
    // The server's own peak resident memory so far, in bytes.
    double PeakBytes() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
        }
        return 0;
    }

private:
    FILE* m_out = nullptr;
    int m_pid = 0;
    int m_port = 0;
};

}  // namespace bench

#endif
