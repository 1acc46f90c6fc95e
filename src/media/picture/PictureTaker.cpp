/*
 * Gets a record's picture by having the player write it to a temporary bitmap file and reading
 * that file back. Both constructors settle the first video frame's time and the last picture's
 * offset, and throw when there is none. Start must create the decoder and attach the monitor
 * before Take moves the stepper to a record. Callers work in offsets from the first video frame,
 * which At turns into record numbers for Take.
 */
#include "PictureTaker.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "PictureError.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

// The player's fastest speed: single frames are not paced, and this keeps
// any pacing out of the way too.
constexpr int kUnpaced = 100;
// A Windows bitmap starts with a 14-byte file header and a 40-byte info header.
constexpr std::size_t kBitmapHeaders = 54;

// A missing, unreadable or shortened file gives an empty vector, which the size check in Take
// turns into an error.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    std::vector<std::uint8_t> bytes(ec ? 0 : static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        bytes.clear();
    }
    return bytes;
}

}  // namespace

PictureError NoKeyFrame(const std::string& path) {
    return PictureError(path, "no picture: the recording has no key frame");
}

PictureError NoPictureAfter(const std::string& path, long long unixMs, long long lastMs) {
    return PictureError(
        path, "no picture at or after " + FormatLocalTimeMs(unixMs / 1000, unixMs % 1000) +
                  ": the last lies at " + FormatLocalTimeMs(lastMs / 1000, lastMs % 1000));
}

std::string RecordTimeText(const RecordInfo& r) { return FormatLocalTimeMs(r.timeSec, r.timeMs); }

PictureTaker::PictureTaker(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                           std::vector<RecordInfo> records, std::optional<long long> firstVideoMs)
    : m_player(player),
      m_monitor(monitor),
      m_path(std::move(path)),
      m_stepper(player, monitor, m_path, std::move(records), firstVideoMs) {
    const auto first = m_stepper.FirstVideoMs();
    const auto last = m_stepper.LastPicture();
    if (!first || !last) throw NoKeyFrame(m_path);
    m_firstMs = *first;
    // With the first video frame at 5000 ms and the last picture at 65040, the offset is 60040.
    m_lastOffset = m_stepper.Record(*last).TimeMs() - m_firstMs;
    MakeCapture();
}

// The plan's records are moved out, so the caller keeps only its picture numbers and end. The
// fallback of 0 lets the stepper be built before the body rejects an outline without a picture.
PictureTaker::PictureTaker(LocalPlayerInterface& player, PlaybackMonitor& monitor, std::string path,
                           PicturePlan& plan, const RunOutline& outline)
    : m_player(player),
      m_monitor(monitor),
      m_path(std::move(path)),
      m_stepper(player, monitor, m_path, std::move(plan.records), outline.firstVideo.value_or(0),
                outline.firstVideoMs) {
    if (!outline.HasPicture()) throw NoKeyFrame(m_path);
    m_firstMs = outline.firstVideoMs;
    m_lastOffset = outline.lastPictureMs - m_firstMs;
    MakeCapture();
}

void PictureTaker::MakeCapture() {
    // The decoder library writes the picture it shows to a file of ours,
    // read back at once.
    std::random_device seed;
    // The random number keeps takers running at once from sharing a file; one taker reuses its
    // name for every picture.
    m_capture = std::filesystem::temp_directory_path() /
                ("localplayer-snapshot-" + std::to_string(seed()) + ".bmp");
}

PictureTaker::~PictureTaker() {
    // The error code form keeps the destructor from throwing, also when no file is left.
    std::error_code ec;
    std::filesystem::remove(m_capture, ec);
}

std::optional<std::size_t> PictureTaker::At(long long offset) const {
    return m_stepper.PictureAt(m_firstMs + offset);
}

void PictureTaker::Start() {
    if (!m_player.InitModel(true, true)) {
        throw PictureError(m_path, "cannot create a decoder instance");
    }
    m_player.SetSpeed(kUnpaced);
    // Until this the monitor hears of no frames, and waits on it would only time out.
    m_monitor.Attach(m_player);
}

std::vector<std::uint8_t> PictureTaker::Take(std::size_t index) {
    m_stepper.Show(index);
    std::string path = m_capture.string();
    const int result = m_player.CaptureBitmap(path.data());
    std::vector<std::uint8_t> bytes =
        result == PLAY_OK ? ReadFile(m_capture) : std::vector<std::uint8_t>{};
    std::error_code ec;
    // Deleted before the check below, so that a failed capture cannot leave a file to pass for the
    // next record's picture.
    std::filesystem::remove(m_capture, ec);
    // The size is tested first, as the bytes may be empty.
    if (bytes.size() < kBitmapHeaders || bytes[0] != 'B' || bytes[1] != 'M') {
        throw PictureError(m_path, "no picture at " + RecordTimeText(m_stepper.Record(index)) +
                                       ": the decoder library wrote none");
    }
    return bytes;
}

}  // namespace localplayer
