// What `check` prints about a recording: text, or JSON.
#ifndef LOCALPLAYER_CLI_CHECK_REPORT_H
#define LOCALPLAYER_CLI_CHECK_REPORT_H

#include <nlohmann/json.hpp>
#include <ostream>

#include "RecordCheck.h"

namespace lpcli {

void PrintCheck(std::ostream& out, const RecordingSummary& summary, const RecordFindings& f,
                bool verbose);
nlohmann::ordered_json CheckJson(const RecordingSummary& summary, const RecordFindings& f);

}  // namespace lpcli

#endif
