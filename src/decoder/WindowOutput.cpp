/*
 * Turns each picture into one window-sized image and sends that image to the server. Attach must
 * succeed first: it connects if need be and takes the window's visual and depth, from which Show
 * builds the image through MakeImage and PickLayout. Later pictures reuse the image until the
 * window's size changes. Requests run asynchronously, so XErrorTrap::SyncOk follows those whose
 * outcome matters; a failed window query or put sets m_window to 0, and Show then does nothing
 * until the next Attach.
 */
#include "WindowOutput.h"

#include "PictureFit.h"
#include "XErrorTrap.h"

#include <X11/Xutil.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

WindowOutput::~WindowOutput() { CloseDisplay(); }

void WindowOutput::CloseDisplay() {
    if (m_display == nullptr) return;
    if (XErrorTrap::Lost(m_display)) {
        // Xlib leaves a lost connection locked: any call on it, closing it
        // too, would wait for ever. Only our side of the image is freed, and
        // the connection's few kilobytes stay.
        m_shmAttached = false;
        FreeImage();
        if (m_gc != nullptr) XErrorTrap::KeepWithLost(m_display, m_gc);
    } else {
        // The image and context go while the connection still works, and the sync collects their
        // errors before the display is closed and no longer watched.
        FreeImage();
        if (m_gc != nullptr) XFreeGC(m_display, m_gc);
        XErrorTrap::SyncOk(m_display);
        XCloseDisplay(m_display);
    }
    XErrorTrap::Forget(m_display);
    m_gc = nullptr;
    m_window = 0;
    m_display = nullptr;
}

// A lost connection is closed, and the next Attach opens another.
bool WindowOutput::OpenDisplay() {
    if (m_display != nullptr && !XErrorTrap::Lost(m_display)) return true;
    CloseDisplay();
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) return false;
    XErrorTrap::Watch(m_display);
    m_canShm = XShmQueryExtension(m_display) == True;
    return true;
}

bool WindowOutput::Attach(unsigned long windowId) {
    if (!OpenDisplay()) return false;
    // The image was made for the old window's visual and depth, which the new one may not share.
    FreeImage();
    if (m_gc != nullptr) XFreeGC(m_display, m_gc);
    m_gc = nullptr;
    m_window = 0;
    XWindowAttributes attributes{};
    const Status got = XGetWindowAttributes(m_display, windowId, &attributes);
    // SyncOk stands first so that it runs even when got is 0: it clears the recorded failure,
    // which would otherwise be blamed on the next request.
    if (!XErrorTrap::SyncOk(m_display) || got == 0) return false;
    m_visual = attributes.visual;
    m_depth = attributes.depth;
    m_gc = XCreateGC(m_display, windowId, 0, nullptr);
    if (!XErrorTrap::SyncOk(m_display)) {
        if (XErrorTrap::Lost(m_display)) {
            XErrorTrap::KeepWithLost(m_display, m_gc);
        } else {
            XFreeGC(m_display, m_gc);
        }
        m_gc = nullptr;
        return false;
    }
    // Set last, so a window counts as attached only once its graphics context exists.
    m_window = windowId;
    m_lastW = -1;
    return true;
}

// Order matters: the server detaches, the sync waits until it has, then our mapping goes and the
// image last. A plain image has a null shmaddr, and XDestroyImage frees its pixels too.
void WindowOutput::FreeImage() {
    if (m_image == nullptr) return;
    if (m_shmAttached) {
        XShmDetach(m_display, &m_shm);
        XErrorTrap::SyncOk(m_display);
        m_shmAttached = false;
    }
    if (m_shm.shmaddr != nullptr) {
        shmdt(m_shm.shmaddr);
        m_shm = XShmSegmentInfo{};
        m_image->data = nullptr;
    }
    XDestroyImage(m_image);
    m_image = nullptr;
}

bool WindowOutput::MakeImage(int width, int height) {
    FreeImage();
    if (m_canShm) {
        m_image =
            XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr,
                            &m_shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (m_image != nullptr) {
            const std::size_t bytes = static_cast<std::size_t>(m_image->bytes_per_line) * height;
            m_shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            void* address = m_shm.shmid >= 0 ? shmat(m_shm.shmid, nullptr, 0) : nullptr;
            if (address != nullptr && address != reinterpret_cast<void*>(-1)) {
                m_shm.shmaddr = m_image->data = static_cast<char*>(address);
                m_shm.readOnly = False;
                XShmAttach(m_display, &m_shm);
                // The attach must be answered before the segment is marked for removal below, and
                // only the answer tells whether the server could map it.
                m_shmAttached = XErrorTrap::SyncOk(m_display);
            }
            // Marked for removal at once: it goes when both sides detach.
            if (m_shm.shmid >= 0) shmctl(m_shm.shmid, IPC_RMID, nullptr);
            if (m_shmAttached) return PickLayout();
            // A server on another machine cannot share memory: plain images then.
            m_canShm = false;
            // Leaves shmaddr null, so that FreeImage does not take the plain image made below for
            // a shared one. m_canShm stays false until OpenDisplay connects anew, so later sizes
            // skip the attempt.
            FreeImage();
        }
    }
    // Four bytes a pixel cover each accepted layout, padding included: 101 pixels of 16 bits take
    // 202 bytes, padded to 204, out of 404. XDestroyImage releases the pixels with free, hence
    // calloc.
    char* pixels = static_cast<char*>(std::calloc(static_cast<std::size_t>(width) * height, 4));
    if (pixels == nullptr) return false;
    m_image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0, pixels,
                           static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (m_image == nullptr) {
        std::free(pixels);
        return false;
    }
    return PickLayout();
}

