/*
 * Writes what is known about a recording, either as padded text fields or as one JSON object.
 * PrintInfo and InfoJson both start from the same RecordingSummary, work out the gaps from its
 * sections and leave the file itself alone. Small helpers turn each part into text or JSON, and
 * the audio rules are shared by both forms through AudioByDefault and ResolveAudioFormat. Missing
 * values become words such as "unknown" in the text and null in the JSON, so a change to one form
 * usually needs its twin changed too.
 */
#include "InfoReport.h"

#include <cstdio>

#include "PayloadFormat.h"
#include "TimeText.h"
#include "Timeline.h"

namespace localplayer {
namespace {

using Json = nlohmann::ordered_json;

// Values start at column 10: "file" gets 6 spaces after it. A name of 10 characters or more still
// gets one space, which also keeps the subtraction from wrapping below zero.
void PrintField(std::ostream& out, const std::string& name, const std::string& value) {
    out << name << std::string(name.size() < 10 ? 10 - name.size() : 1, ' ') << value << '\n';
}

// A negative time stands for unknown; 0 is a valid instant.
std::string TimeWithUnix(long long t) {
    if (t < 0) {
        return "unknown";
    }
    return FormatLocalTime(t) + "  (unix " + std::to_string(t) + ")";
}

void PrintSections(std::ostream& out, const RecordingSummary& summary) {
    // The number printed is the summary's own count, not the length of the list below it, so the
    // two need not agree.
    PrintField(out, "sections", std::to_string(summary.sectionCount));
    for (const SectionSpan& s : summary.sections) {
        out << "  " << s.number << "  " << FormatLocalTime(s.start) << " .. "
            << FormatLocalTime(s.end) << "  " << FormatDuration(SectionSeconds(s)) << '\n';
    }
}

void PrintGaps(std::ostream& out, const std::vector<GapSpan>& gaps) {
    PrintField(out, "gaps", std::to_string(gaps.size()));
    for (const GapSpan& g : gaps) {
        // The end of a gap is the first second after it, so the last missing second is end - 1. A
        // gap from 100 to 110 prints as 100 .. 109 and lasts 10 seconds.
        out << "  between " << g.after << " and " << g.before << "  " << FormatLocalTime(g.start)
            << " .. " << FormatLocalTime(g.end - 1) << "  " << FormatDuration(g.end - g.start)
            << '\n';
    }
}

// A codec without a title here is shown under its own name.
std::string CodecTitle(const std::string& codec) {
    if (codec == "h264") return "H.264";
    if (codec == "hevc") return "H.265";
    if (codec == "mjpeg") return "Motion JPEG";
    return codec;
}

// "H.264 640x360" when the first key frame tells.
std::string PictureText(const RecordingSummary& summary) {
    if (!summary.picture) {
        return "";
    }
    const PictureDescription& p = *summary.picture;
    std::string text = CodecTitle(p.codec);
    // The size is left out unless both sides are known, so the text may be the codec alone.
    if (p.width > 0 && p.height > 0) {
        text.append(1, ' ').append(std::to_string(p.width)).append(1, 'x');
        text.append(std::to_string(p.height));
    }
    return text;
}

// The flag changes only the wording for a missing description: after a picture a bare "none" would
// seem to deny the picture just named.
std::string DescriptionText(const RecordingSummary& summary, bool withPicture) {
    if (!summary.descriptionsRead) {
        return "not available (no decoder instance)";
    }
    if (!summary.video) {
        return withPicture ? "no description" : "none";
    }
    return "format " + std::to_string(summary.video->videoFormat) + ", encoder type " +
           std::to_string(summary.video->encoderType);
}

// "290 kb/s", as ffprobe gives bit rates.
std::string BitRateText(long long bitsPerSecond) {
    // Adding 500 rounds to the nearest thousand instead of down: 289600 becomes 290100 / 1000, so
    // "290 kb/s".
    return std::to_string((bitsPerSecond + 500) / 1000) + " kb/s";
}

std::string VideoText(const RecordingSummary& summary) {
    std::string picture = PictureText(summary);
    // Only where the payloads are known to be pictures.
    if (!picture.empty() && summary.videoBitRate > 0) {
        picture += ", " + BitRateText(summary.videoBitRate);
    }
    // The description follows the picture, as in "H.264 640x360, 290 kb/s, format 1, encoder type
    // 2", or stands alone when no picture is known.
    const std::string description = DescriptionText(summary, !picture.empty());
    return picture.empty() ? description : picture + ", " + description;
}

// A recording without an audio description whose frames carry audio has
// it played, and exported, in the default format.
bool AudioByDefault(const RecordingSummary& summary) {
    // A description whose audioParam1 is 0 counts as no description. Without audio frames the
    // answer is false, so a silent recording is not given a default format.
    return (!summary.audio || summary.audio->audioParam1 == 0) && summary.audioFrames > 0;
}

std::string AudioText(const RecordingSummary& summary) {
    if (!summary.descriptionsRead) {
        return "not available (no decoder instance)";
    }
    const bool byDefault = AudioByDefault(summary);
    if (!summary.audio && !byDefault) {
        return "none";
    }
    std::string why;
    // The default is asked for by passing no description, even if one with audioParam1 of 0
    // exists. When no format comes back, the text left in `why` is reported in its place.
    if (const auto format = ResolveAudioFormat(byDefault ? std::nullopt : summary.audio, why)) {
        return AudioFormatText(*format) + (byDefault ? " (not described: the default)" : "");
    }
    return why;
}

Json SectionsJson(const std::vector<SectionSpan>& sections) {
    Json list = Json::array();
    for (const SectionSpan& s : sections) {
        // The length is null for a section that IsUsable rejects, while its number and both times
        // are still listed.
        list.push_back({{"number", s.number},
                        {"start", TimeJson(s.start)},
                        {"end", TimeJson(s.end)},
                        {"seconds", IsUsable(s) ? Json(SectionSeconds(s)) : Json(nullptr)}});
    }
    return list;
}

Json GapsJson(const std::vector<GapSpan>& gaps) {
    Json list = Json::array();
    for (const GapSpan& g : gaps) {
        // Here "end" is the first second after the gap, one more than PrintGaps shows, so that
        // "seconds" is exactly end minus start.
        list.push_back({{"after", g.after},
                        {"before", g.before},
                        {"start", TimeJson(g.start)},
                        {"end", TimeJson(g.end)},
                        {"seconds", g.end - g.start}});
    }
    return list;
}

// The result has three shapes: the string "unavailable" when descriptions could not be read, null
// when there is none, and otherwise an object. Callers have to tell the first two apart.
Json DescriptionJson(const RecordingSummary& summary, bool video) {
    if (!summary.descriptionsRead) {
        return "unavailable";
    }
    if (video) {
        if (!summary.video) {
            return nullptr;
        }
        Json out = {{"videoFormat", summary.video->videoFormat},
                    {"encoderType", summary.video->encoderType}};
        // The codec and size come from the picture, not from the description, and are added only
        // when a picture is known. A side of 0 or less becomes null.
        if (summary.picture) {
            const PictureDescription& p = *summary.picture;
            out["codec"] = p.codec;
            out["width"] = p.width > 0 ? Json(p.width) : Json(nullptr);
            out["height"] = p.height > 0 ? Json(p.height) : Json(nullptr);
        }
        return out;
    }
    const bool byDefault = AudioByDefault(summary);
    if (!summary.audio && !byDefault) {
        return nullptr;
    }
    Json out = Json::object();
    if (summary.audio) {
        const AudioDescription& a = *summary.audio;
        // This replaces the whole object, so it has to come before the codec members are added.
        // The raw parameters are listed even when the default format is used in their place.
        out = {{"audioParam1", a.audioParam1},
               {"audioParam2", a.audioParam2},
               {"audioParam3", a.audioParam3},
               {"audioParam4", a.audioParam4}};
    }
    std::string why;
    if (const auto format = ResolveAudioFormat(byDefault ? std::nullopt : summary.audio, why)) {
        out["codec"] = AudioCodecName(format->codec);
        out["sampleRate"] = format->rate;
        out["channels"] = format->channels;
        out["description"] = AudioFormatText(*format);
    } else {
        // Without a usable format the codec, rate and channel members are absent and the reason
        // takes the place of the description.
        out["description"] = why;
    }
    // False tells the reader that the format is the assumed default and was not taken from the
    // recording.
    out["described"] = !byDefault;
    return out;
}

// An unknown size drops its line, but the frames line is printed in either case and then names the
// option that counts them.
void PrintCounts(std::ostream& out, const RecordingSummary& summary) {
    if (summary.fileSize) {
        PrintField(out, "size",
                   std::to_string(*summary.fileSize) + " bytes (" +
                       FormatSize(static_cast<std::uint64_t>(*summary.fileSize)) + ")");
    }
    if (summary.frameCount) {
        const std::string rate = FrameRateText(summary.frameIntervalMs);
        std::string text =
            std::to_string(*summary.frameCount) + (rate.empty() ? "" : ", " + rate + " a second");
        // The interval is in frames, and its length in seconds needs the frame step as well. With
        // 1500 frames, a key frame every 50 and a step of 40 ms, 50 * 40 / 1000 gives "1500,
        // 25.000 a second, a key frame every 50 (2.000 s)".
        if (summary.keyFrameInterval > 0) {
            text += ", a key frame every " + std::to_string(summary.keyFrameInterval);
            if (summary.frameIntervalMs > 0) {
                char seconds[32];
                std::snprintf(
                    seconds, sizeof seconds, " (%.3f s)",
                    static_cast<double>(summary.keyFrameInterval * summary.frameIntervalMs) /
                        1000.0);
                text += seconds;
            }
        }
        PrintField(out, "frames", text);
    } else {
        PrintField(out, "frames", "not counted (--count counts them)");
    }
}

}  // namespace

Json TimeJson(long long t, int ms) {
    if (t < 0) {
        return nullptr;
    }
    // A negative `ms` means whole seconds only, so 0 still prints a millisecond part.
    const std::string local = ms < 0 ? FormatLocalTime(t) : FormatLocalTimeMs(t, ms);
    return Json{{"unix", t}, {"local", local}, {"iso", FormatIsoTime(t, ms)}};
}

std::string FrameRateText(long long intervalMs) {
    // Keeps the division below from a zero step; PrintCounts takes the empty text as a sign to
    // leave the rate out. A step of 40 ms gives "25.000".
    if (intervalMs <= 0) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 1000.0 / static_cast<double>(intervalMs));
    return text;
}

