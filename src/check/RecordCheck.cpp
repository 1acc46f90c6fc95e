/*
 * Checks a recording by comparing what its header and section table announce with what a walk over
 * its frame records finds. SummaryFrom, SummaryOf and SalvageSummary collect the announced side
 * into a RecordingSummary. ExamineRecords takes that summary and a RecordIndex, walks the records
 * once in file order and fills a RecordFindings. The remaining functions turn the two structures
 * into text: DamageReasons for damage, CheckNotes for oddities that do not count as damage. In the
 * summary, -1 stands for an unknown time.
 */
#include "check/RecordCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "time/Sections.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

// Frames may end a little before the announced end: the end is written
// when the recording stops, some time after its last frame.
constexpr long long kEndSlackSeconds = 5;
// Percent of the time from the first frame to the announced end. EndsEarlyBy reports a recording
// when it exceeds both this and the slack in seconds.
constexpr long long kEndSlackPercent = 5;
// A step forward between two frames that no gap between sections explains.
constexpr long long kLeapSlackMs = 2000;
// Local times on Earth run from UTC-12 to UTC+14, so two zones differ by 26 hours at most.
constexpr long long kLongestZoneShift = 26 * 3600;
// In seconds. Real zone offsets are multiples of it, which lets ZoneShift tell a zone from a plain
// clock difference.
constexpr long long kQuarterHour = 900;

// Gaps are held in seconds and frame steps in milliseconds, hence the factor. Without gaps the
// result is 0, which leaves ExamineRecords with the slack alone as its limit.
long long LongestGapMs(const RecordingSummary& summary) {
    long long longest = 0;
    for (const GapSpan& g : FindGaps(summary.sections)) {
        longest = std::max(longest, (g.end - g.start) * 1000);
    }
    return longest;
}

// PlayedMs takes the larger of the two limits, so slow recordings are not mistaken for a row of
// pauses.
constexpr long long kPauseMs = 1000;
constexpr long long kPauseFrames = 4;

// The map runs in rising order and a later value must have a strictly higher count, so a tie goes
// to the smallest value. An empty map gives 0, which the findings use for unknown.
long long MostCommon(const std::map<long long, long long>& counts) {
    long long best = 0;
    long long bestCount = 0;
    for (const auto& [value, count] : counts) {
        if (count > bestCount) {
            best = value;
            bestCount = count;
        }
    }
    return best;
}

std::string FrameTime(const RecordInfo& r) { return FormatLocalTimeMs(r.timeSec, r.timeMs); }

// The sign is dropped because ZoneShiftText says "later" or "earlier" itself. 7200 gives "2 h",
// and -5400 gives "1 h 30 min".
std::string HoursText(long long seconds) {
    const long long v = seconds < 0 ? -seconds : seconds;
    char text[48];
    if (v % 3600 == 0) {
        std::snprintf(text, sizeof text, "%lld h", v / 3600);
    } else {
        std::snprintf(text, sizeof text, "%lld h %02lld min", v / 3600, v / 60 % 60);
    }
    return text;
}

// The time is left out when no whole record came before the cut.
std::string CutText(const RecordFindings& f) {
    std::string text =
        "cut off at byte " + std::to_string(f.endOffset) + " of " + std::to_string(f.fileSize);
    if (f.last) {
        text += ": the last whole record is frame " + std::to_string(f.frames) + " at " +
                FrameTime(*f.last);
    }
    return text;
}

