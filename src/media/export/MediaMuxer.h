// An MP4 or Matroska file written by FFmpeg's muxers into an OutputFile, so
// that it appears complete or not at all. Streams, the creation time and the
// chapters go in before Start; packets after it, on any one thread at a time.
#ifndef LOCALPLAYER_MEDIA_EXPORT_MEDIA_MUXER_H
#define LOCALPLAYER_MEDIA_EXPORT_MEDIA_MUXER_H

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExportPlan.h"
#include "OutputFile.h"
#include "WriteBehind.h"

namespace localplayer {

// The ticks a second of an MP4 file's video track.
inline constexpr int kMp4VideoTimescale = 1000;

// The longest time between two samples of one MP4 track whose clock ticks
// `ticksPerSecond` times a second: its sample durations have 32 bits.
inline constexpr long long LongestMp4StepMs(long long ticksPerSecond) {
    return (0x7FFFFFFFLL / ticksPerSecond) * 1000;
}

// FFmpeg's text for an error code.
std::string FfmpegErrorText(int code);

class MediaMuxer {
public:
    // `container`: "mp4" or "matroska"; `checksums` writes Matroska's CRC-32
    // elements. Throws MediaError naming the output.
    MediaMuxer(OutputFile& file, const std::string& container, bool checksums = false);
    ~MediaMuxer();
    MediaMuxer(const MediaMuxer&) = delete;
    MediaMuxer& operator=(const MediaMuxer&) = delete;

    // Whether the container takes the codec; FF_COMPLIANCE_UNOFFICIAL also
    // counts what it keeps under a compatibility tag (G.711 in Matroska).
    bool Takes(AVCodecID codec, int compliance = FF_COMPLIANCE_NORMAL) const;
    // True when encoders for this container must put their parameters into
    // the stream's extradata.
    bool WantsGlobalHeader() const;
    // Returns the stream's index; packets for it come in `timeBase`.
    int AddStream(const AVCodecParameters& parameters, AVRational timeBase);
    // The wall-clock time of the first exported frame.
    void SetCreationTime(long long unixMs);
    void SetChapters(const std::vector<PlannedChapter>& chapters);
    // Writes the header; throws MediaError.
    void Start();

    // Takes the packet's data as it is (no copy) unless `interleave`, which
    // lets the muxer order the packets of several streams. False once a
    // write failed; Failure says why. Any thread; one write at a time.
    bool Write(AVPacket& packet, int stream, bool interleave);
    // Writes what remains and the index; throws MediaError.
    void Finish();
    std::string Failure() const;

private:
    static int WritePacket(void* opaque, uint8_t* data, int size);
    static int64_t SeekTo(void* opaque, int64_t offset, int whence);
    [[noreturn]] void Throw(const std::string& what, int code) const;
    bool IsMp4() const;

    OutputFile& m_file;
    bool m_checksums;
    // For plain files: the writes leave the muxing thread.
    std::optional<WriteBehind> m_behind;
    AVFormatContext* m_context = nullptr;
    std::vector<AVRational> m_timeBases;
    // The video copy and the audio encoder write from threads of their own.
    mutable std::mutex m_writeMutex;
    std::string m_failure;
};

}  // namespace localplayer

#endif
