// The media of the decoding decoder library on Linux: FFmpeg's decoders, the
// picture drawn into an X11 window, snapshots as BMP, and sound.
#ifndef FFMPEG_MEDIA_H
#define FFMPEG_MEDIA_H

#include "AudioOutput.h"
#include "InstanceMedia.h"

class FfmpegMedia final : public InstanceMedia {
public:
    explicit FfmpegMedia(int encoderType);

    bool AttachWindow(HWND window) override;
    void DecodeVideo(const std::uint8_t* data, int length) override;
    void ShowPicture() override;
    bool CaptureBitmap(const char* path) override;
    bool SetZoom(int left, int top, int right, int bottom) override;
    void SetAudioFormat(const AudioFormat& format) override;
    void SetAudioEnabled(bool on) override;
    void SetVolume(int volume) override;
    void SubmitAudio(const std::uint8_t* data, int length, std::int64_t frameMs,
                     int speed) override;
    void Discontinue() override;

private:
    AudioOutput m_audio;
};

#endif