// Sections in table order whose offset no record starts at; offsets pass
// by in file order as the walk does.
class SectionPlaces {
public:
    explicit SectionPlaces(const std::vector<std::int64_t>& offsets) {
        for (size_t i = 0; i < offsets.size(); ++i) {
            // Section numbers start at 1. The offset comes first in the pair so that the sort
            // below orders by file position.
            m_places.push_back({offsets[i], static_cast<int>(i) + 1});
        }
        std::sort(m_places.begin(), m_places.end());
    }
    // Offsets must not fall from one call to the next, as places already passed are not looked at
    // again. With places 100, 250 and 400, a record at 100 settles the first; a record at 300 then
    // marks 250 as missed and leaves 400 waiting. Several sections sharing one offset are all
    // settled by the same record.
    void Record(std::int64_t offset) {
        for (; m_next < m_places.size() && m_places[m_next].first <= offset; ++m_next) {
            if (m_places[m_next].first < offset) m_missed.push_back(m_places[m_next]);
        }
    }
    std::vector<std::pair<int, std::int64_t>> Missed() {
        // An offset beyond any real one pushes out the places the walk never reached, so call this
        // after the last record.
        Record(std::numeric_limits<std::int64_t>::max());
        // Back from file order to table order, the order in which DamageReasons lists the
        // sections.
        std::sort(m_missed.begin(), m_missed.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        std::vector<std::pair<int, std::int64_t>> sections;
        for (const auto& [offset, number] : m_missed) sections.emplace_back(number, offset);
        return sections;
    }

private:
    // Pairs of offset and section number, sorted by offset.
    std::vector<std::pair<std::int64_t, int>> m_places;
    std::vector<std::pair<std::int64_t, int>> m_missed;
    // The first place the walk has not reached yet; it only moves forward.
    size_t m_next = 0;
};

// The first section that starts before the one before it.
std::optional<int> OutOfTimeOrder(const std::vector<SectionSpan>& sections) {
    // Two sections with the same start count as in order.
    for (size_t i = 1; i < sections.size(); ++i) {
        if (sections[i].start < sections[i - 1].start) return sections[i].number;
    }
    return std::nullopt;
}

// The time the frames cover: their steps, a pause of the recorder (a step
// of over a second and over four frames) counting as one frame, and the
// last frame.
long long PlayedMs(const std::map<long long, long long>& steps, long long intervalMs) {
    // An interval of 0 means no step forward was counted, so the time covered stays unknown.
    if (intervalMs <= 0) {
        return 0;
    }
    // At 40 ms a frame the limit is 1000 ms, as four frames make just 160; at 500 ms a frame it is
    // 2000 ms.
    const long long pause = std::max(kPauseMs, kPauseFrames * intervalMs);
    // Starts with one interval for the last frame, which has no step after it.
    long long played = intervalMs;
    for (const auto& [step, count] : steps) {
        // With an interval of 40 ms, 100 steps of 40 and one of 5000 give 40 + 4000 + 40 = 4080
        // ms.
        played += (step <= pause ? step : intervalMs) * count;
    }
    return played;
}

// The reference points into the vector, so finish filling the span before adding another.
DamagedSpan& AddSpan(RecordFindings& f, DamagedSpan::Kind kind, std::int64_t from,
                     std::int64_t to) {
    DamagedSpan& span = f.damagedSpans.emplace_back();
    span.kind = kind;
    span.fromOffset = from;
    span.toOffset = to;
    return span;
}

// The bytes after the last whole record, when the run did not end at the
// end of the file.
void AddEndSpan(RecordFindings& f) {
    using Kind = DamagedSpan::Kind;
    const Kind kind = f.end == RunEnd::CutOff    ? Kind::CutOff
                      : f.end == RunEnd::TooLong ? Kind::TooLong
                                                 : Kind::Unreadable;
    // Also keeps out an empty or negative span when the run stopped at or beyond the file's size.
    if (f.end == RunEnd::EndOfFile || f.endOffset < 0 || f.endOffset >= f.fileSize) return;
    DamagedSpan& span = AddSpan(f, kind, f.endOffset, f.fileSize);
    // `after` stays empty, which DamagedSpanText prints as "the end" and which sends
    // EstimateLosses to its estimate by bytes.
    span.before = f.last;
    span.beforeFrame = f.frames;
}

// Rounds to the nearest whole number, halves upwards, for a >= 0 and b > 0: 100 / 40 becomes 120 /
// 40 = 3.
long long RoundedQuotient(long long a, long long b) { return (a + b / 2) / b; }

// A span between two records held the frames the time between them leaves
// room for; one at the end, as many as its bytes hold records of the
// average length (the record cut off at least).
void EstimateLosses(RecordFindings& f, std::uint64_t recordBytes) {
    // The check for zero frames also prevents a division by zero; an average of 0 switches the
    // estimate by bytes off below.
    const long long averageRecord =
        f.frames > 0 ? static_cast<long long>(recordBytes / static_cast<std::uint64_t>(f.frames))
                     : 0;
    for (DamagedSpan& span : f.damagedSpans) {
        // These bytes held the description rather than frames, so framesLost stays at -1.
        if (span.kind == DamagedSpan::Kind::Description) continue;
        const long long bytes = span.toOffset - span.fromOffset;
        // No more records than headers fit in the bytes: times beyond that
        // are damaged themselves, or a pause of the recorder.
        const long long most = bytes / RecordInfo::kLeastLength;
        if (span.before && span.after && f.frameIntervalMs > 0) {
            const long long stepMs = span.after->TimeMs() - span.before->TimeMs();
            // One less than the number of steps, because the record after the span takes the last
            // one: 200 ms at 40 ms a frame is 5 steps, so 4 frames are lost.
            const long long byTime = RoundedQuotient(stepMs, f.frameIntervalMs) - 1;
            // Zero is a valid answer: the bytes were damaged but no frame is missing. A negative
            // count comes from times that stand still or run backwards, and falls through to the
            // estimate by bytes.
            if (byTime >= 0 && byTime <= most) {
                span.framesLost = byTime;
                continue;
            }
        }
        // 5000 bytes at an average of 2000 give 6000 / 2000 = 3 frames. Without an average the
        // count stays at -1.
        if (averageRecord > 0) {
            span.framesLost = std::max(1LL, RoundedQuotient(bytes, averageRecord));
        }
    }
}

// Frames in none of the sections, or sections with impossible times, while
// the table's entries were read: the table is garbage, not the frames.
bool SectionTableUnreadable(const RecordingSummary& summary, const RecordFindings& f,
                            const std::vector<long long>& framesPerSection) {
    // Without sections or without frames there is nothing to hold against the table.
    if (summary.sections.empty() || f.frames == 0) return false;
    for (const SectionSpan& s : summary.sections) {
        // One such entry is enough. SummaryFrom stores an unfilled entry as -1, so that counts
        // here too.
        if (s.start < 0 || s.end < s.start) return true;
    }
    const bool anyHeld = std::any_of(framesPerSection.begin(), framesPerSection.end(),
                                     [](long long n) { return n > 0; });
    return !anyHeld;
}

}  // namespace

