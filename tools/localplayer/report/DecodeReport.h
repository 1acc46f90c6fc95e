// What `check --decode` adds to check's report: the frames that do not
// decode cleanly, span by span, as text and as JSON.
#ifndef TOOLS_LOCALPLAYER_REPORT_DECODE_REPORT_H
#define TOOLS_LOCALPLAYER_REPORT_DECODE_REPORT_H

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "DecodeCheck.h"

namespace localplayer {

// The result line's reason, or nothing when every frame decodes.
std::vector<std::string> DecodeDamage(const DecodeFindings& d);
void PrintDecode(std::ostream& out, const DecodeFindings& d, bool verbose);
// Without a decode: the report says the pictures were not decoded.
void PrintNotDecoded(std::ostream& out);
nlohmann::ordered_json DecodeJson(const DecodeFindings& d);

}  // namespace localplayer

#endif
