/*
 * Serialises the calls on one instance and ties its media to its pacing clock. SendVideo decodes
 * under the lock, sleeps without it, then locks again to show the picture. Starting a stream,
 * seeking and an accepted speed change restart the count of frames since a jump and discontinue
 * the media, so old sound and decoding state do not run on into the new position.
 */
#include "DecoderInstance.h"

#include <thread>

DecoderInstance::DecoderInstance(int encoderType, int videoFormat)
    : m_media(InstanceMedia::Create(encoderType, videoFormat)) {}

bool DecoderInstance::AttachWindow(HWND window) {
    if (window == nullptr) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_media->AttachWindow(window);
}

void DecoderInstance::StartStream() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock.Reset();
    m_framesSinceJump = 0;
    m_media->Discontinue();
}

void DecoderInstance::SetAudioFormat(const AudioFormat& format) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_media->SetAudioFormat(format);
}

void DecoderInstance::SetAudio(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_media->SetAudioEnabled(on);
}

bool DecoderInstance::SetVolume(long volume) {
    // The range is checked before anything changes, so a refused volume leaves both the stored
    // value and the media as they were.
    if (volume < kMinVolume || volume > kMaxVolume) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_volume = volume;
    m_media->SetVolume(static_cast<int>(volume));
    return true;
}

long DecoderInstance::Volume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_volume;
}

bool DecoderInstance::SetSpeed(int speed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A speed the clock refuses returns here, without disturbing the running stream.
    if (!m_clock.SetSpeed(speed)) return false;
    m_framesSinceJump = 0;
    m_media->Discontinue();
    return true;
}

void DecoderInstance::NotifySeek() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock.Reset();
    m_framesSinceJump = 0;
    m_media->Discontinue();
}

void DecoderInstance::SendVideo(const std::uint8_t* data, int length, std::int64_t frameMs) {
    PacingClock::Clock::duration wait{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Unpaced playback decodes on several threads, pictures a few frames
        // late; every jump (Play, PlayOneFrame and Seek among them) ends that
        // and catches the picture up with the last frame sent.
        if (m_framesSinceJump < 2) ++m_framesSinceJump;
        // After a jump the first frame makes the count 1 and is decoded paced; the second makes it
        // 2 and allows unpaced decoding. The mode must be set before DecodeVideo, as it takes
        // effect with the next frame given.
        m_media->SetUnpaced(m_clock.Unpaced() && m_framesSinceJump >= 2);
        m_media->DecodeVideo(data, length);
        wait = m_clock.Pace(frameMs);
    }
    // The lock is released by now, so other calls may run during the sleep, even a seek or a zoom.
    if (wait > PacingClock::Clock::duration::zero()) std::this_thread::sleep_for(wait);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_media->ShowPicture();
}

void DecoderInstance::SendAudio(const std::uint8_t* data, int length, std::int64_t frameMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_media->SubmitAudio(data, length, frameMs, m_clock.Speed());
}

bool DecoderInstance::CaptureBitmap(const char* path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_media->CaptureBitmap(path);
}

bool DecoderInstance::SetZoom(int left, int top, int right, int bottom) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_media->SetZoom(left, top, right, bottom);
}
