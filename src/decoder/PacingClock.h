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
// the speed, has passed on the wall clock. No frame waits longer than
// kMaxWait, so a gap of hours between sections is not waited out; a frame
// whose time goes backwards or is due more than kMaxWait ahead (or behind)
// anchors the clock afresh.
#ifndef PACING_CLOCK_H
#define PACING_CLOCK_H

#include <chrono>
#include <cstdint>

class PacingClock {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kSpeedNormal = 0;
    static constexpr int kMaxSpeedStep = 16;
    static constexpr int kSpeedUnpaced = 100;
    static constexpr std::chrono::milliseconds kMaxWait{200};

    static bool IsValidSpeed(int speed);

    // False for a speed that is not valid; the speed stays as it was.
    bool SetSpeed(int speed);
    int Speed() const { return m_speed; }
    bool Unpaced() const { return m_speed == kSpeedUnpaced; }

    // The next frame anchors the clock afresh.
    void Reset() { m_anchored = false; }

    // How long the frame at frameMs waits before it is shown; moves the clock on.
    Clock::duration Pace(std::int64_t frameMs);

private:
    void Anchor(std::int64_t frameMs, Clock::time_point wall);

    int m_speed = kSpeedNormal;
    bool m_anchored = false;
    Clock::time_point m_anchorWall{};
    std::int64_t m_anchorMs = 0;
    std::int64_t m_lastMs = 0;
};

#endif
