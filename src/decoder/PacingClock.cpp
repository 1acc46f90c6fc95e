#include "PacingClock.h"

#include <cmath>

bool PacingClock::IsValidSpeed(int speed) {
    return speed == kSpeedUnpaced || (speed >= -kMaxSpeedStep && speed <= kMaxSpeedStep);
}

bool PacingClock::SetSpeed(int speed) {
    if (!IsValidSpeed(speed)) return false;
    m_speed = speed;
    m_anchored = false;
    return true;
}

void PacingClock::Anchor(std::int64_t frameMs, Clock::time_point wall) {
    m_anchored = true;
    m_anchorWall = wall;
    m_anchorMs = frameMs;
    m_lastMs = frameMs;
}

PacingClock::Clock::duration PacingClock::Pace(std::int64_t frameMs) {
    const Clock::time_point now = Clock::now();
    if (m_speed == kSpeedUnpaced) {
        m_anchored = false;
        return Clock::duration::zero();
    }
    if (!m_anchored || frameMs < m_lastMs) {
        Anchor(frameMs, now);
        return Clock::duration::zero();
    }
    // Elapsed frame time scaled by 2^-speed, in microseconds of wall time.
    const double dueUs = std::ldexp(static_cast<double>(frameMs - m_anchorMs) * 1000.0, -m_speed);
    const double nowUs = std::chrono::duration<double, std::micro>(now - m_anchorWall).count();
    const double waitUs = dueUs - nowUs;
    const double boundUs = std::chrono::duration<double, std::micro>(kMaxWait).count();
    if (waitUs > boundUs || waitUs < -boundUs) {
        // A jump ahead or a stall behind: wait no more than the bound, then
        // take this frame as the new anchor.
        Anchor(frameMs, now + (waitUs > 0 ? kMaxWait : Clock::duration::zero()));
        return waitUs > 0 ? Clock::duration(kMaxWait) : Clock::duration::zero();
    }
    m_lastMs = frameMs;
    if (waitUs <= 0) return Clock::duration::zero();
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(waitUs));
}
