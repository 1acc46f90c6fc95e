#include "SdlSoundDevice.h"

#include <SDL.h>

#include <mutex>

namespace {

// The device's own buffer: about 20 ms.
constexpr int kDeviceBuffersPerSecond = 50;

// SDL's audio subsystem is counted by SDL itself, but neither its start nor
// the opening of devices may race; one lock guards both for the process.
std::mutex g_sdlMutex;

Uint16 DeviceBufferFrames(int rate) {
    int frames = 64;
    while (frames < rate / kDeviceBuffersPerSecond && frames < 8192) frames *= 2;
    return static_cast<Uint16>(frames);
}

}  // namespace

// SDL keeps its error text per thread and frees it by itself only for its
// own threads; the player's threads come and go with its recordings, so
// each SDL call here leaves the calling thread's state behind it.
std::unique_ptr<SoundDevice> SoundDevice::Open(int rate, int channels) {
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = DeviceBufferFrames(rate);
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        // No changes allowed: SDL converts our samples to what the device takes.
        device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SDL_TLSCleanup();
    if (device == 0) return nullptr;
    return std::make_unique<SdlSoundDevice>(device);
}

SdlSoundDevice::~SdlSoundDevice() {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_TLSCleanup();
}

void SdlSoundDevice::Pause(bool paused) { SDL_PauseAudioDevice(m_device, paused ? 1 : 0); }

void SdlSoundDevice::Clear() { SDL_ClearQueuedAudio(m_device); }

std::uint32_t SdlSoundDevice::QueuedBytes() { return SDL_GetQueuedAudioSize(m_device); }

bool SdlSoundDevice::Queue(const std::int16_t* samples, std::uint32_t bytes) {
    return SDL_QueueAudio(m_device, samples, bytes) == 0;
}
