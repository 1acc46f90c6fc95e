// Turns the Matroska that `export` writes to a pipe into fragmented MP4 for
// the browser's video element, as it arrives: H.264 and AAC are copied,
// other video (H.265, Motion JPEG) is encoded to H.264 at its own size and
// other sound to AAC, with FFmpeg's libraries. Memory stays bounded: a
// packet at a time, written out fragment by fragment.
#ifndef TOOLS_LOCALPLAYER_SERVE_STREAM_REMUXER_H
#define TOOLS_LOCALPLAYER_SERVE_STREAM_REMUXER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace localplayer {

class StreamRemuxer {
public:
    // False from `write` ends the run: the viewer went away.
    using Writer = std::function<bool(const std::uint8_t* data, std::size_t length)>;

    StreamRemuxer(int input, Writer write);
    ~StreamRemuxer();
    StreamRemuxer(const StreamRemuxer&) = delete;
    StreamRemuxer& operator=(const StreamRemuxer&) = delete;

    // Runs to the end of the input or until a write fails; throws
    // std::runtime_error for input it cannot read or encode.
    void Run();
    // After Run: whether the writer refused.
    bool Abandoned() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace localplayer

#endif
