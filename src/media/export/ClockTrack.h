// A subtitle track that shows each exported picture's local date and time
// with milliseconds, so that any player shows when a frame was recorded:
// WebVTT in Matroska, mov_text (3GPP timed text) in MP4. One cue a picture,
// lasting as long as the picture does.
#ifndef LOCALPLAYER_MEDIA_EXPORT_CLOCK_TRACK_H
#define LOCALPLAYER_MEDIA_EXPORT_CLOCK_TRACK_H

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <vector>

#include "ExportPlan.h"
#include "MediaMuxer.h"

namespace localplayer {

class ClockTrack {
public:
    // Adds the stream; before the muxer starts. Throws MediaError naming
    // `subject`.
    ClockTrack(const std::string& subject, MediaMuxer& muxer, bool mp4);
    ~ClockTrack();
    ClockTrack(const ClockTrack&) = delete;
    ClockTrack& operator=(const ClockTrack&) = delete;

    // The cue of a planned picture. False when the muxer failed.
    bool Write(const PlannedRecord& picture);

private:
    MediaMuxer& m_muxer;
    bool m_mp4;
    int m_stream = -1;
    AVPacket* m_packet = nullptr;
    std::vector<unsigned char> m_cue;
};

}  // namespace localplayer

#endif