std::string FormatName(const std::string& format) {
    // Any value other than "kt7" is reported as chunked.
    return format == "kt7" ? "indexed (.kt7)" : "chunked (.qrd)";
}

std::string TimelineLine(const RecordingSummary& summary, int width) {
    const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
    // An empty span has no clock times to put at the two ends of the drawing.
    if (span.Empty()) {
        return "no known times";
    }
    return FormatClock(span.start) + " [" + DrawTimeline(span, summary.sections, width) + "] " +
           FormatClock(span.end);
}

void PrintInfo(std::ostream& out, const RecordingSummary& summary, bool withTimeline) {
    PrintField(out, "file", summary.path);
    PrintField(out, "format", FormatName(summary.format));
    PrintField(out, "start", TimeWithUnix(summary.start));
    PrintField(out, "end", TimeWithUnix(summary.end));
    // An end before the start makes the length unknown, while equal times give a length of 0.
    // InfoJson applies the same test.
    const bool known = summary.start >= 0 && summary.end >= summary.start;
    PrintField(out, "length", known ? FormatDuration(summary.end - summary.start) : "unknown");
    // The offset from UTC can change with summer time, so the zone is taken at the recording's
    // start. The epoch stands in when the start is unknown.
    const long long zoneAt = summary.start >= 0 ? summary.start : 0;
    PrintField(out, "zone",
               ZoneNameAt(zoneAt) + " (UTC" + FormatUtcOffset(UtcOffsetAt(zoneAt)) + ")");
    PrintCounts(out, summary);
    PrintSections(out, summary);
    PrintGaps(out, FindGaps(summary.sections));
    PrintField(out, "video", VideoText(summary));
    PrintField(out, "audio", AudioText(summary));
    if (withTimeline) {
        PrintField(out, "timeline", TimelineLine(summary));
    }
}

