// The HTTP side of `serve`: the page's files, and an API over the
// recordings of one folder that only reads them. Recordings are named by
// the library's ids (or looked up by the relative paths it lists); times
// are seconds after the first video frame, as `snapshot --at` and
// `export --from` take them.
#ifndef TOOLS_LOCALPLAYER_SERVE_WEB_SERVER_H
#define TOOLS_LOCALPLAYER_SERVE_WEB_SERVER_H

#include <filesystem>
#include <memory>
#include <string>

namespace localplayer {

class WebServer {
public:
    // Throws std::runtime_error when `root` is no folder.
    explicit WebServer(const std::filesystem::path& root);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The port bound (`port` 0: any free one); throws std::runtime_error.
    int Bind(const std::string& address, int port);
    // Serves until Stop, on the calling thread.
    void Listen();
    // From any thread.
    void Stop();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace localplayer

#endif
