/*
 * Answers the page's HTTP requests over one folder of recordings. A handler turns the id in the
 * path into a LibraryEntry through Recording, checks times with SecondsParameter, then answers
 * from the catalog, from a child command (`snapshot` for pictures, `export` for the stream) or
 * from the export jobs. Handlers run on pool threads and share one Parts, which also holds the
 * server itself. A handler may throw: the exception handler set in Route turns a std::exception
 * into a JSON error. The constructor registers the routes, after which Bind must succeed before
 * Listen.
 */
#include "WebServer.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "ExportJobs.h"
#include "RecordingCatalog.h"
#include "RecordingLibrary.h"
#include "ScratchFolder.h"
#include "StreamRemuxer.h"
#include "ToolProcess.h"
#include "WebAssets.h"

namespace localplayer {
namespace {

using Json = nlohmann::json;
using httplib::Request;
using httplib::Response;

// Each viewer's stream holds a thread for as long as it plays.
constexpr std::size_t kServerThreads = 64;
constexpr int kDescribingThreads = 8;
// A paused video stops reading; its stream waits rather than ends.
constexpr time_t kWriteTimeoutSeconds = 3600;
constexpr std::size_t kCachedPictures = 64;
// Sixteen lowercase hex digits. The group becomes matches[1], which Recording reads; a GET with an
// id of another shape matches none of these routes and ends at the catch-all's 404.
constexpr const char* kId = "([0-9a-f]{16})";

// The body is never empty, which is how the error handler set in Route knows that the answer has
// been written and leaves it alone.
void SendError(Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(Json{{"error", message}}.dump(), "application/json");
}

void SendJson(Response& res, const Json& body) { res.set_content(body.dump(), "application/json"); }

// Seconds after the first video frame: "12", "12.5"; nothing else.
std::optional<std::string> SecondsParameter(const Request& req, const char* name) {
    // Built once and then only read, so the server's threads share it. regex_match wants the whole
    // value: "0", "12.5" and "0.125" pass; "-1", ".5", "12." and "1e3" do not. What passes goes on
    // as text into command arguments, cache keys and file names.
    static const std::regex seconds(R"(\d{1,9}(\.\d{1,3})?)");
    if (!req.has_param(name)) {
        return std::nullopt;
    }
    std::string value = req.get_param_value(name);
    if (!std::regex_match(value, seconds)) {
        throw std::invalid_argument(std::string(name) + ": seconds after the start, as 12.5");
    }
    return value;
}

std::string ContentType(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    if (extension == ".html") return "text/html; charset=utf-8";
    if (extension == ".js") return "text/javascript; charset=utf-8";
    if (extension == ".css") return "text/css; charset=utf-8";
    if (extension == ".svg") return "image/svg+xml";
    return "application/octet-stream";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path, ec)), '\0');
    std::ifstream in(path, std::ios::binary);
    if (ec || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("cannot read what the command wrote");
    }
    return bytes;
}

// "gate-2024-01-15" from "gate/2024-01-15.qrd": a name for a download.
std::string DownloadStem(const LibraryEntry& entry) {
    std::string stem = entry.relative.substr(0, entry.relative.rfind('.'));
    std::replace(stem.begin(), stem.end(), '/', '-');
    return stem;
}

// Recent pictures by recording, time and file age.
class PictureCache {
public:
    // Goes through the list from the newest use and moves a hit to the front, so the back holds
    // the picture unused longest. splice relinks the node without copying it, and `it` stays valid
    // for the return. The caller gets a copy, since another thread may drop the entry once the
    // lock is released.
    std::optional<std::string> Find(const std::string& key) {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
            if (it->first == key) {
                m_pictures.splice(m_pictures.begin(), m_pictures, it);
                return it->second;
            }
        }
        return std::nullopt;
    }
    void Keep(const std::string& key, const std::string& picture) {
        const std::lock_guard lock(m_mutex);
        m_pictures.emplace_front(key, picture);
        if (m_pictures.size() > kCachedPictures) {
            m_pictures.pop_back();
        }
    }

private:
    std::mutex m_mutex;
    std::list<std::pair<std::string, std::string>> m_pictures;
};

}  // namespace