RecordingSummary SummaryFrom(const std::string& path, const FileInfoQuery& fileInfo,
                             const SectionInfoQuery& sectionInfo) {
    RecordingSummary summary;
    summary.path = path;
    // The player reads ".kt7" as indexed and every other accepted path as chunked.
    summary.format = FormatOf(path);
    long long start = -1;
    long long end = -1;
    int count = 0;
    // The values are taken over only when the query succeeds; otherwise the summary keeps its
    // defaults and the loop below uses the default section count.
    if (fileInfo(start, end, count)) {
        summary.start = start;
        summary.end = end;
        summary.sectionCount = count;
    }
    for (int i = 1; i <= summary.sectionCount; ++i) {
        long long s = -1;
        long long e = -1;
        // A section that cannot be read is left out, so its number and its position in the vector
        // may differ. Look sections up by `number`, not by index.
        if (!sectionInfo(i, s, e)) continue;
        // An entry the recording announced but never filled reads as zeros.
        if (s == 0 && e == 0) s = e = -1;
        summary.sections.push_back({i, s, e});
    }
    return summary;
}

// The stream must already be open. The lambdas go through std::int64_t locals because on some
// platforms that is not the same type as long long, and a reference to one cannot bind to the
// other.
RecordingSummary SummaryOf(const std::string& path, ZEB_FileStream& stream) {
    return SummaryFrom(
        path,
        [&](long long& start, long long& end, int& count) {
            std::int64_t s = -1;
            std::int64_t e = -1;
            if (!stream.GetFileInfo(s, e, count)) return false;
            start = s;
            end = e;
            return true;
        },
        [&](int index, long long& start, long long& end) {
            std::int64_t s = -1;
            std::int64_t e = -1;
            if (!stream.GetSectionInfo(index, s, e)) return false;
            start = s;
            end = e;
            return true;
        });
}

RecordingSummary SalvageSummary(const std::string& path) {
    RecordingSummary summary;
    ZEB_FileStream stream;
    if (stream.OpenFile(path.c_str())) {
        summary = SummaryOf(path, stream);
        // Read before the stream is closed. If the file does not open, describedFirstRecord stays
        // unset, which DamageReasons reports as an unreadable description.
        summary.describedFirstRecord = stream.GetPosition64();
        stream.CloseFile();
    } else {
        summary.path = path;
        summary.format = FormatOf(path);
    }
    summary.salvaged = true;
    return summary;
}

