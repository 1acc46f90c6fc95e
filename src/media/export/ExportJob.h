// One recording exported to one MP4 or Matroska file through the player's
// exported interface: decode mode off, the frames through the send-frame
// callback, as `extract` takes them. Run makes the file or nothing; the
// counters may be read from another thread for a progress bar.
#ifndef LOCALPLAYER_CLI_EXPORT_JOB_H
#define LOCALPLAYER_CLI_EXPORT_JOB_H

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "Commands.h"
#include "ExportReport.h"

namespace lpcli {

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
};

class ExportJob {
public:
    // `note` prints a line on standard error; it may be called from the
    // thread that runs Run.
    ExportJob(ExportRequest request, std::function<void(const std::string&)> note);

    // Failures come back in the result, never as exceptions, except
    // UsageError for a time of no accepted form.
    ExportResult Run();

    const std::string& Input() const { return m_request.input; }
    long long RecordsWritten() const { return m_written.load(); }
    // 0 until the plan is made.
    long long RecordsPlanned() const { return m_planned.load(); }
    bool Finished() const { return m_finished.load(); }

private:
    void Export(ExportResult& result);

    ExportRequest m_request;
    std::function<void(const std::string&)> m_note;
    std::atomic<long long> m_written{0};
    std::atomic<long long> m_planned{0};
    std::atomic<bool> m_finished{false};
};

}  // namespace lpcli

#endif