namespace {

// The layout of an image's pixels, false for one that is not drawn into.
bool LayoutOf(const XImage* image, PictureConverter::Layout& layout) {
    using Layout = PictureConverter::Layout;
    // The masks describe a pixel as a number, byte_order how it lies in memory: 0xRRGGBB is stored
    // blue first under LSBFirst, and as an unused byte, then red, under MSBFirst.
    const bool lsb = image->byte_order == LSBFirst;
    const unsigned long red = image->red_mask, green = image->green_mask, blue = image->blue_mask;
    if (image->bits_per_pixel == 32 && red == 0xff0000 && green == 0xff00 && blue == 0xff) {
        layout = lsb ? Layout::Bgr0 : Layout::Xrgb;
    } else if (image->bits_per_pixel == 16 && red == 0xf800 && green == 0x7e0 && blue == 0x1f) {
        layout = lsb ? Layout::Rgb565Le : Layout::Rgb565Be;
    } else if (image->bits_per_pixel == 16 && red == 0x7c00 && green == 0x3e0 && blue == 0x1f) {
        layout = lsb ? Layout::Rgb555Le : Layout::Rgb555Be;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// True colour: 24-bit in 32-bit pixels as X servers give it today, and the
// 15/16-bit pixels of remote and VNC sessions. Other visuals are not drawn
// into.
bool WindowOutput::PickLayout() {
    if (!LayoutOf(m_image, m_layout)) {
        FreeImage();
        return false;
    }
    std::memset(m_image->data, 0,
                static_cast<std::size_t>(m_image->bytes_per_line) * m_image->height);
    m_lastW = -1;
    return true;
}

void WindowOutput::Show(const AVFrame* picture, const PictureRect& source) {
    if (m_window == 0 || picture == nullptr) return;
    XWindowAttributes attributes{};
    const Status got = XGetWindowAttributes(m_display, m_window, &attributes);
    if (!XErrorTrap::SyncOk(m_display) || got == 0) {
        // The window is gone: draw nothing more.
        m_window = 0;
        return;
    }
    const int windowW = attributes.width;
    const int windowH = attributes.height;
    if (windowW <= 0 || windowH <= 0) return;
    if (m_image == nullptr || m_image->width != windowW || m_image->height != windowH) {
        if (!MakeImage(windowW, windowH)) return;
    }
    const PicturePlace place = FitPicture(picture, source, windowW, windowH);
    const int x = place.x, y = place.y, w = place.width, h = place.height;
    // Pixels of the old place would otherwise stay visible in the new bars.
    if (x != m_lastX || y != m_lastY || w != m_lastW || h != m_lastH) {
        std::memset(m_image->data, 0,
                    static_cast<std::size_t>(m_image->bytes_per_line) * m_image->height);
        m_lastX = x, m_lastY = y, m_lastW = w, m_lastH = h;
    }
    // At x 10, y 20, with 3200 bytes a row and 4 a pixel, the picture starts 20 * 3200 + 10 * 4 =
    // 64040 bytes in. Convert gets the full row length, so its rows step over the bars.
    auto* at = reinterpret_cast<std::uint8_t*>(m_image->data) +
               static_cast<std::ptrdiff_t>(y) * m_image->bytes_per_line +
               std::ptrdiff_t{x} * PictureConverter::BytesPerPixel(m_layout);
    if (!m_converter.Convert(picture, source, m_layout, w, h, at, m_image->bytes_per_line)) return;
    Put();
}

// The whole image goes out, bars included. False asks for no completion event, since the sync
// below does the waiting.
void WindowOutput::Put() {
    const auto width = static_cast<unsigned>(m_image->width);
    const auto height = static_cast<unsigned>(m_image->height);
    if (m_shmAttached) {
        XShmPutImage(m_display, m_window, m_gc, m_image, 0, 0, 0, 0, width, height, False);
    } else {
        XPutImage(m_display, m_window, m_gc, m_image, 0, 0, 0, 0, width, height);
    }
    // The image is reused for the next picture: the server must be done with it.
    if (!XErrorTrap::SyncOk(m_display)) m_window = 0;
}
