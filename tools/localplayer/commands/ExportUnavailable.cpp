// `export` in a build without FFmpeg's libraries, which the Windows build
// and the stand-in decoder build are.
#include "CommandError.h"
#include "Commands.h"

namespace localplayer {

int RunExport(const ExportOptions&) {
    throw CommandError("export",
                       "this build of localplayer has no FFmpeg libraries to write MP4 "
                       "or Matroska; extract writes the raw streams");
}

}  // namespace localplayer