Json InfoJson(const RecordingSummary& summary, bool withTimeline) {
    const bool known = summary.start >= 0 && summary.end >= summary.start;
    // Values stay raw for programs: "format" is the short name, "frameRate" a number and
    // "videoBitRate" in bits per second, where the text form rounds or words them.
    Json info{
        {"file", summary.path},
        {"format", summary.format},
        {"start", TimeJson(summary.start)},
        {"end", TimeJson(summary.end)},
        {"seconds", known ? Json(summary.end - summary.start) : Json(nullptr)},
        {"sectionCount", summary.sectionCount},
        {"sections", SectionsJson(summary.sections)},
        {"gaps", GapsJson(FindGaps(summary.sections))},
        {"video", DescriptionJson(summary, true)},
        {"audio", DescriptionJson(summary, false)},
        {"size", summary.fileSize ? Json(*summary.fileSize) : Json(nullptr)},
        {"frames", summary.frameCount ? Json(*summary.frameCount) : Json(nullptr)},
        {"frameRate", summary.frameIntervalMs > 0
                          ? Json(1000.0 / static_cast<double>(summary.frameIntervalMs))
                          : Json(nullptr)},
        {"keyFrameInterval",
         summary.keyFrameInterval > 0 ? Json(summary.keyFrameInterval) : Json(nullptr)},
        {"videoBitRate", summary.videoBitRate > 0 ? Json(summary.videoBitRate) : Json(nullptr)},
        {"warnings", summary.warnings}};
    if (withTimeline) {
        const TimeSpan span = RecordingSpan(summary.start, summary.end, summary.sections);
        // Only the bar is given, without clock times. An empty span yields a bar of gap marks
        // here, where TimelineLine prints a sentence.
        info["timeline"] = DrawTimeline(span, summary.sections, kTimelineWidth);
    }
    return info;
}

}  // namespace localplayer