// Members are built in this order and destroyed in reverse. `scratch` must come before `jobs`,
// which is constructed from it; `server`, being last, goes first, while what its handlers reach
// through `this` still exists.
struct WebServer::Parts {
    explicit Parts(const std::filesystem::path& root) : library(root), jobs(scratch) {}

    RecordingLibrary library;
    RecordingCatalog catalog;
    ScratchFolder scratch;
    ExportJobs jobs;
    PictureCache pictures;
    httplib::Server server;

    void Route();
    void RouteRecordings();
    void RouteExports();
    // The recording the path's first group names; 404 sent when none.
    std::optional<LibraryEntry> Recording(const Request& req, Response& res);
    std::string Picture(const LibraryEntry& entry, const std::string& at);
    // False when the viewer went away.
    bool Stream(const LibraryEntry& entry, const std::string& from, httplib::DataSink& sink);
    bool SendFrameTimes(const LibraryEntry& entry, httplib::DataSink& sink);
};

std::optional<LibraryEntry> WebServer::Parts::Recording(const Request& req, Response& res) {
    auto entry = library.FindById(req.matches[1]);
    if (!entry) {
        SendError(res, 404, "no such recording");
    }
    return entry;
}

std::string WebServer::Parts::Picture(const LibraryEntry& entry, const std::string& at) {
    // `modified` is part of the key, so once it changes the old pictures are no longer found and
    // age out of the cache. The time asked for is compared as text: "12" and "12.0" are two
    // entries.
    const std::string key = entry.id + "@" + at + "#" + std::to_string(entry.modified);
    if (auto cached = pictures.Find(key)) {
        return *cached;
    }
    const std::filesystem::path file = scratch.NewName("picture", ".png");
    // A failing command throws here, before Keep, so a failure is not cached and the next request
    // tries again.
    RunTool({"snapshot", entry.path.string(), "--at", at, "-o", file.string()});
    std::string picture = ReadFile(file);
    // The picture is already in memory; with the error_code form a failed removal does not throw
    // and lose it.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    pictures.Keep(key, picture);
    return picture;
}

namespace {

// Ends a walk whose viewer went away.
struct ViewerGone {};

void AppendArray(std::string& text, const char* name, const std::vector<long long>& values) {
    text += std::string(",\"") + name + "\":[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(values[i]);
    }
    text += ']';
}

}  // namespace

// {"times": [...], "keys": [...], "first", "last", "count"}, written as the
// walk goes: a day at 25 frames a second is 20 MB of text, never held whole.
// The key frames, one in 25 or so, wait for the end.
bool WebServer::Parts::SendFrameTimes(const LibraryEntry& entry, httplib::DataSink& sink) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::string text = "{\"times\":[";
    std::vector<long long> keys;
    // Sends what has gathered and empties the buffer for the next piece. The throw is what leaves
    // WalkFrameTimes from inside its callback once the sink refuses data.
    const auto send = [&] {
        if (!sink.write(text.data(), text.size())) throw ViewerGone{};
        text.clear();
    };
    try {
        bool first = true;
        const FrameSpan span = WalkFrameTimes(entry, [&](long long offset, bool key) {
            if (!first) text += ',';
            first = false;
            text += std::to_string(offset);
            if (key) keys.push_back(offset);
            if (text.size() >= kChunk) send();
        });
        // From here the rest goes out in one piece. Frames at 0, 40 and 80 with the first a key
        // frame give {"times":[0,40,80],"keys":[0], then first, last and count.
        text += ']';
        AppendArray(text, "keys", keys);
        text += ",\"first\":" + std::to_string(span.first) +
                ",\"last\":" + std::to_string(span.last) +
                ",\"count\":" + std::to_string(span.count) + "}";
        send();
    } catch (const ViewerGone&) {
        return false;
    }
    sink.done();
    return true;
}

