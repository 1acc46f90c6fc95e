/*
 * Opens a recording through the player, finds words for a failed open, and fills a summary either
 * from the player or from the records' own times. The constructor separates files that cannot be
 * read from readable ones whose description does not hold up. OpenUnlessSalvaged relies on that
 * split: only the second kind lets a caller go on without a Recording and take the summary from
 * SalvagedSummary.
 */
#include "Recording.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "MediaError.h"
#include "check/RecordCheck.h"

namespace localplayer {
namespace {

std::string ExtensionOf(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

// Why the file itself cannot be read, or nothing when it can.
std::string UnreadableCause(const std::string& path) {
    // With an error_code, status reports a failure in its result instead of throwing, so this
    // function can answer in words.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        return "cannot open recording: no such file";
    }
    // Tested before fopen, which on POSIX systems can open a directory for reading.
    if (std::filesystem::is_directory(status)) {
        return "cannot open recording: it is a directory";
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return errno == EACCES ? "cannot open recording: permission denied"
                               : "cannot open recording: " + std::string(std::strerror(errno));
    }
    // Reading one byte is enough to tell an empty file from one with content.
    const bool empty = std::fgetc(file) == EOF;
    std::fclose(file);
    return empty ? "cannot open recording: the file is empty" : "";
}

// Codes without a case of their own, PLAY_ERR_OPEN_FAILED among them, count as NotOpened.
MediaFailure OpenFailureKind(int code) {
    switch (code) {
        case PLAY_ERR_NULL_PATH:
            return MediaFailure::NullPath;
        case PLAY_ERR_UNSUPPORTED_FILE:
            return MediaFailure::UnsupportedFile;
        default:
            return MediaFailure::NotOpened;
    }
}

}  // namespace

std::string OpenFailureCause(const std::string& path, int code) {
    if (code == PLAY_ERR_UNSUPPORTED_FILE) {
        const std::string ext = ExtensionOf(path);
        return ext.empty() ? "unsupported file type (no extension): expected .qrd or .kt7"
                           : "unsupported file type '" + ext + "': expected .qrd or .kt7";
    }
    // The causes go from the most exact to the most general: the file itself, then a tag that does
    // not fit the format, then a text chosen by format alone.
    if (code == PLAY_ERR_OPEN_FAILED) {
        const std::string unreadable = UnreadableCause(path);
        if (!unreadable.empty()) {
            return unreadable;
        }
        if (const auto mismatch = FormatMismatch(FormatOf(path), TopTag(path))) {
            return "cannot open recording: " + *mismatch;
        }
        return FormatOf(path) == "kt7"
                   ? "cannot open recording: not a valid indexed recording or unreadable"
                   : "cannot open recording: not a valid chunked recording or unreadable";
    }
    if (code == PLAY_ERR_NULL_PATH) {
        return "cannot open recording: no path given";
    }
    return "cannot open recording: the player reported " + std::to_string(code);
}

// Builds a RecordIndex for this one read, so a caller needs only the path and the record.
std::vector<unsigned char> ReadVideoPayload(const std::string& path, const RecordInfo& r) {
    std::vector<unsigned char> payload;
    if (!RecordIndex(path).ReadVideo(r, payload)) {
        throw MediaError(path,
                         "cannot read the video of the frame at byte " + std::to_string(r.offset));
    }
    return payload;
}

namespace {

RecordingSummary SummaryWithoutSpan(const std::string& path) {
    RecordingSummary summary;
    summary.path = path;
    summary.format = FormatOf(path);
    return summary;
}

// Widens the span to cover one record. A negative start means that no record has been counted yet,
// so the first one sets it instead of being compared with it.
void IncludeInSpan(RecordingSummary& summary, const RecordInfo& r) {
    // Whole seconds around the records: the span counts in seconds.
    const long long start = r.TimeMs() / 1000;
    // Rounds up where the start rounds down: a record at 1500 ms spans seconds 1 to 2, one at
    // exactly 2000 ms spans 2 to 2.
    const long long end = (r.TimeMs() + 999) / 1000;
    summary.start = summary.start < 0 ? start : std::min(summary.start, start);
    summary.end = std::max(summary.end, end);
}

}  // namespace

// An empty list leaves the span as a new summary has it.
RecordingSummary SalvagedSummary(const std::string& path, const std::vector<RecordInfo>& records) {
    RecordingSummary summary = SummaryWithoutSpan(path);
    for (const RecordInfo& r : records) {
        IncludeInSpan(summary, r);
    }
    return summary;
}

RecordingSummary SalvagedSummary(const std::string& path, std::size_t& records,
                                 const std::function<bool()>& cancelled) {
    RecordingSummary summary = SummaryWithoutSpan(path);
    RecordIndex index(path, RecordIndex::Mode::Salvage);
    // Reset here and counted in place, so the caller has the number of records walked even when
    // Cancelled is thrown.
    records = 0;
    while (const auto r = index.Next()) {
        IncludeInSpan(summary, *r);
        // Asks about a cancel at records 4096, 8192 and so on, which keeps the question cheap on a
        // long walk.
        if (++records % 4096 == 0 && cancelled()) {
            throw Cancelled{};
        }
    }
    return summary;
}

// Catches UnreadableDescription only. A missing file, a directory or an unsupported type still
// throws with salvage asked, since there are no records to look for.
std::unique_ptr<Recording> OpenUnlessSalvaged(const std::string& path, bool salvage) {
    try {
        return std::make_unique<Recording>(path);
    } catch (const UnreadableDescription& e) {
        if (salvage) return nullptr;
        throw MediaError(path, e.Cause() + " (--salvage may recover its frames)",
                         MediaFailure::NotOpened);
    }
}

Recording::Recording(const std::string& path) : m_path(path) {
    const int code = m_player.Open(path.c_str());
    // This test must come before the general one: a file that can be read but does not open gets
    // the type that OpenUnlessSalvaged catches. As that type is a MediaError too, other callers
    // need no extra handler.
    if (code == PLAY_ERR_OPEN_FAILED && UnreadableCause(path).empty()) {
        throw UnreadableDescription(path, OpenFailureCause(path, code));
    }
    if (code != PLAY_OK) {
        throw MediaError(path, OpenFailureCause(path, code), OpenFailureKind(code));
    }
    // The indexed layout has no signature, so a chunked file named .kt7
    // opens with sections made up from its bytes.
    if (Indexed()) {
        if (const auto mismatch = FormatMismatch("kt7", TopTag(path))) {
            throw UnreadableDescription(path, *mismatch);
        }
    }
}

// Hands the player's two queries over as functions, so SummaryFrom needs no knowledge of the
// player.
RecordingSummary Recording::Describe() {
    return SummaryFrom(
        m_path,
        [this](long long& start, long long& end, int& count) {
            return m_player.GetFileInfo(start, end, count);
        },
        [this](int index, long long& start, long long& end) {
            return m_player.GetSectionInfo(index, start, end);
        });
}

// When InitModel fails, only descriptionsRead is set and the descriptions stay as they were. Video
// and audio are asked for separately, so a summary may end up with one and not the other.
void Recording::ReadDescriptions(RecordingSummary& summary) {
    summary.descriptionsRead = m_player.InitModel(true, true);
    if (!summary.descriptionsRead) {
        return;
    }
    VideoDecodeInfo video{};
    if (m_player.GetFileVideoInfo(&video) == PLAY_OK) {
        summary.video = VideoDescription{video.videoFormat, video.encoderType};
    }
    AduioParam audio{};
    if (m_player.GetFileAudioInfo(&audio) == PLAY_OK) {
        summary.audio = AudioDescription{audio.audioParam1, audio.audioParam2, audio.audioParam3,
                                         audio.audioParam4};
    }
}

void Recording::SeekTo(long seconds) {
    if (m_player.Seek(seconds)) {
        return;
    }
    const std::string what = "cannot seek to " + std::to_string(seconds) + " s: ";
    long long start = -1;
    long long end = -1;
    int count = 0;
    // The seek has already failed; the sections are asked for only to choose the message, and both
    // ways throw.
    if (!m_player.GetFileInfo(start, end, count) || count == 0) {
        throw MediaError(m_path, what + "the recording has no sections to search");
    }
    throw MediaError(m_path, what + "no key frame at or after it");
}

}  // namespace localplayer
