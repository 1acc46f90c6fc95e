// Decodes video payloads with FFmpeg's decoders and keeps the picture of the
// last one that decoded. Only this stage touches the codec context.
//
// Decoding starts at a key frame. A payload that is damaged, truncated, of
// an unknown codec, or not a key frame while one is awaited, is dropped, and
// decoding waits for the next key frame; a key frame of another codec opens
// that codec's decoder. The decoder adds no delay: the picture after Decode
// is the one of the payload just given (no frame threads, low delay).
#ifndef VIDEO_DECODER_H
#define VIDEO_DECODER_H

#include "CodecProbe.h"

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

    // True when the payload gave a picture, which is then Picture().
    bool Decode(const std::uint8_t* data, int length);
    // The last decoded picture; null before the first.
    const AVFrame* Picture() const;
    // Forgets the picture's references: the next picture starts at a key frame.
    void WaitForKeyFrame();

private:
    bool Open(VideoCodec codec);
    void Close();
    bool SendAndReceive(const std::uint8_t* data, int length, bool keyFrame);
    void Drop();

    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_decoded = nullptr;
    AVFrame* m_picture = nullptr;
    VideoCodec m_codec = VideoCodec::Unknown;
    bool m_awaitKey = true;
    bool m_hasPicture = false;
    std::vector<std::uint8_t> m_buffer;
};

#endif
