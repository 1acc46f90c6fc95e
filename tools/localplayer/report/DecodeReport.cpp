#include "DecodeReport.h"

#include <algorithm>

#include "TimeText.h"

namespace lpcli {
namespace {

using Json = nlohmann::ordered_json;

// Frames listed per span without -v.
constexpr size_t kFramesShown = 3;

std::string LocalMs(long long ms) {
    return FormatLocalTimeMs(ms / 1000, static_cast<int>(ms % 1000));
}

std::string Plural(long long n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

Json FrameJson(const UndecodableFrame& f) {
    return {{"frame", f.frame},   {"offset", f.offset}, {"time", LocalMs(f.timeMs)},
            {"timeMs", f.timeMs}, {"reason", f.reason}, {"logLines", f.log}};
}

Json SpanJson(const UndecodableSpan& s) {
    return {{"firstFrame", s.firstFrame}, {"lastFrame", s.lastFrame},  {"fromOffset", s.fromOffset},
            {"toOffset", s.toOffset},     {"from", LocalMs(s.fromMs)}, {"to", LocalMs(s.toMs)},
            {"frames", s.frames}};
}

void PrintFrame(std::ostream& out, const UndecodableFrame& f, bool verbose) {
    out << "  frame " << f.frame << " at byte " << f.offset << ", " << LocalMs(f.timeMs) << ": "
        << f.reason;
    if (f.log.size() > 1) {
        out << " (" << Plural(static_cast<long long>(f.log.size()), "FFmpeg line") << ")";
    }
    out << '\n';
    if (!verbose) return;
    for (const std::string& line : f.log) {
        out << "    ffmpeg: " << line << '\n';
    }
}

void PrintSpan(std::ostream& out, const UndecodableSpan& s,
               const std::vector<UndecodableFrame>& frames, bool verbose) {
    out << "undecodable frames " << s.firstFrame << " to " << s.lastFrame << " (bytes "
        << s.fromOffset << " to " << s.toOffset << "), " << LocalMs(s.fromMs) << " .. "
        << LocalMs(s.toMs) << ": " << Plural(s.frames, "frame") << '\n';
    const auto first = std::find_if(frames.begin(), frames.end(), [&](const UndecodableFrame& f) {
        return f.frame == s.firstFrame;
    });
    const size_t count = static_cast<size_t>(s.frames);
    const size_t shown = verbose ? count : std::min(count, kFramesShown);
    for (size_t i = 0; i < shown; ++i) {
        PrintFrame(out, *(first + static_cast<std::ptrdiff_t>(i)), verbose);
    }
    if (shown < count) {
        out << "  ... " << count - shown << " more (-v lists them)\n";
    }
}

}  // namespace

std::vector<std::string> DecodeDamage(const DecodeFindings& d) {
    if (!d.decoded) return {"no payload names a video codec that FFmpeg decodes"};
    if (d.undecodable.empty()) return {};
    return {"undecodable frames: " + std::to_string(d.undecodable.size()) + " in " +
            Plural(static_cast<long long>(d.spans.size()), "span")};
}

void PrintDecode(std::ostream& out, const DecodeFindings& d, bool verbose) {
    if (!d.decoded) {
        out << "pictures    not decoded: no payload names a codec FFmpeg decodes\n";
        return;
    }
    out << "pictures    " << Plural(d.videoFrames, "video frame") << " (" << d.codec
        << ") decoded, " << d.undecodable.size() << " not cleanly, "
        << Plural(d.logLines, "FFmpeg log line") << '\n';
    for (const UndecodableSpan& s : d.spans) {
        PrintSpan(out, s, d.undecodable, verbose);
    }
}

void PrintNotDecoded(std::ostream& out) {
    out << "pictures    not decoded (check --decode decodes every frame)\n";
}

Json DecodeJson(const DecodeFindings& d) {
    Json frames = Json::array();
    for (const UndecodableFrame& f : d.undecodable) frames.push_back(FrameJson(f));
    Json spans = Json::array();
    for (const UndecodableSpan& s : d.spans) spans.push_back(SpanJson(s));
    return {{"decoded", d.decoded},         {"codec", d.codec},
            {"videoFrames", d.videoFrames}, {"logLines", d.logLines},
            {"undecodableFrames", frames},  {"undecodableSpans", spans}};
}

}  // namespace lpcli