bool WebServer::Parts::Stream(const LibraryEntry& entry, const std::string& from,
                              httplib::DataSink& sink) {
    // `-o -` puts the Matroska output on the child's standard output, which the remuxer reads and
    // passes on through its callback to the sink. The callback's result carries the viewer's
    // departure back to the remuxer.
    ToolProcess exporter({"export", entry.path.string(), "--from", from, "-f", "mkv", "-o", "-"},
                         true);
    StreamRemuxer remuxer(exporter.Output(), [&](const std::uint8_t* data, std::size_t length) {
        return sink.write(reinterpret_cast<const char*>(data), length);
    });
    try {
        remuxer.Run();
    } catch (const std::exception& e) {
        // What came so far plays; the page sees the stream end there.
        std::cerr << "localplayer: " << entry.relative << ": " << e.what() << '\n';
    }
    // A viewer that went away leaves nothing running.
    exporter.Kill();
    // After an error caught above, the shortened response is still closed with done(); only a
    // viewer who left ends it with false.
    if (remuxer.Abandoned()) {
        return false;
    }
    sink.done();
    return true;
}

void WebServer::Parts::RouteRecordings() {
    server.Get("/api/recordings", [this](const Request&, Response& res) {
        const Json all = catalog.DescribeAll(library.Scan(), kDescribingThreads);
        SendJson(res, Json{{"root", library.Root().filename().string()}, {"recordings", all}});
    });
    server.Get("/api/lookup", [this](const Request& req, Response& res) {
        if (!req.has_param("path")) {
            return SendError(res, 400, "path: the recording's path as the listing gives it");
        }
        const auto entry = library.FindByPath(req.get_param_value("path"));
        return entry ? SendJson(res, catalog.Describe(*entry))
                     : SendError(res, 404, "no such recording");
    });
    server.Get(std::string("/api/recordings/") + kId, [this](const Request& req, Response& res) {
        if (const auto entry = Recording(req, res)) {
            SendJson(res, catalog.Describe(*entry));
        }
    });
    server.Get(std::string("/api/recordings/") + kId + "/frames", [this](const Request& req,
                                                                         Response& res) {
        if (const auto entry = Recording(req, res)) {
            // httplib calls the provider after this handler has returned, when the local `entry`
            // is gone; the lambda therefore holds its own copy.
            res.set_chunked_content_provider(
                "application/json", [this, entry = *entry](std::size_t, httplib::DataSink& sink) {
                    return SendFrameTimes(entry, sink);
                });
        }
    });
    // Makes the handler for both picture routes, which differ in the Content-Disposition header:
    // with it the browser saves the file, for example as gate-2024-01-15-12.5s.png for at=12.5.
    const auto picture = [this](bool download) {
        return [this, download](const Request& req, Response& res) {
            const auto entry = Recording(req, res);
            if (!entry) return;
            const std::string at = SecondsParameter(req, "at").value_or("0");
            res.set_content(Picture(*entry, at), "image/png");
            if (download) {
                res.set_header(
                    "Content-Disposition",
                    "attachment; filename=\"" + DownloadStem(*entry) + "-" + at + "s.png\"");
            }
        };
    };
    server.Get(std::string("/api/recordings/") + kId + "/thumbnail", picture(false));
    server.Get(std::string("/api/recordings/") + kId + "/snapshot", picture(true));
    server.Get(std::string("/api/recordings/") + kId + "/stream", [this](const Request& req,
                                                                         Response& res) {
        const auto entry = Recording(req, res);
        if (!entry) return;
        const std::string from = SecondsParameter(req, "from").value_or("0");
        // The stream is made as it is sent and has no length: the browser's
        // "bytes=0-" gets the whole of it, as a 200. The request is the
        // server's own object, not a constant one.
        const_cast<Request&>(req).ranges.clear();
        res.set_header("Accept-Ranges", "none");
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "video/mp4", [this, entry = *entry, from](std::size_t, httplib::DataSink& sink) {
                return Stream(entry, from, sink);
            });
    });
}

