// SDL's audio queue as the sound device (one SDL device per instance).
#ifndef LOCALPLAYER_DECODER_SDL_SOUND_DEVICE_H
#define LOCALPLAYER_DECODER_SDL_SOUND_DEVICE_H

#include "SoundDevice.h"

// Owns an opened SDL device and the audio subsystem reference taken with it; the destructor gives
// both back, so copies are forbidden, as a second owner would close the device again.
class SdlSoundDevice final : public SoundDevice {
public:
    explicit SdlSoundDevice(std::uint32_t device) : m_device(device) {}
    ~SdlSoundDevice() override;
    SdlSoundDevice(const SdlSoundDevice&) = delete;
    SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

    void Pause(bool paused) override;
    void Clear() override;
    std::uint32_t QueuedBytes() override;
    bool Queue(const std::int16_t* samples, std::uint32_t bytes) override;

private:
    std::uint32_t m_device;
};

#endif