RecordFindings ExamineRecords(RecordIndex& index, const RecordingSummary& summary) {
    RecordFindings f;
    f.fileSize = index.FileSize();
    // With a longest gap of 60 s, a step counts as a leap from above 62000 ms.
    const long long leapMs = LongestGapMs(summary) + kLeapSlackMs;
    // Runs parallel to summary.sections by position, not by section number.
    std::vector<long long> framesPerSection(summary.sections.size(), 0);
    std::map<long long, long long> steps;
    SectionPlaces places(index.SectionOffsets());
    // How often each distance between neighbouring key frames occurs, counted in frames.
    std::map<long long, long long> keyRuns;
    long long lastKeyFrame = 0;
    f.salvaged = index.Salvaged();
    // When no record is located, the file's size stands in, so the description span below covers
    // the whole file.
    f.firstOffset = index.Located() ? index.FirstOffset() : index.FileSize();
    // An unset describedFirstRecord compares unequal to any offset, so an unreadable description
    // gets a span as well. It has to be added before the walk: the code after the loop looks for
    // it at index 0.
    if (f.salvaged && f.firstOffset != summary.describedFirstRecord) {
        AddSpan(f, DamagedSpan::Kind::Description, 0, f.firstOffset);
    }
    size_t skipsSeen = 0;
    std::uint64_t recordBytes = 0;  // headers and payloads
    while (const auto r = index.Next()) {
        places.Record(r->offset);
        // Next() may pass over damaged ranges before it returns a record. Those new since the last
        // round lie between f.last and r, so this must run before the frame count and f.last move
        // on.
        for (; skipsSeen < index.Skipped().size(); ++skipsSeen) {
            const auto& [from, to] = index.Skipped()[skipsSeen];
            DamagedSpan& span = AddSpan(f, DamagedSpan::Kind::Skipped, from, to);
            span.before = f.last;
            span.beforeFrame = f.frames;
            span.after = r;
            span.afterFrame = f.frames + 1;
        }
        ++f.frames;
        recordBytes += static_cast<std::uint64_t>(r->Length());
        f.videoBytes += static_cast<std::uint64_t>(r->videoLength);
        f.audioBytes += static_cast<std::uint64_t>(r->audioLength);
        f.audioFrames += r->audioLength > 0 ? 1 : 0;
        // The increment sits in the condition: it counts each key frame, and the block runs for
        // the first one alone.
        if (r->keyFrame && ++f.keyFrames == 1) {
            f.firstKey = r;
            f.firstKeyFrame = f.frames;
        }
        if (!f.firstPicture && r->CountedKeyFrame()) {
            f.firstPicture = r;
            f.firstPictureFrame = f.frames;
        }
        if (r->keyFrame) {
            if (lastKeyFrame > 0) {
                // Key frames at 1, 26 and 51 count a run of 25 twice.
                ++keyRuns[f.frames - lastKeyFrame];
            }
            lastKeyFrame = f.frames;
        }
        if (f.last) {
            const long long step = r->TimeMs() - f.last->TimeMs();
            // Jumps backwards and leaps stay out of `steps`, so they affect neither the frame
            // interval nor the played time. A step of 0 is not counted either.
            if (step < 0) {
                f.backwards.push_back({f.frames, r->offset, f.last->TimeMs(), r->TimeMs()});
            } else if (step > leapMs) {
                f.leaps.push_back({f.frames, r->offset, f.last->TimeMs(), r->TimeMs()});
            } else if (step > 0) {
                ++steps[step];
            }
        } else {
            f.first = r;
        }
        // Set even after a jump backwards, so the next step is measured from the new time and one
        // jump is reported once.
        f.last = r;
        // SectionAt gives a section number, and the loop finds its position by comparing numbers.
        const int section = SectionAt(summary.sections, r->timeSec);
        if (section > 0) {
            for (size_t i = 0; i < summary.sections.size(); ++i) {
                framesPerSection[i] += summary.sections[i].number == section ? 1 : 0;
            }
        } else if (!summary.sections.empty()) {
            ++f.outsideSections;
        }
    }
    f.end = index.End();
    f.endOffset = index.EndOffset();
    f.misplacedSections = places.Missed();
    f.skipped = index.Skipped();
    for (size_t i = 0; i < summary.sections.size(); ++i) {
        if (framesPerSection[i] == 0) {
            f.emptySections.push_back(summary.sections[i].number);
        }
    }
    // The order from here on matters: PlayedMs and EstimateLosses need the interval, and
    // EstimateLosses also needs the end span in place.
    f.frameIntervalMs = MostCommon(steps);
    f.keyFrameInterval = MostCommon(keyRuns);
    f.playedMs = PlayedMs(steps, f.frameIntervalMs);
    // The span was added before any record was read, so the record after it is known only now.
    if (!f.damagedSpans.empty() && f.damagedSpans[0].kind == DamagedSpan::Kind::Description) {
        f.damagedSpans[0].after = f.first;
        f.damagedSpans[0].afterFrame = f.first ? 1 : 0;
    }
    AddEndSpan(f);
    EstimateLosses(f, recordBytes);
    f.sectionTableUnreadable = SectionTableUnreadable(summary, f, framesPerSection);
    return f;
}

