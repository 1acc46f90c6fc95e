// Decodes video payloads with FFmpeg's decoders and keeps the picture of the
// last one that decoded. Only this stage touches the codec context.
//
// Decoding starts at a key frame. A payload that is damaged, truncated, of
// an unknown codec, or not a key frame while one is awaited, is dropped, and
// decoding waits for the next key frame; a key frame of another codec opens
// that codec's decoder.
//
// Exact mode (the default): the picture after Decode is the one of the
// payload just given. Cameras send no reordered frames, so a low-delay
// decoder with slice threads gives each picture at once.
// Unpaced mode (SetUnpaced(true)): frame threads decode several payloads
// at once, and pictures come out a few payloads late. The payloads since the
// last key frame are kept: a change of mode within a run of frames gives them
// to the new decoder, and Sync decodes them afresh in exact mode, which makes
// the picture that of the last payload again.
//
// Pictures beyond PictureSizeProbe's limits are damage. Frame threads come
// from the process's DecodingThreads and hold no more than kFrameMemory of
// pictures in flight.
#ifndef LOCALPLAYER_DECODER_VIDEO_DECODER_H
#define LOCALPLAYER_DECODER_VIDEO_DECODER_H

#include "CodecProbe.h"
#include "FfmpegHandles.h"
#include "PictureSizeProbe.h"

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // True when the picture changed, which is then Picture().
    bool Decode(const std::uint8_t* data, int length);
    // The last decoded picture; null before the first.
    const AVFrame* Picture() const;
    // Takes effect with the next payload; Sync leaves frame threads at once.
    void SetUnpaced(bool on);
    // At most this many frame threads from the next change of mode on, so
    // pictures come out at most limit - 1 payloads late; 0 lets FFmpeg choose
    // by the number of processors.
    void SetFrameThreadLimit(int limit) { m_frameThreadLimit = limit; }
    // Makes the picture that of the last payload given; true when it changed.
    bool Sync();

private:
    bool Open(VideoCodec codec, bool frameThreads);
    void Close();
    void FreeContext();
    // padded: length bytes and AV_INPUT_BUFFER_PADDING_SIZE zeros.
    bool Send(const std::uint8_t* padded, int length, bool keyFrame);
    bool Receive(bool& damaged);
    bool ChangeDecoder(const ProbeResult& probe);
    bool Refeed(bool frameThreads);
    bool Drain();
    int FrameThreadsWanted() const;
    const std::uint8_t* Keep(const std::uint8_t* data, int length, bool keyFrame);
    void Unkeep();
    void Drop();

    localplayer::CodecPtr m_context;
    localplayer::PacketPtr m_packet;
    localplayer::FramePtr m_decoded;
    localplayer::FramePtr m_picture;
    VideoCodec m_codec = VideoCodec::Unknown;
    bool m_awaitKey = true;
    bool m_hasPicture = false;
    bool m_unpaced = false;
    bool m_frameThreads = false;
    int m_frameThreadLimit = 0;
    static constexpr int kMaxFrameThreads = 16;
    static constexpr std::int64_t kFrameMemory = std::int64_t{256} << 20;
    // Frame threads taken from DecodingThreads.
    int m_threads = 0;
    // Sync took every picture out: the decoder takes no more payloads.
    bool m_drained = false;
    PictureSizeProbe m_size;
    // Frame threads: payloads given whose pictures have not come out yet.
    int m_behind = 0;
    static constexpr std::size_t kMaxKeptBytes = 32 << 20;
    // Each with its padding.
    std::vector<std::vector<std::uint8_t>> m_sinceKey;
    std::size_t m_keptBytes = 0;
    // False once the run since the key frame outgrew kMaxKeptBytes.
    bool m_keptAll = true;
    std::vector<std::uint8_t> m_buffer;
};

#endif
