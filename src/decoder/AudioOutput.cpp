#include "AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr int kSpeedNormal = 0;
// Sound gathered before a device starts (or restarts after running dry), so
// that frames arriving a little late do not break it up.
constexpr int kStartMs = 60;
// A frame further than this from the one before, either way, starts the
// sound afresh; audio and video records a little out of order do not.
constexpr std::int64_t kJumpMs = 1000;
// The device's own buffer: about 20 ms.
constexpr int kDeviceBuffersPerSecond = 50;

// SDL's audio subsystem is counted by SDL itself, but neither its start nor
// the opening of devices may race; one lock guards both for the process.
std::mutex g_sdlMutex;

// SDL keeps its error text per thread and frees it by itself only for its
// own threads; the player's threads come and go with its recordings, so
// each SDL call here leaves the calling thread's state behind it.
SDL_AudioDeviceID OpenSdlDevice(const SDL_AudioSpec& wanted) {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // No changes allowed: SDL converts our samples to what the device takes.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_TLSCleanup();
    return device;
}

void CloseSdlDevice(SDL_AudioDeviceID device) {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_TLSCleanup();
}

Uint16 DeviceBufferFrames(int rate) {
    int frames = 64;
    while (frames < rate / kDeviceBuffersPerSecond && frames < 8192) frames *= 2;
    return static_cast<Uint16>(frames);
}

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
    if (m_device == 0 || !m_queued) return;
    SDL_PauseAudioDevice(m_device, 1);
    SDL_ClearQueuedAudio(m_device);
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
    if (m_device != 0) return true;
    if (m_deviceFailed) return false;
    m_deviceFailed = !OpenDevice();
    return !m_deviceFailed;
}

bool AudioOutput::OpenDevice() {
    if (!m_decoder.Open(*m_format)) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = m_format->rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(m_format->channels);
    wanted.samples = DeviceBufferFrames(m_format->rate);
    m_device = OpenSdlDevice(wanted);
    if (m_device == 0) m_decoder.Close();
    m_playing = false;
    m_queued = false;
    return m_device != 0;
}

void AudioOutput::CloseDevice() {
    if (m_device != 0) CloseSdlDevice(m_device);
    m_device = 0;
    m_decoder.Close();
}

void AudioOutput::Queue(const std::vector<std::int16_t>& samples) {
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::uint32_t queued = SDL_GetQueuedAudioSize(m_device);
    if (queued == 0 && m_playing) {
        // Ran dry: gather a lead again before playing on.
        SDL_PauseAudioDevice(m_device, 1);
        m_playing = false;
    }
    if (queued > 0 && queued + bytes > BytesFor(kMaxAheadMs)) {
        SDL_ClearQueuedAudio(m_device);
        queued = 0;
    }
    if (SDL_QueueAudio(m_device, samples.data(), bytes) != 0) return;
    m_queued = true;
    if (!m_playing && queued + bytes >= BytesFor(kStartMs)) {
        SDL_PauseAudioDevice(m_device, 0);
        m_playing = true;
    }
}

std::uint32_t AudioOutput::BytesFor(int ms) const {
    const std::int64_t frames = std::int64_t{m_format->rate} * ms / 1000;
    return static_cast<std::uint32_t>(frames * m_format->channels *
                                      static_cast<std::int64_t>(sizeof(std::int16_t)));
}
