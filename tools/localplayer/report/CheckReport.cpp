/*
 * Reports the findings of a recording check, as aligned text lines or as one JSON object.
 * PrintCheck and CheckJson take the same findings and both get their verdict from AllDamage, so
 * text and JSON agree on whether a recording is sound. The results of decoding are optional: a
 * null `decode` leaves them out of the verdict, and the report says that the pictures were not
 * decoded.
 */
#include "CheckReport.h"

#include <algorithm>
#include <cstdio>

#include "DecodeReport.h"
#include "InfoReport.h"
#include "TimeText.h"

namespace localplayer {
namespace {

using Json = nlohmann::ordered_json;

std::string FrameTime(const RecordInfo& r) { return FormatLocalTimeMs(r.timeSec, r.timeMs); }

std::string MsText(long long ms) {
    char text[48];
    // The sign is printed apart, since the remainder of a negative number is negative too: -1500
    // becomes 1500 and prints as "-1.500 s".
    const long long v = ms < 0 ? -ms : ms;
    std::snprintf(text, sizeof text, "%s%lld.%03lld s", ms < 0 ? "-" : "", v / 1000, v % 1000);
    return text;
}

Json RecordJson(const RecordInfo& r, long long number) {
    // A list of pairs that each start with a string becomes a JSON object. `number` comes from the
    // caller because the record is not asked for its own.
    return {{"frame", number}, {"offset", r.offset}, {"time", TimeJson(r.timeSec, r.timeMs)}};
}

Json JumpsJson(const std::vector<TimeJump>& jumps) {
    // Starts as an array so that a recording without jumps gives [] and not null.
    Json list = Json::array();
    for (const TimeJump& j : jumps) {
        list.push_back(
            {{"frame", j.frame}, {"offset", j.offset}, {"fromMs", j.fromMs}, {"toMs", j.toMs}});
    }
    return list;
}

// Lists the first 3 jumps, or all of them when verbose. Of 5 jumps the short form prints 3 and
// then "... 2 more".
void PrintJumps(std::ostream& out, const char* what, const std::vector<TimeJump>& jumps,
                bool verbose) {
    const size_t shown = verbose ? jumps.size() : std::min<size_t>(jumps.size(), 3);
    for (size_t i = 0; i < shown; ++i) {
        const TimeJump& j = jumps[i];
        // The difference keeps its sign, so a jump back shows as a negative time.
        out << "  " << what << " before frame " << j.frame << " (byte " << j.offset
            << "): " << MsText(j.toMs - j.fromMs) << "\n";
    }
    if (shown < jumps.size()) {
        out << "  ... " << jumps.size() - shown << " more (-v lists them)\n";
    }
}

// Gives each damaged span with the frames on either side of it. A span with no frame before or
// after it has null there, and a negative framesLost, which stands for an unknown count, becomes
// null as well.
Json SpansJson(const std::vector<DamagedSpan>& spans) {
    Json list = Json::array();
    for (const DamagedSpan& span : spans) {
        list.push_back({
            {"kind", DamagedSpanKind(span.kind)},
            {"fromOffset", span.fromOffset},
            {"toOffset", span.toOffset},
            {"bytes", span.toOffset - span.fromOffset},
            {"lastFrameBefore",
             span.before ? RecordJson(*span.before, span.beforeFrame) : Json(nullptr)},
            {"firstFrameAfter",
             span.after ? RecordJson(*span.after, span.afterFrame) : Json(nullptr)},
            {"framesLost", span.framesLost < 0 ? Json(nullptr) : Json(span.framesLost)},
        });
    }
    return list;
}

// Joins the reasons found in the records with those found by decoding, records first. An empty
// result is what both reports call sound, so a new kind of damage has to be added here or in the
// two functions it calls to count in both.
std::vector<std::string> AllDamage(const RecordingSummary& summary, const RecordFindings& f,
                                   const DecodeFindings* decode) {
    std::vector<std::string> reasons = DamageReasons(summary, f);
    if (decode) {
        for (std::string& reason : DecodeDamage(*decode)) reasons.push_back(std::move(reason));
    }
    return reasons;
}

}  // namespace

void PrintCheck(std::ostream& out, const RecordingSummary& summary, const RecordFindings& f,
                const DecodeFindings* decode, bool verbose) {
    // Pads the name to 12 columns. A name must not be longer than 12 characters: the unsigned
    // subtraction would wrap and std::string would throw. The longest used here, "records end",
    // has 11.
    const auto field = [&out](const char* name, const std::string& value) {
        out << name << std::string(12 - std::string(name).size(), ' ') << value << '\n';
    };
    field("file", summary.path);
    field("format", FormatName(summary.format));
    field("bytes", std::to_string(f.fileSize) + " (" + FormatSize(f.fileSize) + ")");
    field("frames", std::to_string(f.frames) + ", " + std::to_string(f.keyFrames) +
                        " key frames, video " + std::to_string(f.videoBytes) + " bytes, audio " +
                        std::to_string(f.audioBytes) + " bytes");
    field("announced", FormatLocalTime(summary.start) + " .. " + FormatLocalTime(summary.end));
    // Testing `first` stands for both ends, so `last` must be set whenever `first` is.
    field("frames span", f.first ? FrameTime(*f.first) + " .. " + FrameTime(*f.last) : "none");
    field("first key", f.firstKey
                           ? "frame " + std::to_string(f.firstKeyFrame) + " at byte " +
                                 std::to_string(f.firstKey->offset) + ", " + FrameTime(*f.firstKey)
                           : "none");
    // The two numbers differ when the readable records stop short of the end of the file.
    field("records end",
          "byte " + std::to_string(f.endOffset) + " of " + std::to_string(f.fileSize));
    for (const std::string& note : CheckNotes(summary, f)) {
        field("note", note);
    }
    for (const DamagedSpan& span : f.damagedSpans) {
        field("damaged", DamagedSpanText(span));
    }
    PrintJumps(out, "jump back", f.backwards, verbose);
    PrintJumps(out, "jump ahead", f.leaps, verbose);
    if (decode) {
        PrintDecode(out, *decode, verbose);
    } else {
        PrintNotDecoded(out);
    }
    // The verdict comes last, below the details it rests on: one "sound" line, or a "damaged" line
    // for each reason.
    const std::vector<std::string> reasons = AllDamage(summary, f, decode);
    if (reasons.empty()) {
        field("result", "sound");
    }
    for (const std::string& reason : reasons) {
        field("result", "damaged: " + reason);
    }
}

// Builds the same report for programs. What is absent is given as null and its key is kept, so
// readers can rely on the same set of keys for every recording; the keys come out in the order
// written here, as ordered_json keeps it.
Json CheckJson(const RecordingSummary& summary, const RecordFindings& f,
               const DecodeFindings* decode) {
    const std::vector<std::string> reasons = AllDamage(summary, f, decode);
    Json emptySections = Json::array();
    for (const int s : f.emptySections) {
        emptySections.push_back(s);
    }
    // "sound" is derived from the same list as "damage", so the two cannot disagree. The last
    // whole record is numbered with the frame count, since frames count from 1.
    return {
        {"file", summary.path},
        {"format", summary.format},
        {"sound", reasons.empty()},
        {"damage", reasons},
        {"salvaged", f.salvaged},
        {"damagedSpans", SpansJson(f.damagedSpans)},
        {"notes", CheckNotes(summary, f)},
        {"bytes", f.fileSize},
        {"frames", f.frames},
        {"keyFrames", f.keyFrames},
        {"videoBytes", f.videoBytes},
        {"audioBytes", f.audioBytes},
        {"announced", {{"start", TimeJson(summary.start)}, {"end", TimeJson(summary.end)}}},
        {"span", f.first ? Json{{"first", TimeJson(f.first->timeSec, f.first->timeMs)},
                                {"last", TimeJson(f.last->timeSec, f.last->timeMs)}}
                         : Json(nullptr)},
        {"firstKeyFrame", f.firstKey ? RecordJson(*f.firstKey, f.firstKeyFrame) : Json(nullptr)},
        {"lastWholeRecord", f.last ? RecordJson(*f.last, f.frames) : Json(nullptr)},
        {"recordsEnd", f.endOffset},
        {"cutOff", f.end == RunEnd::CutOff},
        {"backwardJumps", JumpsJson(f.backwards)},
        {"forwardLeaps", JumpsJson(f.leaps)},
        {"outsideSections", f.outsideSections},
        {"sectionsWithoutFrames", emptySections},
        {"picturesDecoded", decode != nullptr},
        {"decode", decode ? DecodeJson(*decode) : Json(nullptr)}};
}

}  // namespace localplayer
