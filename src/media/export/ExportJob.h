// One recording exported to one MP4 or Matroska file through the player's
// exported interface: decode mode off, the frames through the send-frame
// callback, as `extract` takes them. Run makes the file or nothing; the
// counters may be read from another thread for a progress bar.
#ifndef LOCALPLAYER_MEDIA_EXPORT_EXPORT_JOB_H
#define LOCALPLAYER_MEDIA_EXPORT_EXPORT_JOB_H

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "ExportResult.h"
#include "RangeOptions.h"

namespace localplayer {

struct ExportRequest {
    std::string input;
    std::filesystem::path output;
    std::string container;  // "mp4" or "matroska"
    RangeOptions range;
    bool closeGaps = false;
    bool noAudio = false;
    bool overwrite = false;
    bool checksums = false;  // Matroska's CRC-32 elements
    bool clock = false;      // a subtitle track of each frame's wall-clock time
    // The records of the salvage scan, straight from the file, without the
    // recording's description (its sections and audio format).
    bool salvage = false;
};

// What a job tells its host on the way, all on the thread that runs Run.
// Each may be empty.
struct ExportCallbacks {
    // A line to show: where the export starts, what it leaves out.
    std::function<void(const std::string&)> note;
    // Something the file lacks of the recording, about `subject` (most often
    // the recording's path): audio left out, a gap shortened, a cut-off end.
    std::function<void(const std::string& subject, const std::string& text)> warning;
    // A line of detail (where times count from), for a host that shows them.
    std::function<void(const std::string&)> detail;
    // Asked about ten times a second with the frame records written and
    // planned (0 until the plan is made); true stops the export, which then
    // leaves no file and a result that says it was cancelled.
    std::function<bool(long long written, long long planned)> cancel;
};

class ExportJob {
public:
    ExportJob(ExportRequest request, ExportCallbacks callbacks);

    // Failures come back in the result, never as exceptions, except
    // RequestError for a time of no accepted form.
    ExportResult Run();

    const std::string& Input() const { return m_request.input; }
    long long RecordsWritten() const { return m_written.load(); }
    // 0 until the plan is made.
    long long RecordsPlanned() const { return m_planned.load(); }
    bool Finished() const { return m_finished.load(); }

private:
    void Export(ExportResult& result);
    void Note(const std::string& text) const;
    bool CancelAsked() const;

    ExportRequest m_request;
    ExportCallbacks m_callbacks;
    std::atomic<long long> m_written{0};
    std::atomic<long long> m_planned{0};
    std::atomic<bool> m_finished{false};
};

}  // namespace localplayer

#endif