std::optional<long long> ZoneShift(const RecordingSummary& summary) {
    // Passing -1 for both header times leaves the sections alone to give the span.
    const TimeSpan sections = RecordingSpan(-1, -1, summary.sections);
    if (sections.Empty() || summary.start < 0) {
        return std::nullopt;
    }
    const long long shift = summary.start - sections.start;
    // A header start of 10:00 against sections from 08:00 gives 7200 s, a multiple of 900, and is
    // taken as a zone shift. A difference of 7 s is not.
    if (shift == 0 || shift % kQuarterHour != 0 || shift > kLongestZoneShift ||
        shift < -kLongestZoneShift) {
        return std::nullopt;
    }
    return shift;
}

std::optional<long long> EndsEarlyBy(const RecordingSummary& summary, const RecordFindings& f) {
    const TimeSpan announced = RecordingSpan(-1, summary.end, summary.sections);
    // A header from another time zone is off by the zone, not cut short.
    const long long end =
        summary.end >= 0 ? summary.end - ZoneShift(summary).value_or(0) : announced.end;
    if (end < 0 || !f.last) {
        return std::nullopt;
    }
    const long long early = end - f.last->timeSec;
    const long long span = f.first ? end - f.first->timeSec : 0;
    // Multiplied out to stay in whole numbers. Over 3600 s, ending 120 s early passes (12000 <=
    // 18000) and 200 s is reported (20000 > 18000). In a short recording the 5 s slack decides:
    // over 40 s, ending 4 s early passes.
    if (early <= kEndSlackSeconds || early * 100 <= span * kEndSlackPercent) {
        return std::nullopt;
    }
    return early;
}

std::string FormatOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) {
        // std::tolower is undefined for negative values, which a plain char can hold for letters
        // outside ASCII; hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".kt7" ? "kt7" : "qrd";
}

std::string TopTag(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char tag[4] = {};
    in.read(tag, sizeof tag);
    // gcount() is the number of bytes really read, so a shorter file gives a shorter tag and one
    // that cannot be opened an empty one. FormatMismatch relies on this.
    return std::string(tag, static_cast<size_t>(in.gcount()));
}

std::optional<std::string> FormatMismatch(const std::string& format, const std::string& topTag) {
    // Too few bytes to judge by, so no mismatch is claimed.
    if (topTag.size() < 4) {
        return std::nullopt;
    }
    const bool chunkedBytes = topTag == kChunkedTopTag;
    // Any tag other than "IQRD" is accepted for "kt7".
    if (format == "kt7" && chunkedBytes) {
        return "the file starts with \"IQRD\", the tag of a chunked recording: probably a .qrd "
               "file renamed to .kt7 (rename it back to read it)";
    }
    if (format == "qrd" && !chunkedBytes) {
        return "the file does not start with \"IQRD\", as every chunked recording does: "
               "probably another file renamed to .qrd, an indexed one (.kt7) perhaps";
    }
    return std::nullopt;
}

// Expects a shift other than 0, as ZoneShift returns it: 0 would read as "earlier".
std::string ZoneShiftText(long long shift) {
    return "the header's times are " + HoursText(shift) + (shift > 0 ? " later" : " earlier") +
           " than the sections': the recording was probably made in another time zone "
           "(--tz ZONE reads the header in the recorder's zone)";
}

const char* DamagedSpanKind(DamagedSpan::Kind kind) {
    // With no default case, compilers can warn when a new Kind is missing here. The returned
    // strings are literals and need no freeing.
    switch (kind) {
        case DamagedSpan::Kind::Skipped:
            return "no sound record";
        case DamagedSpan::Kind::Description:
            return "description unreadable";
        case DamagedSpan::Kind::CutOff:
            return "cut off";
        case DamagedSpan::Kind::TooLong:
            return "record too long";
        case DamagedSpan::Kind::Unreadable:
            return "unreadable";
    }
    return "";
}

