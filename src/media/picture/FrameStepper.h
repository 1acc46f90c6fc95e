// Brings the decoder instance to the picture of a chosen frame record: a
// seek to a key frame at or before it, then single frames (PlayOneFrame) up
// to it. The records come from the reader's record index, which
// follows the player's rules, so the caller knows where each seek and each
// single frame lands. Runs on the main thread; the monitor counts the frames
// the player reports.
#ifndef LOCALPLAYER_MEDIA_PICTURE_FRAME_STEPPER_H
#define LOCALPLAYER_MEDIA_PICTURE_FRAME_STEPPER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LocalPlayerInterface.h"
#include "PlaybackMonitor.h"
#include "RecordWindows.h"
#include "reader/RecordIndex.h"

class ZEB_FileStream;

namespace localplayer {

class FrameStepper {
public:
    // `firstVideoMs` is set when the records begin at a key frame after the
    // first video frame of the file: that frame's time.
    FrameStepper(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                 std::vector<RecordInfo> records,
                 std::optional<long long> firstVideoMs = std::nullopt);
    // The records of windows that a walk of the whole run planned, numbered
    // in it: the player stands before its first record, the first with
    // enough video is number `firstVideo`, at `firstVideoMs`. The times of
    // pictures come from the walk, not from PictureAt or LastPicture.
    FrameStepper(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                 RecordWindows records, std::size_t firstVideo, long long firstVideoMs);
    ~FrameStepper();
    FrameStepper(const FrameStepper&) = delete;
    FrameStepper& operator=(const FrameStepper&) = delete;

    // The first record with enough video for the seek to count from it, whose
    // time is the zero point of every time given relative to the recording.
    std::optional<long long> FirstVideoMs() const;
    // The last record with video at or after the first key frame.
    std::optional<std::size_t> LastPicture() const;
    // The first record with video at or after `unixMs` that can be decoded:
    // one at or after a key frame. Nothing when there is none.
    std::optional<std::size_t> PictureAt(long long unixMs) const;
    const RecordInfo& Record(std::size_t index) const { return m_records[index]; }
    // The key frame from which the picture of record `index` decodes.
    std::optional<std::size_t> KeyAtOrBefore(std::size_t index) const;

    std::size_t Records() const { return m_records.size(); }
    const RecordWindows& Held() const { return m_records; }
    // Lets the records before the key frame of record `index` go, once no
    // picture before it is asked for.
    void Release(std::size_t index);
    // Lets every record before `below` go; those asked for again are read
    // from the file.
    void Trim(std::size_t below) { m_records.Trim(below); }

    // Runs between single frames; a front end throws from it to stop.
    void SetPoll(std::function<void()> poll) { m_poll = std::move(poll); }
    // Hands frames over until record `index` is the last one sent. Throws
    // PictureError when playback ends or stalls on the way.
    void Show(std::size_t index);
    // The player was moved by others: it hands over record `next` next, and
    // the monitor has counted `counted` frames.
    void Resume(std::size_t next, long long counted);
    std::size_t Next() const { return m_next; }
    // The record where a seek to `seconds` puts the player, as the reader's
    // own stream finds it; Records() when the seek finds no key frame.
    // Throws PictureError when the file cannot be read for it.
    std::size_t SeekLanding(long seconds) const;
    // Where the seek indexes are kept across runs (empty: nowhere), for the
    // stream that finds the landings; before the first SeekLanding.
    void UseKeyFrameCache(std::string directory) { m_cacheDirectory = std::move(directory); }

private:
    bool IsSeekFrame(std::size_t index) const;
    bool IsKey(std::size_t index) const;
    // Whole seconds from the first video frame, as the seek takes them.
    long SeekSeconds(std::size_t index) const;
    void Seek(long seconds);
    void StepOnce();

    LocalPlayerInterface& m_player;
    PlaybackMonitor& m_monitor;
    std::string m_path;
    RecordWindows m_records;
    std::optional<std::size_t> m_firstVideo;
    std::optional<long long> m_firstVideoMs;
    // The player stands before the first record: only a seek reaches them.
    bool m_beforeRecords = false;
    std::size_t m_next = 0;    // the record the player hands over next
    long long m_expected = 0;  // frames the monitor has counted once it catches up
    std::function<void()> m_poll;
    // The reader's stream over the file, opened at the first SeekLanding: it
    // keeps the key frames its seeks passed, so later ones are lookups.
    mutable std::unique_ptr<ZEB_FileStream> m_seeker;
    std::string m_cacheDirectory;
};

}  // namespace localplayer

#endif
