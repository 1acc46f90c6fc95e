// Every video and audio payload of a recording decoded with FFmpeg's
// libraries, as `ffmpeg -v error -f null -` decodes them, naming each frame
// that does not decode cleanly. FFmpeg's log lines while a payload decodes
// are that frame's, kept and counted, never printed. Single-threaded
// decoding, so that each line belongs to the payload that caused it; one
// check at a time per process, as FFmpeg's log callback is global.
#ifndef LOCALPLAYER_MEDIA_CHECK_DECODE_CHECK_H
#define LOCALPLAYER_MEDIA_CHECK_DECODE_CHECK_H

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SampleFormat.h"

namespace localplayer {

enum class PayloadStream { Video, Audio };

struct UndecodableFrame {
    PayloadStream stream = PayloadStream::Video;
    long long frame = 0;  // the record's number in the file, from 1
    std::int64_t offset = 0;
    long long timeMs = 0;          // the record's time, in ms since 1970
    std::string reason;            // FFmpeg's first complaint, or the decode call's error
    std::vector<std::string> log;  // every line FFmpeg logged for it
};

// Frames of one stream that fail one after another, as one damaged stretch:
// no frame of that stream between them decodes cleanly.
struct UndecodableSpan {
    PayloadStream stream = PayloadStream::Video;
    long long firstFrame = 0;
    long long lastFrame = 0;
    std::int64_t fromOffset = 0;
    std::int64_t toOffset = 0;  // the end of the last frame's record
    long long fromMs = 0;
    long long toMs = 0;
    long long frames = 0;
};

// The audio payloads' format as the recording describes it.
struct AudioPayloads {
    std::optional<SampleFormat> format;  // nothing: not a format the decoder library plays
    std::string why;                     // then, the cause
};

struct DecodeFindings {
    bool decoded = false;  // false when no codec could be told from the payloads
    std::string codec;
    long long videoFrames = 0;
    std::optional<SampleFormat> audioFormat;    // the format the audio payloads decoded in
    std::string audioWhy;                       // why they were not, when there are some
    long long audioFrames = 0;                  // records that carry audio
    long long audioDecoded = 0;                 // of them, the payloads decoded
    std::vector<UndecodableFrame> undecodable;  // in file order
    std::vector<UndecodableSpan> spans;         // by their first frame
    long long logLines = 0;
    // The reports of a build without FFmpeg count too.
    long long Undecodable(PayloadStream stream) const {
        return std::count_if(undecodable.begin(), undecodable.end(),
                             [&](const UndecodableFrame& f) { return f.stream == stream; });
    }
    long long Spans(PayloadStream stream) const {
        return std::count_if(spans.begin(), spans.end(),
                             [&](const UndecodableSpan& s) { return s.stream == stream; });
    }
};

class DecodeCheck {
public:
    // `salvage`: the records as salvage finds them, whatever the header says.
    static DecodeFindings Run(const std::string& path, const AudioPayloads& audio,
                              bool salvage = false);
};

}  // namespace localplayer

#endif
