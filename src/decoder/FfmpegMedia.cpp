#include "FfmpegMedia.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstdint>

std::unique_ptr<InstanceMedia> InstanceMedia::Create(int encoderType, int /*videoFormat*/) {
    return std::make_unique<FfmpegMedia>(encoderType);
}

// The encoder type is only a hint: each payload says what it is.
FfmpegMedia::FfmpegMedia(int /*encoderType*/) {}

bool FfmpegMedia::AttachWindow(HWND window) {
#if defined(_WIN32)
    if (!m_window.Attach(window)) return false;
#else
    // On Linux the handle is an X11 window id cast to the handle type.
    const auto id = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window));
    if (!m_window.Attach(id)) return false;
#endif
    // A window shows flat-out pictures; few threads keep them close behind.
    m_video.SetFrameThreadLimit(kWindowFrameThreads);
    m_video.Sync();
    Redraw();
    return true;
}

void FfmpegMedia::DecodeVideo(const std::uint8_t* data, int length) {
    m_pictureDue = m_video.Decode(data, length);
}

// The decoder changes its threading with the next frame it is given.
void FfmpegMedia::SetUnpaced(bool on) { m_video.SetUnpaced(on); }

void FfmpegMedia::CatchUpPicture() {
    if (m_video.Sync()) Redraw();
}

void FfmpegMedia::ShowPicture() {
    if (!m_pictureDue) return;
    m_pictureDue = false;
    Redraw();
}

void FfmpegMedia::Redraw() {
    const AVFrame* picture = m_video.Picture();
    if (picture != nullptr && m_window.Attached()) m_window.Show(picture, ShownRect(picture));
}

PictureRect FfmpegMedia::ShownRect(const AVFrame* picture) const {
    const PictureRect whole{0, 0, picture->width, picture->height};
    if (m_zoom == PictureRect{} || m_zoom.right > whole.right || m_zoom.bottom > whole.bottom) {
        return whole;
    }
    return m_zoom;
}

bool FfmpegMedia::CaptureBitmap(const char* path) {
    CatchUpPicture();
    return m_bitmap.Write(m_video.Picture(), path);
}

bool FfmpegMedia::SetZoom(int left, int top, int right, int bottom) {
    const PictureRect zoom{left, top, right, bottom};
    if (zoom != PictureRect{}) {
        if (left < 0 || top < 0 || right <= left || bottom <= top) return false;
        // Before the first picture any rectangle that could lie inside one is kept.
        const AVFrame* picture = m_video.Picture();
        if (picture != nullptr && (right > picture->width || bottom > picture->height)) {
            return false;
        }
    }
    m_zoom = zoom;
    m_video.Sync();
    Redraw();
    return true;
}

void FfmpegMedia::SetAudioFormat(const AudioFormat& format) {
    m_audio.SetFormat(format.codec, format.sampleRate, format.channels, format.bitsPerSample);
}

void FfmpegMedia::SetAudioEnabled(bool on) { m_audio.SetEnabled(on); }

void FfmpegMedia::SetVolume(int volume) { m_audio.SetVolume(volume); }

void FfmpegMedia::SubmitAudio(const std::uint8_t* data, int length, std::int64_t frameMs,
                              int speed) {
    m_audio.Submit(data, length, frameMs, speed);
}

void FfmpegMedia::Discontinue() {
    m_video.SetUnpaced(false);
    // Without a window nobody sees the picture until the next frame or a
    // snapshot, which catch it up themselves.
    if (m_window.Attached()) CatchUpPicture();
    m_audio.Flush();
}
