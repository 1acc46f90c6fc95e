// What `check` prints about a recording: text, or JSON.
#ifndef TOOLS_LOCALPLAYER_REPORT_CHECK_REPORT_H
#define TOOLS_LOCALPLAYER_REPORT_CHECK_REPORT_H

#include <nlohmann/json.hpp>
#include <ostream>

#include "DecodeCheck.h"
#include "RecordCheck.h"

namespace localplayer {

// `decode` is what decoding every frame found, or null when it did not run.
void PrintCheck(std::ostream& out, const RecordingSummary& summary, const RecordFindings& f,
                const DecodeFindings* decode, bool verbose);
nlohmann::ordered_json CheckJson(const RecordingSummary& summary, const RecordFindings& f,
                                 const DecodeFindings* decode);

}  // namespace localplayer

#endif
