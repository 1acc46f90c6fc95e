// The media of the decoding decoder library: FFmpeg's decoders, the picture
// drawn into the host's window (X11 on Linux, GDI on Windows), snapshots as
// BMP, and sound.
#ifndef LOCALPLAYER_DECODER_FFMPEG_MEDIA_H
#define LOCALPLAYER_DECODER_FFMPEG_MEDIA_H

#include "AudioOutput.h"
#include "BitmapWriter.h"
#include "InstanceMedia.h"
#include "PictureConverter.h"
#include "VideoDecoder.h"

#if defined(_WIN32)
#include "GdiWindowOutput.h"
using PlatformWindowOutput = GdiWindowOutput;
#else
#include "WindowOutput.h"
using PlatformWindowOutput = WindowOutput;
#endif

class FfmpegMedia final : public InstanceMedia {
public:
    explicit FfmpegMedia(int encoderType);

    bool AttachWindow(HWND window) override;
    void DecodeVideo(const std::uint8_t* data, int length) override;
    void SetUnpaced(bool on) override;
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
    static constexpr int kWindowFrameThreads = 4;

    // The zoom rectangle when it lies inside the picture, the whole picture otherwise.
    PictureRect ShownRect(const AVFrame* picture) const;
    void Redraw();
    // The picture of the last frame sent, shown.
    void CatchUpPicture();

    VideoDecoder m_video;
    PlatformWindowOutput m_window;
    BitmapWriter m_bitmap;
    AudioOutput m_audio;
    // All zero: the whole picture.
    PictureRect m_zoom;
    bool m_pictureDue = false;
};

#endif