std::string DamagedSpanText(const DamagedSpan& span) {
    std::string text = "bytes " + std::to_string(span.fromOffset) + " to " +
                       std::to_string(span.toOffset) + " (" +
                       std::to_string(span.toOffset - span.fromOffset) + " bytes, " +
                       DamagedSpanKind(span.kind) + "), ";
    // A missing neighbour means the span touches an end of the recording: a description span has
    // no record before it, an end span none after it.
    text += (span.before ? FrameTime(*span.before) : std::string("the start")) + " .. " +
            (span.after ? FrameTime(*span.after) : std::string("the end")) + ", ";
    text += span.framesLost < 0 ? std::string("frames lost unknown")
                                : "about " + std::to_string(span.framesLost) + " frame(s) lost";
    return text;
}

std::vector<std::string> DamageReasons(const RecordingSummary& summary, const RecordFindings& f) {
    std::vector<std::string> reasons;
    if (f.frames == 0) {
        reasons.push_back(f.salvaged ? "no sound frame record anywhere in the file"
                                     : "no whole frame record");
    }
    // Tells apart a description that gave no first record at all from one that names a different
    // place than the scan found. When both agree, salvage alone is no reason.
    if (f.salvaged && !summary.describedFirstRecord) {
        reasons.push_back(
            "the recording's description cannot be read: " + std::to_string(f.frames) +
            " frame(s) found by scanning the whole file, with the records' own times");
    } else if (f.salvaged && *summary.describedFirstRecord != f.firstOffset) {
        reasons.push_back("the description puts the first record at byte " +
                          std::to_string(*summary.describedFirstRecord) +
                          ", the scan of the whole file finds it at byte " +
                          std::to_string(f.firstOffset));
    }
    if (f.sectionTableUnreadable) {
        reasons.push_back("the section table is unreadable: its " +
                          std::to_string(summary.sections.size()) +
                          " section(s) give impossible times or hold none of the frames" +
                          (f.salvaged ? "" : " (--salvage reads the records without it)"));
    }
    // The other RunEnd values add no reason.
    if (f.end == RunEnd::CutOff) {
        reasons.push_back(CutText(f));
    } else if (f.end == RunEnd::TooLong) {
        reasons.push_back("the record at byte " + std::to_string(f.endOffset) +
                          " claims more than 2 MiB; " + std::to_string(f.fileSize - f.endOffset) +
                          " bytes after it are unread");
    } else if (f.end == RunEnd::Unreadable) {
        reasons.push_back("the file could not be read to its end");
    }
    for (const auto& [from, to] : f.skipped) {
        reasons.push_back("bytes " + std::to_string(from) + " to " + std::to_string(to) +
                          " hold no sound record; the records go on after them");
    }
    // What an unreadable section table announces tells nothing more.
    const auto early = f.sectionTableUnreadable ? std::nullopt : EndsEarlyBy(summary, f);
    if (early) {
        reasons.push_back("the frames end " + FormatDuration(*early) +
                          " before the announced end " + FormatLocalTime(summary.end));
    }
    if (!f.backwards.empty()) {
        reasons.push_back(std::to_string(f.backwards.size()) + " time jump(s) backwards");
    }
    // Without frames the reason at the top already covers this, so it is not given twice.
    if (f.frames > 0 && f.keyFrames == 0) {
        reasons.push_back("no key frame: nothing can be decoded");
    }
    const auto disordered =
        f.sectionTableUnreadable ? std::nullopt : OutOfTimeOrder(summary.sections);
    if (disordered) {
        reasons.push_back("sections out of time order: section " + std::to_string(*disordered) +
                          " starts before section " + std::to_string(*disordered - 1));
    }
    for (const auto& [section, offset] : f.misplacedSections) {
        reasons.push_back("section " + std::to_string(section) + "'s offset " +
                          std::to_string(offset) +
                          (offset >= f.endOffset ? " lies past the last whole record"
                                                 : " is not the start of a record"));
    }
    return reasons;
}

// Leaps and frames outside the sections are summed up in one note each, while empty sections get a
// note apiece.
std::vector<std::string> CheckNotes(const RecordingSummary& summary, const RecordFindings& f) {
    std::vector<std::string> notes;
    if (!f.leaps.empty()) {
        notes.push_back(std::to_string(f.leaps.size()) +
                        " time jump(s) forward longer than every gap between sections");
    }
    if (f.outsideSections > 0) {
        notes.push_back(std::to_string(f.outsideSections) + " frame(s) outside every section");
    }
    for (const int s : f.emptySections) {
        notes.push_back("section " + std::to_string(s) + " holds no frame");
    }
    // EndsEarlyBy corrects for the same shift, so a header in another zone shows up here and not
    // as an early end.
    if (const auto shift = ZoneShift(summary)) {
        notes.push_back(ZoneShiftText(*shift));
    }
    return notes;
}

}  // namespace localplayer