void WebServer::Parts::RouteExports() {
    server.Post(std::string("/api/recordings/") + kId + "/export", [this](const Request& req,
                                                                          Response& res) {
        const auto entry = Recording(req, res);
        if (!entry) return;
        // An end not given stays an empty string, and the checks below skip it.
        ExportAsk ask{SecondsParameter(req, "from").value_or(""),
                      SecondsParameter(req, "to").value_or(""),
                      req.has_param("format") ? req.get_param_value("format") : "mp4"};
        if (ask.container != "mp4" && ask.container != "mkv") {
            return SendError(res, 400, "format: mp4 or mkv");
        }
        // Compared as numbers, since as text "9" would sort after "10". Equal ends are refused as
        // well.
        if (!ask.from.empty() && !ask.to.empty() && std::stod(ask.to) <= std::stod(ask.from)) {
            return SendError(res, 400, "to must lie after from");
        }
        // A description without `frames` gives an empty object, then a span of 0, and the share is
        // left as ExportAsk sets it.
        const Json times = catalog.Describe(*entry).value("frames", Json::object());
        const double span = (times.value("last", 0.0) - times.value("first", 0.0));
        if (!ask.from.empty() && !ask.to.empty() && span > 0) {
            // The part of the recording asked for, with the span in milliseconds: from 10 to 40
            // out of 120000 ms is 30 * 1000 / 120000 = 0.25. The cap holds when `to` lies far
            // beyond the end.
            ask.share = std::min(1.0, (std::stod(ask.to) - std::stod(ask.from)) * 1000 / span);
        }
        // 202 because the export goes on after this answer; the id serves for its status, its
        // cancelling and its file under /api/exports.
        res.status = 202;
        SendJson(res, Json{{"id", jobs.Start(*entry, ask)}});
    });
    server.Get(R"(/api/exports/(\d{1,9}))", [this](const Request& req, Response& res) {
        const auto status = jobs.Status(req.matches[1]);
        return status ? SendJson(res, *status) : SendError(res, 404, "no such export");
    });
    server.Delete(R"(/api/exports/(\d{1,9}))", [this](const Request& req, Response& res) {
        return jobs.Cancel(req.matches[1]) ? SendJson(res, Json{{"cancelled", true}})
                                           : SendError(res, 404, "no such export");
    });
    server.Get(R"(/api/exports/(\d{1,9})/file)", [this](const Request& req, Response& res) {
        const auto file = jobs.File(req.matches[1]);
        if (!file) {
            return SendError(res, 404, "no such export, or not finished");
        }
        res.set_content(ReadFile(file->first),
                        file->second.ends_with(".mkv") ? "video/x-matroska" : "video/mp4");
        res.set_header("Content-Disposition", "attachment; filename=\"" + file->second + "\"");
    });
}

void WebServer::Parts::Route() {
    RouteRecordings();
    RouteExports();
    // httplib tries the patterns in the order they were added, so this catch-all must come after
    // the API's GET routes. An /api/ path that gets this far matched none of them and is a 404 in
    // JSON.
    server.Get(R"(/(.*))", [](const Request& req, Response& res) {
        const std::string path = req.path == "/" ? "/index.html" : req.path;
        const auto& assets = WebAssets();
        const auto it = assets.find(path);
        if (it == assets.end() || req.path.starts_with("/api/")) {
            return SendError(res, 404, "not found");
        }
        res.set_content(std::string(it->second), ContentType(path));
    });
    server.set_exception_handler([](const Request&, Response& res, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::invalid_argument& bad) {
            SendError(res, 400, bad.what());
        } catch (const std::exception& failed) {
            SendError(res, 400, failed.what());
        }
    });
    // httplib calls this for each status from 400 up, also those set by SendError; only an empty
    // body, as for a request no route matched, is filled in.
    server.set_error_handler([](const Request&, Response& res) {
        if (res.body.empty()) {
            SendError(res, res.status, res.status == 404 ? "not found" : "bad request");
        }
    });
}

WebServer::WebServer(const std::filesystem::path& root) : m_parts(std::make_unique<Parts>(root)) {
    m_parts->server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    m_parts->server.set_write_timeout(kWriteTimeoutSeconds);
    m_parts->Route();
}

// Defined here, where Parts is complete, as unique_ptr needs for deleting it.
WebServer::~WebServer() = default;

int WebServer::Bind(const std::string& address, int port) {
    const int bound = port == 0 ? m_parts->server.bind_to_any_port(address)
                                : (m_parts->server.bind_to_port(address, port) ? port : -1);
    if (bound < 0) {
        throw std::runtime_error("cannot listen on " + address + " port " + std::to_string(port));
    }
    return bound;
}

void WebServer::Listen() { m_parts->server.listen_after_bind(); }

void WebServer::Stop() { m_parts->server.stop(); }

}  // namespace localplayer
