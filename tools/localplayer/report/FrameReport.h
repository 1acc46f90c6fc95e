// What `frames` prints per frame record and in total.
#ifndef TOOLS_LOCALPLAYER_REPORT_FRAME_REPORT_H
#define TOOLS_LOCALPLAYER_REPORT_FRAME_REPORT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace localplayer {

// One record as the player hands it to the send-frame callback.
struct FrameRow {
    long long index = 0;  // from 1, in file order
    int timeSec = 0;
    int timeMs = 0;
    int videoLength = 0;
    int audioLength = 0;
    int videoParam1 = 0;
    int videoParam2 = 0;
    int videoParam3 = 0;
    int sectionNo = 0;
    long long offset = -1;  // of the record in the file; -1 unknown
    int keyFrame = -1;      // 1 key frame, 0 not, -1 unknown
};

struct FrameTotals {
    long long frames = 0;
    long long videoFrames = 0;
    long long audioFrames = 0;
    long long outsideSections = 0;  // frames with a negative section number
    std::uint64_t videoBytes = 0;
    std::uint64_t audioBytes = 0;
    long long firstMs = 0;  // times of the first and the last frame
    long long lastMs = 0;
};

void AddFrame(FrameTotals& totals, const FrameRow& row);

std::string FrameHeading();
std::string FrameLine(const FrameRow& row);
std::string TotalsLine(const FrameTotals& totals);
nlohmann::ordered_json FrameJson(const FrameRow& row);
nlohmann::ordered_json TotalsJson(const FrameTotals& totals);

}  // namespace localplayer

#endif
