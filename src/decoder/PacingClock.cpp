/*
 * Turns time stamps into waits by measuring each frame against an anchor, a pair of frame time and
 * wall time. A frame that does not fit is remembered with its arrival time as a second, tentative
 * anchor, which the next frame confirms or discards. The caller does the waiting.
 */
#include "PacingClock.h"

#include <cmath>

bool PacingClock::IsValidSpeed(int speed) {
    return speed == kSpeedUnpaced || (speed >= -kMaxSpeedStep && speed <= kMaxSpeedStep);
}

bool PacingClock::SetSpeed(int speed) {
    if (!IsValidSpeed(speed)) return false;
    m_speed = speed;
    // The old anchor's elapsed time would otherwise be rescaled at the new speed and look like a
    // jump.
    m_anchored = false;
    return true;
}

void PacingClock::Anchor(std::int64_t frameMs, Clock::time_point wall) {
    m_anchored = true;
    m_outlier = false;
    m_anchorWall = wall;
    m_anchorMs = frameMs;
    m_lastMs = frameMs;
}

// Elapsed frame time scaled by 2^-speed, less the wall time gone by.
double PacingClock::WaitUs(std::int64_t frameMs, std::int64_t ms, Clock::time_point wall,
                           Clock::time_point now) const {
    // A frame 40 ms after the anchor is due after 20 ms at speed 1 and after 80 ms at speed -1.
    const double dueUs = std::ldexp(static_cast<double>(frameMs - ms) * 1000.0, -m_speed);
    return dueUs - std::chrono::duration<double, std::micro>(now - wall).count();
}

bool PacingClock::InLine(double waitUs) {
    const double boundUs = std::chrono::duration<double, std::micro>(kMaxOffset).count();
    return waitUs <= boundUs && waitUs >= -boundUs;
}

PacingClock::Clock::duration PacingClock::Wait(double waitUs) {
    if (waitUs <= 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(waitUs));
}

PacingClock::Clock::duration PacingClock::Pace(std::int64_t frameMs, Clock::time_point now) {
    if (m_speed == kSpeedUnpaced) {
        m_anchored = false;
        return Clock::duration::zero();
    }
    if (!m_anchored) {
        Anchor(frameMs, now);
        return Clock::duration::zero();
    }
    const double waitUs = WaitUs(frameMs, m_anchorMs, m_anchorWall, now);
    if (frameMs >= m_lastMs && InLine(waitUs)) {
        m_lastMs = frameMs;
        m_outlier = false;
        return Wait(waitUs);
    }
    // With the clock near 1000 ms, a frame at 5000 is shown at once; one at 5040 arriving 10 ms
    // later waits 30 ms at normal speed and makes 5000 the anchor.
    if (m_outlier && frameMs >= m_outlierMs) {
        const double sinceOutlierUs = WaitUs(frameMs, m_outlierMs, m_outlierWall, now);
        if (InLine(sinceOutlierUs)) {
            Anchor(m_outlierMs, m_outlierWall);
            m_lastMs = frameMs;
            return Wait(sinceOutlierUs);
        }
    }
    m_outlier = true;
    m_outlierMs = frameMs;
    m_outlierWall = now;
    return Clock::duration::zero();
}
