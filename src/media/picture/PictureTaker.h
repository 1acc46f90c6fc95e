// The decoded picture of a chosen frame record, as the decoder library
// shows it: a decoder instance on the opened player, brought to the record
// by the frame stepper, whose shown picture the library writes as a bitmap.
// Every front end takes its pictures here, so that all land on one frame.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_TAKER_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_TAKER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FrameStepper.h"
#include "LocalPlayerInterface.h"
#include "PictureError.h"
#include "PicturePlan.h"
#include "PlaybackMonitor.h"
#include "reader/RecordIndex.h"

namespace localplayer {

// Sixteen pictures evenly over the times when no interval is given.
inline constexpr int kSheetPictures = 16;
// Enough for a sheet of a day's recording at one picture every four minutes.
inline constexpr std::size_t kMostThumbnails = 400;

class PictureTaker {
public:
    // `player` is open on `path`; `monitor` outlives its worker thread.
    // Throws PictureError when the recording has no key frame. `firstVideoMs`
    // as the frame stepper takes it.
    PictureTaker(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                 std::vector<RecordInfo> records,
                 std::optional<long long> firstVideoMs = std::nullopt);
    // The records of `plan`, a plan over the run that `outline` tells of:
    // its times come from them, not from At.
    PictureTaker(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                 PicturePlan& plan, const RunOutline& outline);
    ~PictureTaker();
    PictureTaker(const PictureTaker&) = delete;
    PictureTaker& operator=(const PictureTaker&) = delete;

    FrameStepper& Stepper() { return m_stepper; }
    // Unix milliseconds of the first video frame, from which times count.
    long long FirstMs() const { return m_firstMs; }
    // Milliseconds from the first video frame to the last picture.
    long long LastOffset() const { return m_lastOffset; }
    // The first picture at or after `offset` milliseconds from the first
    // video frame; nothing when there is none.
    std::optional<std::size_t> At(long long offset) const;
    // Makes the decoder instance; before the first Take.
    void Start();
    // The picture of record `index` as a Windows bitmap's bytes.
    std::vector<std::uint8_t> Take(std::size_t index);

private:
    void MakeCapture();

    LocalPlayerInterface& m_player;
    PlaybackMonitor& m_monitor;
    std::string m_path;
    FrameStepper m_stepper;
    long long m_firstMs = 0;
    long long m_lastOffset = 0;
    std::filesystem::path m_capture;
};

// Why a recording gives no picture.
PictureError NoKeyFrame(const std::string& path);
// Why no picture lies at or after Unix milliseconds `unixMs`, the last at `lastMs`.
PictureError NoPictureAfter(const std::string& path, long long unixMs, long long lastMs);

// "2024-01-15 08:00:10.040": a record's local time to the millisecond.
std::string RecordTimeText(const RecordInfo& r);

}  // namespace localplayer

#endif
