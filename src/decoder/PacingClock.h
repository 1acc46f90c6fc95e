// Paces video frames by their time stamps, because the player hands frames
// over as fast as they are accepted.
//
// Speed:
//   0                  normal speed
//   1 .. 16            2^n times faster
//   -1 .. -16          2^-n times slower
//   kSpeedUnpaced      as fast as possible: frames are never waited for
//   any other value    rejected; the speed stays as it was
//
// The first video frame after a start, a seek, a speed change or a time jump
// anchors the clock; each later frame waits until its time stamp, scaled by
// the speed, has passed on the wall clock. A frame out of line with the
// clock (its time goes backwards, or it is due more than kMaxBehind ahead or
// behind) is a discontinuity: it is shown at once and never waited for. When
// the next frame is in line with the old clock, that one frame was an
// outlier and the clock goes on; when it is in line with the outlier, the
// stream jumped there (a gap between sections, a stall) and the outlier
// anchors the clock afresh.
#ifndef LOCALPLAYER_DECODER_PACING_CLOCK_H
#define LOCALPLAYER_DECODER_PACING_CLOCK_H

#include <chrono>
#include <cstdint>

class PacingClock {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kSpeedNormal = 0;
    static constexpr int kMaxSpeedStep = 16;
    static constexpr int kSpeedUnpaced = 100;
    // How far a frame may be off the clock and still be in line.
    static constexpr std::chrono::milliseconds kMaxOffset{200};

    static bool IsValidSpeed(int speed);

    // False for a speed that is not valid; the speed stays as it was.
    bool SetSpeed(int speed);
    int Speed() const { return m_speed; }
    bool Unpaced() const { return m_speed == kSpeedUnpaced; }

    // The next frame anchors the clock afresh.
    void Reset() { m_anchored = false; }

    // How long the frame at frameMs waits before it is shown; moves the clock on.
    Clock::duration Pace(std::int64_t frameMs) { return Pace(frameMs, Clock::now()); }
    // The same with the wall clock given.
    Clock::duration Pace(std::int64_t frameMs, Clock::time_point now);

private:
    void Anchor(std::int64_t frameMs, Clock::time_point wall);
    // Microseconds from now until frameMs is due on a clock anchored at (ms, wall).
    double WaitUs(std::int64_t frameMs, std::int64_t ms, Clock::time_point wall,
                  Clock::time_point now) const;
    static bool InLine(double waitUs);
    static Clock::duration Wait(double waitUs);

    int m_speed = kSpeedNormal;
    bool m_anchored = false;
    Clock::time_point m_anchorWall{};
    std::int64_t m_anchorMs = 0;
    std::int64_t m_lastMs = 0;
    // The frame out of line that was last shown at once, and when.
    bool m_outlier = false;
    std::int64_t m_outlierMs = 0;
    Clock::time_point m_outlierWall{};
};

#endif
