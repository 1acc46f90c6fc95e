// Fuzzes the decoder library's own calls on one instance drawing into a real
// X11 window (a private Xvfb, when there is one): the input is a script of
// payloads, zoom rectangles, snapshots, window resizes, speed changes and
// seeks. Besides the sanitizers it checks the calls' promises: a zoom that
// is empty or inverted is refused, a snapshot either fails and leaves no file
// or writes a whole 24-bit bitmap, and every call on a live handle answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "TestWindow.h"
#include "XvfbServer.h"
#include "ZeloDecoder.h"

namespace {

// Every frame has the same time, so that none waits for its turn.
constexpr int kFrameSec = 1700000000;
constexpr int kSpeeds[] = {0, 1, -1, 100, 4, 17};

// The window of the whole run; null without an X server.
test_support::TestWindow* Window() {
    static std::unique_ptr<test_support::TestWindow> window = [] {
        try {
            test_support::XvfbServer::Shared();
            return std::make_unique<test_support::TestWindow>(160, 90);
        } catch (const std::exception&) {
            return std::unique_ptr<test_support::TestWindow>();
        }
    }();
    return window.get();
}

std::filesystem::path SnapshotPath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("fuzz-decoder-calls-" + std::to_string(getpid()) + ".bmp");
    return path;
}

class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int Short() { return static_cast<std::int16_t>(Byte() | Byte() << 8); }
    // Up to length bytes of the script itself.
    std::vector<std::uint8_t> Bytes(std::size_t length) {
        const std::size_t taken = std::min(length, m_size - m_pos);
        std::vector<std::uint8_t> out(m_data + m_pos, m_data + m_pos + taken);
        m_pos += taken;
        return out;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::uint32_t Le32(const std::vector<char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}

// A whole bitmap: the header's size, rows of 24 bits padded to 4 bytes.
void CheckBitmap(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    FUZZ_CHECK(bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M', "a snapshot is a BMP");
    const std::uint32_t width = Le32(bytes, 18);
    const std::uint32_t height = Le32(bytes, 22);
    FUZZ_CHECK(width > 0 && width <= 8192 && height > 0 && height <= 8192,
               "a snapshot has the picture's size within the limits");
    const std::uint64_t stride = (std::uint64_t{width} * 3 + 3) / 4 * 4;
    FUZZ_CHECK(bytes.size() == 54 + stride * height, "a snapshot is whole");
}

void Snapshot(int handle) {
    const std::filesystem::path path = SnapshotPath();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (ZELO_CaptureBitmap(handle, path.string().c_str()) == 1) {
        CheckBitmap(path);
    } else {
        FUZZ_CHECK(!std::filesystem::exists(path), "a failed snapshot leaves no file");
    }
}

void Zoom(int handle, Script& script) {
    const int left = script.Short(), top = script.Short();
    const int right = script.Short(), bottom = script.Short();
    const int result = ZELO_SetDigitalZoom(handle, left, top, right, bottom);
    const bool whole = left == 0 && top == 0 && right == 0 && bottom == 0;
    if (!whole && (left < 0 || top < 0 || right <= left || bottom <= top)) {
        FUZZ_CHECK(result == 0, "an empty or inverted zoom is refused");
    }
    if (whole) FUZZ_CHECK(result == 1, "the whole picture can always be shown");
}

void Run(int handle, Script& script) {
    while (script.More()) {
        switch (script.Byte() % 6) {
            case 0: {
                const std::size_t length = static_cast<std::uint16_t>(script.Short());
                const std::vector<std::uint8_t> payload = script.Bytes(length);
                if (payload.empty()) break;
                FUZZ_CHECK(
                    ZELO_SendVideoFrame(handle, payload.data(), static_cast<int>(payload.size()), 0,
                                        0, 0, kFrameSec, 0, 0) == 1,
                    "every payload is accepted");
                break;
            }
            case 1:
                Zoom(handle, script);
                break;
            case 2:
                Snapshot(handle);
                break;
            case 3:
                if (test_support::TestWindow* window = Window()) {
                    window->Resize(1 + script.Byte() % 320, 1 + script.Byte() % 180);
                }
                break;
            case 4: {
                const int speed = kSpeeds[script.Byte() % std::size(kSpeeds)];
                FUZZ_CHECK(ZELO_SetSpeed(handle, speed) == (speed == 17 ? 0 : 1),
                           "valid speeds are taken, others refused");
                break;
            }
            default:
                FUZZ_CHECK(ZELO_NotifySeek(handle, kFrameSec, 0) == 1, "a seek is taken");
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int handle = ZELO_CreateInstance(0, 1);
    FUZZ_CHECK(handle > 0, "an instance is made");
    if (test_support::TestWindow* window = Window()) {
        window->Resize(160, 90);
        const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window->Id()));
        FUZZ_CHECK(ZELO_InitPlayInstance(handle, hwnd) == 1, "the window is taken");
    }
    FUZZ_CHECK(ZELO_StartPlayStream(handle) == 1, "the stream starts");
    Script script(data, size);
    Run(handle, script);
    FUZZ_CHECK(ZELO_ReleaseInstance(handle) == 1, "the instance goes");
    return 0;
}
