// Every video payload of a recording decoded with FFmpeg's libraries, as
// `ffmpeg -v error -f null -` decodes them, naming each frame that does not
// decode cleanly. FFmpeg's log lines while a payload decodes are that
// frame's, kept and counted, never printed. Single-threaded decoding, so
// that each line belongs to the payload that caused it; one check at a time
// per process, as FFmpeg's log callback is global.
#ifndef LOCALPLAYER_MEDIA_DECODE_CHECK_H
#define LOCALPLAYER_MEDIA_DECODE_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace lpcli {

struct UndecodableFrame {
    long long frame = 0;  // the record's number in the file, from 1
    std::int64_t offset = 0;
    long long timeMs = 0;          // the record's time, in ms since 1970
    std::string reason;            // FFmpeg's first complaint, or the decode call's error
    std::vector<std::string> log;  // every line FFmpeg logged for it
};

// Frames that fail one after another, as one damaged stretch.
struct UndecodableSpan {
    long long firstFrame = 0;
    long long lastFrame = 0;
    std::int64_t fromOffset = 0;
    std::int64_t toOffset = 0;  // the end of the last frame's record
    long long fromMs = 0;
    long long toMs = 0;
    long long frames = 0;
};

struct DecodeFindings {
    bool decoded = false;  // false when no codec could be told from the payloads
    std::string codec;
    long long videoFrames = 0;
    std::vector<UndecodableFrame> undecodable;
    std::vector<UndecodableSpan> spans;
    long long logLines = 0;
};

class DecodeCheck {
public:
    static DecodeFindings Run(const std::string& path);
};

}  // namespace lpcli

#endif
