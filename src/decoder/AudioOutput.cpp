#include "AudioOutput.h"

#include <algorithm>

namespace {

constexpr int kSpeedNormal = 0;
// Sound gathered before a device starts (or restarts after running dry), so
// that frames arriving a little late do not break it up.
constexpr int kStartMs = 60;
// A frame further than this from the one before, either way, starts the
// sound afresh; audio and video records a little out of order do not.
constexpr std::int64_t kJumpMs = 1000;
void ApplyVolume(std::vector<std::int16_t>& samples, int volume) {
    if (volume == AudioOutput::kMaxVolume) return;
    for (std::int16_t& s : samples) {
        s = static_cast<std::int16_t>(s * volume / AudioOutput::kMaxVolume);
    }
}

}  // namespace

AudioOutput::~AudioOutput() { CloseDevice(); }

void AudioOutput::SetFormat(int codec, int sampleRate, int channels, int bitsPerSample) {
    const std::optional<SampleFormat> format =
        SampleFormat::FromParams(codec, sampleRate, channels, bitsPerSample);
    if (format == m_format) return;
    CloseDevice();
    m_format = format;
    m_deviceFailed = false;
}

void AudioOutput::SetEnabled(bool on) {
    if (!on) Flush();
    // Turning sound on again tries a device that failed before.
    if (on && !m_enabled) m_deviceFailed = false;
    m_enabled = on;
}

void AudioOutput::SetVolume(int volume) { m_volume = std::clamp(volume, 0, kMaxVolume); }

void AudioOutput::Submit(const std::uint8_t* data, int length, std::int64_t frameMs, int speed) {
    FollowTime(frameMs);
    if (!Audible(speed)) {
        Flush();
        return;
    }
    if (!EnsureDevice()) return;
    if (!m_decoder.Decode(data, length, m_samples) || m_samples.empty()) return;
    ApplyVolume(m_samples, m_volume);
    Queue(m_samples);
}

void AudioOutput::Flush() {
    if (m_device == nullptr || !m_queued) return;
    m_device->Pause(true);
    m_device->Clear();
    m_playing = false;
    m_queued = false;
}

bool AudioOutput::Audible(int speed) const {
    return m_enabled && m_format.has_value() && speed == kSpeedNormal;
}

void AudioOutput::FollowTime(std::int64_t frameMs) {
    if (m_lastMs && (frameMs < *m_lastMs - kJumpMs || frameMs > *m_lastMs + kJumpMs)) Flush();
    m_lastMs = frameMs;
}

bool AudioOutput::EnsureDevice() {
    if (m_device != nullptr) return true;
    if (m_deviceFailed) return false;
    m_deviceFailed = !OpenDevice();
    return !m_deviceFailed;
}

bool AudioOutput::OpenDevice() {
    if (!m_decoder.Open(*m_format)) return false;
    m_device = SoundDevice::Open(m_format->rate, m_format->channels);
    if (m_device == nullptr) m_decoder.Close();
    m_playing = false;
    m_queued = false;
    return m_device != nullptr;
}

void AudioOutput::CloseDevice() {
    m_device.reset();
    m_decoder.Close();
}

void AudioOutput::Queue(const std::vector<std::int16_t>& samples) {
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::uint32_t queued = m_device->QueuedBytes();
    if (queued == 0 && m_playing) {
        // Ran dry: gather a lead again before playing on.
        m_device->Pause(true);
        m_playing = false;
    }
    if (queued > 0 && queued + bytes > BytesFor(kMaxAheadMs)) {
        m_device->Clear();
        queued = 0;
    }
    if (!m_device->Queue(samples.data(), bytes)) return;
    m_queued = true;
    if (!m_playing && queued + bytes >= BytesFor(kStartMs)) {
        m_device->Pause(false);
        m_playing = true;
    }
}

std::uint32_t AudioOutput::BytesFor(int ms) const {
    const std::int64_t frames = std::int64_t{m_format->rate} * ms / 1000;
    return static_cast<std::uint32_t>(frames * m_format->channels *
                                      static_cast<std::int64_t>(sizeof(std::int16_t)));
}
