#include <iostream>

#include "CommandError.h"
#include "Commands.h"
#include "InfoReport.h"
#include "Recording.h"

namespace lpcli {

int RunInfo(const InfoOptions& options) {
    Recording recording(options.file);
    RecordingSummary summary = recording.Describe();
    recording.ReadDescriptions(summary);
    if (options.json) {
        std::cout << InfoJson(summary, options.timeline).dump(2) << '\n';
    } else {
        PrintInfo(std::cout, summary, options.timeline);
    }
    return kExitOk;
}

}  // namespace lpcli
