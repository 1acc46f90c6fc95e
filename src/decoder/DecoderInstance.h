// One decoder instance: its settings, its pacing clock and its media. Every
// call takes the instance's own lock, which is never held while a frame
// waits for its time, so a snapshot or a volume change from another thread
// is answered while a frame waits.
#ifndef LOCALPLAYER_DECODER_DECODER_INSTANCE_H
#define LOCALPLAYER_DECODER_DECODER_INSTANCE_H

#include "InstanceMedia.h"
#include "PacingClock.h"

#include <cstdint>
#include <memory>
#include <mutex>

class DecoderInstance {
public:
    static constexpr long kMinVolume = 0;
    static constexpr long kMaxVolume = 100;

    DecoderInstance(int encoderType, int videoFormat);

    bool AttachWindow(HWND window);
    void StartStream();
    void SetAudioFormat(const AudioFormat& format);
    void SetAudio(bool on);
    bool SetVolume(long volume);
    long Volume();
    bool SetSpeed(int speed);
    void NotifySeek();
    // Decodes, waits until the frame is due, then shows it.
    void SendVideo(const std::uint8_t* data, int length, std::int64_t frameMs);
    void SendAudio(const std::uint8_t* data, int length, std::int64_t frameMs);
    bool CaptureBitmap(const char* path);
    bool SetZoom(int left, int top, int right, int bottom);

private:
    std::mutex m_mutex;
    std::unique_ptr<InstanceMedia> m_media;
    PacingClock m_clock;
    long m_volume = kMaxVolume;
    // Video frames since the last start, seek or speed change: a single frame
    // step sends one, so from the second on the stream plays on.
    int m_framesSinceJump = 0;
};

#endif
