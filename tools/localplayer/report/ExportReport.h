// What `export` reports for each recording: a line, or a JSON object in
// the manner of `info --json`, and the summary of many.
#ifndef TOOLS_LOCALPLAYER_REPORT_EXPORT_REPORT_H
#define TOOLS_LOCALPLAYER_REPORT_EXPORT_REPORT_H

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ExportResult.h"

namespace localplayer {

// "wrote out.mp4: 1500 frames, 8.6 MiB, 1:15, 3 chapters"; for a failure
// "localplayer: FILE: cause".
std::string ExportLine(const ExportResult& result);
// "exported 2 of 3 recordings, 1 failed".
std::string ExportSummaryLine(const std::vector<ExportResult>& results);
nlohmann::ordered_json ExportJson(const ExportResult& result);

}  // namespace localplayer

#endif
