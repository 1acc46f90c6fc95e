/*
 * Reports what decoding every frame found, as text, as JSON and as reasons for the check's
 * verdict. The text goes span by span: PrintDecode writes the totals, then PrintSpan picks the
 * frames of each span out of the one list that video and audio share. DecodeJson gives frames and
 * spans as two separate lists. DecodeDamage words the reasons, and an empty list from it means
 * that decoding found nothing wrong.
 */
#include "DecodeReport.h"

#include <algorithm>

#include "PayloadFormat.h"
#include "TimeText.h"

namespace localplayer {
namespace {

using Json = nlohmann::ordered_json;

// Frames listed per span without -v.
constexpr size_t kFramesShown = 3;

std::string LocalMs(long long ms) {
    // Splits into whole seconds and the rest: 1500 ms becomes 1 s and 500 ms.
    return FormatLocalTimeMs(ms / 1000, static_cast<int>(ms % 1000));
}

// Adds a plain "s" for any count but 1, as in "0 spans", so it suits only words with a regular
// plural.
std::string Plural(long long n, const char* one) {
    return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

const char* StreamName(PayloadStream stream) {
    return stream == PayloadStream::Audio ? "audio" : "video";
}

// The time is given twice, as local text for people and in milliseconds for programs that
// calculate with it.
Json FrameJson(const UndecodableFrame& f) {
    return {{"stream", StreamName(f.stream)},
            {"frame", f.frame},
            {"offset", f.offset},
            {"time", LocalMs(f.timeMs)},
            {"timeMs", f.timeMs},
            {"reason", f.reason},
            {"logLines", f.log}};
}

Json SpanJson(const UndecodableSpan& s) {
    return {{"stream", StreamName(s.stream)}, {"firstFrame", s.firstFrame},
            {"lastFrame", s.lastFrame},       {"fromOffset", s.fromOffset},
            {"toOffset", s.toOffset},         {"from", LocalMs(s.fromMs)},
            {"to", LocalMs(s.toMs)},          {"frames", s.frames}};
}

void PrintFrame(std::ostream& out, const UndecodableFrame& f, bool verbose) {
    out << "  frame " << f.frame << " at byte " << f.offset << ", " << LocalMs(f.timeMs) << ": "
        << f.reason;
    // The number of log lines is mentioned from two lines up; verbose output then prints each of
    // them below the frame.
    if (f.log.size() > 1) {
        out << " (" << Plural(static_cast<long long>(f.log.size()), "FFmpeg line") << ")";
    }
    out << '\n';
    if (!verbose) return;
    for (const std::string& line : f.log) {
        out << "    ffmpeg: " << line << '\n';
    }
}

// Prints a span's heading and below it the first frames of the span, or all of them when verbose.
// It needs `frames` to hold the span's frames in order, with none of another span of the same
// stream between them, because it counts frames and does not check where the span ends.
void PrintSpan(std::ostream& out, const UndecodableSpan& s,
               const std::vector<UndecodableFrame>& frames, bool verbose) {
    out << "undecodable " << (s.stream == PayloadStream::Audio ? "audio " : "") << "frames "
        << s.firstFrame << " to " << s.lastFrame << " (bytes " << s.fromOffset << " to "
        << s.toOffset << "), " << LocalMs(s.fromMs) << " .. " << LocalMs(s.toMs) << ": "
        << Plural(s.frames, "frame") << '\n';
    // The stream is compared as well as the number, as video and audio entries share the list. If
    // no entry matches, the loop below prints nothing.
    const auto first = std::find_if(frames.begin(), frames.end(), [&](const UndecodableFrame& f) {
        return f.stream == s.stream && f.frame == s.firstFrame;
    });
    const size_t count = static_cast<size_t>(s.frames);
    const size_t shown = verbose ? count : std::min(count, kFramesShown);
    // The other stream's frames may lie between those of the span.
    size_t printed = 0;
    // Only frames of the span's own stream count towards `shown`. A span of 5 frames prints 3
    // without -v, skipping the other stream's in between, and then "... 2 more".
    for (auto f = first; f != frames.end() && printed < shown; ++f) {
        if (f->stream != s.stream) continue;
        PrintFrame(out, *f, verbose);
        ++printed;
    }
    if (shown < count) {
        out << "  ... " << count - shown << " more (-v lists them)\n";
    }
}

}  // namespace

// Video reasons come before audio ones. A count of undecodable frames is given with its number of
// spans, as in "undecodable frames: 12 in 2 spans", which tells one long fault from many scattered
// ones.
std::vector<std::string> DecodeDamage(const DecodeFindings& d) {
    std::vector<std::string> damage;
    if (!d.decoded) damage.push_back("no payload names a video codec that FFmpeg decodes");
    if (const long long video = d.Undecodable(PayloadStream::Video); video > 0) {
        damage.push_back("undecodable frames: " + std::to_string(video) + " in " +
                         Plural(d.Spans(PayloadStream::Video), "span"));
    }
    // A recording without audio frames is not damaged for lacking an audio format.
    if (!d.audioFormat && d.audioFrames > 0) damage.push_back("audio not decoded: " + d.audioWhy);
    if (const long long audio = d.Undecodable(PayloadStream::Audio); audio > 0) {
        damage.push_back("undecodable audio frames: " + std::to_string(audio) + " in " +
                         Plural(d.Spans(PayloadStream::Audio), "span"));
    }
    return damage;
}

// The labels are padded by hand to 12 columns, the width PrintCheck gives its own fields, so a
// change there has to be made here too.
void PrintDecode(std::ostream& out, const DecodeFindings& d, bool verbose) {
    if (!d.decoded) {
        out << "pictures    not decoded: no payload names a codec FFmpeg decodes\n";
    } else {
        out << "pictures    " << Plural(d.videoFrames, "video frame") << " (" << d.codec
            << ") decoded, " << d.Undecodable(PayloadStream::Video) << " not cleanly, "
            << Plural(d.logLines, "FFmpeg log line") << '\n';
    }
    // There are three cases: audio that was decoded, audio that was not, with the reason, and no
    // audio at all, which prints no line.
    if (d.audioFormat) {
        out << "sound       " << Plural(d.audioDecoded, "audio frame") << " ("
            << AudioFormatText(*d.audioFormat) << ") decoded, "
            << d.Undecodable(PayloadStream::Audio) << " not cleanly\n";
    } else if (d.audioFrames > 0) {
        out << "sound       " << Plural(d.audioFrames, "audio frame")
            << " not decoded: " << d.audioWhy << '\n';
    }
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
    // At most one of the two is set. Both stay null when the recording has no audio frames, which
    // tells "no audio" from "audio not decoded".
    Json audioCodec = nullptr;
    Json audioWhy = nullptr;
    if (d.audioFormat) {
        audioCodec = AudioCodecName(d.audioFormat->codec);
    } else if (d.audioFrames > 0) {
        audioWhy = d.audioWhy;
    }
    return {{"decoded", d.decoded},           {"codec", d.codec},
            {"videoFrames", d.videoFrames},   {"audioFrames", d.audioFrames},
            {"audioDecoded", d.audioDecoded}, {"audioCodec", audioCodec},
            {"audioNotDecoded", audioWhy},    {"logLines", d.logLines},
            {"undecodableFrames", frames},    {"undecodableSpans", spans}};
}

}  // namespace localplayer
