/*
 * Moves a player to the picture of a numbered record by seeks and single-frame steps, and answers
 * which records hold pictures that can be decoded. Show finds the key frame, chooses between
 * seeking and stepping, then runs StepOnce until m_next has passed the record. m_next, m_expected
 * and m_beforeRecords mirror where the player stands, so code that moves the player by other means
 * has to call Resume before the next Show. Failures on the way are thrown as PictureError.
 */
#include "FrameStepper.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include "PictureError.h"
#include "reader/ZEB_FileStream.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

// One frame takes milliseconds; this leaves room for a slow disk or decoder.
constexpr std::chrono::seconds kFrameTimeout{30};

std::string TimeOf(const RecordInfo& r) { return FormatLocalTimeMs(r.timeSec, r.timeMs); }

}  // namespace

// A given firstVideoMs also sets m_beforeRecords, which makes the first Show seek: the player is
// then still ahead of record 0, and single steps would not match the numbering.
FrameStepper::FrameStepper(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                           std::vector<RecordInfo> records, std::optional<long long> firstVideoMs)
    : m_player(player),
      m_monitor(monitor),
      m_path(std::move(path)),
      m_records(std::move(records)),
      m_firstVideoMs(firstVideoMs),
      m_beforeRecords(firstVideoMs.has_value()) {
    for (std::size_t i = 0; i < m_records.size() && !m_firstVideo; ++i) {
        if (IsSeekFrame(i)) {
            m_firstVideo = i;
        }
    }
}

FrameStepper::FrameStepper(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                           RecordWindows records, std::size_t firstVideo, long long firstVideoMs)
    : m_player(player),
      m_monitor(monitor),
      m_path(std::move(path)),
      m_records(std::move(records)),
      m_firstVideo(firstVideo),
      m_firstVideoMs(firstVideoMs) {}

// Defined here because the header only declares ZEB_FileStream, and the unique_ptr needs the whole
// type to delete it.
FrameStepper::~FrameStepper() = default;

bool FrameStepper::IsSeekFrame(std::size_t index) const { return m_records[index].CountedVideo(); }

bool FrameStepper::IsKey(std::size_t index) const { return m_records[index].CountedKeyFrame(); }

// A time given at construction wins over that of the first counted record, which may lie later in
// the file.
std::optional<long long> FrameStepper::FirstVideoMs() const {
    if (!m_firstVideo) {
        return std::nullopt;
    }
    return m_firstVideoMs ? *m_firstVideoMs : m_records[*m_firstVideo].TimeMs();
}

// Only the last record with video needs a look: if no key frame precedes it, none precedes the
// earlier ones either.
std::optional<std::size_t> FrameStepper::LastPicture() const {
    for (std::size_t i = m_records.size(); i-- > 0;) {
        if (m_records[i].videoLength > 0) {
            return KeyAtOrBefore(i) ? std::optional<std::size_t>(i) : std::nullopt;
        }
    }
    return std::nullopt;
}

// A key frame earlier than unixMs still counts, since the pictures after it decode from it.
std::optional<std::size_t> FrameStepper::PictureAt(long long unixMs) const {
    bool afterKey = false;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        afterKey = afterKey || IsKey(i);
        if (afterKey && m_records[i].videoLength > 0 && m_records[i].TimeMs() >= unixMs) {
            return i;
        }
    }
    return std::nullopt;
}

// Counts down from index itself to 0; the decrement inside the test keeps the unsigned counter
// from wrapping.
std::optional<std::size_t> FrameStepper::KeyAtOrBefore(std::size_t index) const {
    for (std::size_t i = index + 1; i-- > 0;) {
        if (IsKey(i)) {
            return i;
        }
    }
    return std::nullopt;
}

void FrameStepper::Release(std::size_t index) {
    // Pictures of one run of frames share the records from its key frame.
    if (const auto key = KeyAtOrBefore(index)) m_records.Release(*key);
}

// Rounds down, so the seek never asks for a time after the key frame: 12,700 ms against a first
// video frame at 10,000 ms gives 2. A record earlier than that frame gives 0.
long FrameStepper::SeekSeconds(std::size_t index) const {
    const long long elapsed = m_records[index].TimeMs() - *FirstVideoMs();
    return elapsed > 0 ? static_cast<long>(elapsed / 1000) : 0;
}

std::size_t FrameStepper::SeekLanding(long seconds) const {
    if (!m_seeker) {
        auto stream = std::make_unique<ZEB_FileStream>();
        stream->UseKeyFrameCache(m_cacheDirectory);
        if (!stream->OpenFile(m_path.c_str())) {
            throw PictureError(m_path, "cannot read the recording to find where a seek lands");
        }
        // Kept only once the file is open, so a failed open leaves m_seeker empty and the next
        // call tries again.
        m_seeker = std::move(stream);
    }
    int reached = static_cast<int>(std::clamp<long>(seconds, 0, INT_MAX));
    if (!m_seeker->SeekToSecond(&reached)) {
        return m_records.size();
    }
    // The stream answers with a byte position, which is turned into a record number here.
    return m_records.AtOrAfter(m_seeker->GetPosition64());
}

// With a landing at record 100 and index 105, a player about to hand over 103 just steps on, while
// one at 40 or at 106 seeks first. Asking again for the picture just shown also seeks, as m_next
// is already past it.
void FrameStepper::Show(std::size_t index) {
    const std::optional<std::size_t> key = KeyAtOrBefore(index);
    if (!key) {
        throw PictureError(m_path, "no key frame before the picture at " + TimeOf(Record(index)));
    }
    const long seconds = SeekSeconds(*key);
    // Within the run of frames since the key frame, or before the key frame
    // and after where a seek would land, single frames get there sooner.
    if (m_beforeRecords || m_next > index || m_next < SeekLanding(seconds)) {
        Seek(seconds);
    }
    while (m_next <= index) {
        // Polled before the step, so an exception from it leaves m_next and m_expected in
        // agreement with the player.
        if (m_poll) {
            m_poll();
        }
        StepOnce();
    }
    // Checks the numbering against the time the monitor saw, in whole seconds, in case the seek
    // landed elsewhere than computed.
    if (m_monitor.State().second != Record(index).timeSec) {
        throw PictureError(m_path, "the player did not reach the picture at " +
                                       TimeOf(Record(index)) + " where its seek was expected");
    }
}

void FrameStepper::Resume(std::size_t next, long long counted) {
    m_next = next;
    m_expected = counted;
    m_beforeRecords = false;
}

void FrameStepper::Seek(long seconds) {
    if (!m_player.Seek(seconds)) {
        throw PictureError(m_path,
                           "the player could not seek to " + std::to_string(seconds) + " s");
    }
    m_next = SeekLanding(seconds);
    m_beforeRecords = false;
}

void FrameStepper::StepOnce() {
    // PlayOneFrame hands over records until one that carries video.
    std::size_t last = m_next;
    while (last < m_records.size() && m_records[last].videoLength == 0) {
        ++last;
    }
    // Records without video are counted too: with m_next at 10 and the next video in record 12,
    // the total grows by 3 and m_next becomes 13. The total runs on across seeks; only Resume sets
    // it anew.
    m_expected += static_cast<long long>(last - m_next) + 1;
    if (m_player.PlayOneFrame() != PLAY_OK || !m_monitor.WaitForFrames(m_expected, kFrameTimeout)) {
        throw PictureError(m_path, m_monitor.State().ended
                                       ? "playback ended before the picture was reached"
                                       : "the player handed over no frame within " +
                                             std::to_string(kFrameTimeout.count()) + " s");
    }
    m_next = last + 1;
}

}  // namespace localplayer
