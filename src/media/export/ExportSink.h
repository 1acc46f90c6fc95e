// Writes the frames the player hands out into the muxer, as the export plan
// places them: the video packets as they are, the audio as it is or through
// the AAC encoder. Runs on the player's worker thread; the main thread reads
// the counters and, once playback has ended, calls Finish.
#ifndef LOCALPLAYER_MEDIA_EXPORT_EXPORT_SINK_H
#define LOCALPLAYER_MEDIA_EXPORT_EXPORT_SINK_H

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AacEncoder.h"
#include "AudioEncodeThread.h"
#include "AudioTimeline.h"
#include "ClockTrack.h"
#include "ExportPlan.h"
#include "FrameSink.h"
#include "MediaMuxer.h"
#include "PayloadFormat.h"
#include "PlannedRecordWalk.h"

namespace localplayer {

struct ExportStreams {
    int video = -1;
    bool everyFrameKey = false;              // Motion JPEG
    bool lengthPrefixed = false;             // H.264: start codes become lengths here
    int audio = -1;                          // -1: no audio
    AudioFormat audioFormat;                 // of the payloads
    AacEncoder* aac = nullptr;               // null: the payloads go in as they are
    AudioEncodeThread* aacThread = nullptr;  // runs `aac`
    ClockTrack* clock = nullptr;             // null: no clock track
};

class ExportSink : public FrameSink {
public:
    // Stops `player` once the plan's last record is written, pauses it when
    // a write failed. `records` gives the plan's records as they come.
    // `subject` names the output in errors.
    ExportSink(std::string subject, const ExportPlan& plan, PlannedRecordWalk& records,
               MediaMuxer& muxer, const ExportStreams& streams, LocalPlayerInterface& player);
    ~ExportSink() override;
    ExportSink(const ExportSink&) = delete;
    ExportSink& operator=(const ExportSink&) = delete;

    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                 std::span<const unsigned char> audio) override;

    // Records of the plan written so far.
    long long Written() const { return m_next.load(); }
    long long VideoFrames() const { return m_videoFrames.load(); }
    bool Done() const { return m_done.load(); }
    bool Failed() const { return m_failed.load(); }
    // Audio left out to keep the sound in step with the pictures, in ms;
    // read once the export has ended.
    long long TrimmedAudioMs() const;
    // The cause of the failure in words.
    std::string Failure() const;
    // Writes what the encoder holds and the container's index; throws
    // MediaError.
    void Finish();

private:
    bool Matches(const PlannedRecord& planned, const _DECODEINFO& info) const;
    void Write(const PlannedRecord& planned, std::span<const unsigned char> video,
               std::span<const unsigned char> audio);
    bool WriteVideo(const PlannedRecord& planned, std::span<const unsigned char> video);
    bool WriteAudio(const PlannedRecord& planned, std::span<const unsigned char> audio);
    bool CatchUpAudio(const PlannedRecord& planned);
    void Fail(const std::string& why);
    void FailAudio();

    std::string m_subject;
    const ExportPlan& m_plan;
    PlannedRecordWalk& m_records;
    std::optional<PlannedRecord> m_planned;  // the next one to write
    MediaMuxer& m_muxer;
    ExportStreams m_streams;
    LocalPlayerInterface& m_player;
    AVPacket* m_packet = nullptr;
    std::vector<unsigned char> m_converted;
    std::optional<AudioTimeline> m_audioTimeline;
    // The start of the last sound given to the AAC thread, and whether all
    // of it has reached the muxer since.
    long long m_lastAudioMs = 0;
    bool m_audioDrained = true;
    bool m_started = false;
    std::atomic<long long> m_next{0};
    std::atomic<long long> m_videoFrames{0};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    mutable std::mutex m_failureMutex;
    std::string m_failure;
};

}  // namespace localplayer

#endif
