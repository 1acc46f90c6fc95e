/*
 * Reads Matroska from a file descriptor and hands fragmented MP4 to a callback. Run opens the
 * input, sets up a video track and perhaps an audio track, writes the header and then pumps
 * packets. A track without a decoder has its packets copied; one with a decoder passes them
 * through Decode, EncodeVideo or EncodeAudio, and Encode. Both ways end in Send, which gives the
 * packet to the muxer. FFmpeg calls back into Read and Write with the State as their opaque
 * pointer, and once the writer refuses, the `abandoned` flag ends the loops without an error.
 */
#include "StreamRemuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "media/FfmpegHandles.h"

namespace localplayer {
namespace {

constexpr int kIoBytes = 64 << 10;
// A key frame every two seconds at 25 frames a second: one fragment each.
constexpr int kEncodedKeyInterval = 50;

[[noreturn]] void Fail(const std::string& what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw std::runtime_error(what + ": " + text);
}

// FFmpeg reports failure as a negative number; zero and positive results pass.
void Check(int code, const char* what) {
    if (code < 0) {
        Fail(what, code);
    }
}

struct SwrDeleter {
    // swr_free wants the address of a pointer; that of the local copy will do, as the unique_ptr
    // is done with its own.
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

CodecPtr OpenDecoder(const AVStream& stream) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) {
        throw std::runtime_error(std::string("no decoder for ") +
                                 avcodec_get_name(stream.codecpar->codec_id));
    }
    CodecPtr context(avcodec_alloc_context3(codec));
    Check(avcodec_parameters_to_context(context.get(), stream.codecpar), "decoder parameters");
    // The unit of the packets' times, which the decoder cannot learn from the codec parameters.
    context->pkt_timebase = stream.time_base;
    Check(avcodec_open2(context.get(), codec, nullptr), "cannot open the decoder");
    return context;
}

// One stream of the output: copied, or decoded and encoded again.
struct Track {
    // Index of the stream in the input; -1 while the track is not in use.
    int input = -1;
    AVStream* output = nullptr;
    AVRational inputBase{1, 1000};
    // Set only for a track that is encoded again; Pump takes its absence as the sign to copy.
    CodecPtr decoder;
    CodecPtr encoder;
    ScalePtr scale;
    std::unique_ptr<SwrContext, SwrDeleter> resample;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
    // The scaled picture, allocated once and used again for each frame that needs converting.
    FramePtr converted;
    // Time of the next audio chunk, counted in samples; unset until the first decoded frame.
    std::int64_t nextSample = AV_NOPTS_VALUE;

    // Opens the output stream of `stream`; true when its codec is the one the
    // browser takes, so that its packets are copied as they are.
    bool Open(AVFormatContext* out, const AVStream& stream, AVCodecID copied, const char* what) {
        input = stream.index;
        inputBase = stream.time_base;
        output = avformat_new_stream(out, nullptr);
        if (stream.codecpar->codec_id != copied) return false;
        Check(avcodec_parameters_copy(output->codecpar, stream.codecpar), what);
        // The tag belongs to the input's container; zero lets the MP4 muxer choose its own.
        output->codecpar->codec_tag = 0;
        output->time_base = stream.time_base;
        return true;
    }
};

}  // namespace

struct StreamRemuxer::State {
    int input = -1;
    Writer write;
    // Never cleared once set. It tells a viewer who left from a real write error.
    bool abandoned = false;
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    Track video;
    Track audio;
    PacketPtr packet{av_packet_alloc()};
    PacketPtr encoded{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};

    ~State() {
        if (in != nullptr) {
            avio_context_free(&in->pb);
            avformat_close_input(&in);
        }
        if (out != nullptr) {
            if (out->pb != nullptr) {
                // avio may have replaced the buffer it was given, so the context's present one is
                // freed, not the pointer from OpenOutput.
                av_freep(&out->pb->buffer);
                avio_context_free(&out->pb);
            }
            avformat_free_context(out);
        }
    }

    // Waits until the pipe has something and may return less than asked for, which avio accepts. A
    // signal during the wait only repeats the read.
    static int Read(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<State*>(opaque);
        for (;;) {
            const ssize_t got = ::read(self->input, data, static_cast<std::size_t>(size));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // avio expects AVERROR_EOF at the end, not 0; a read error is told the same way.
            return got > 0 ? static_cast<int>(got) : AVERROR_EOF;
        }
    }

    static int Write(void* opaque, std::uint8_t* data, int size) {
        auto* self = static_cast<State*>(opaque);
        // The flag is tested first, so a writer that has refused is not called again even if the
        // muxer still has bytes to flush.
        if (self->abandoned || !self->write(data, static_cast<std::size_t>(size))) {
            self->abandoned = true;
            return AVERROR(EPIPE);
        }
        return size;
    }

    void OpenInput();
    void OpenOutput();
    void AddVideo(const AVStream& stream);
    void AddAudio(const AVStream& stream);
    void Pump();
    void Copy(Track& track, AVPacket& p);
    void Decode(Track& track, AVPacket* p);
    void EncodeVideo(Track& track, AVFrame* frame);
    void EncodeAudio(Track& track, AVFrame* frame);
    void Encode(Track& track, AVFrame* frame);
    void Send(Track& track, AVPacket& p, AVRational base);
};

// Reads the header with the Matroska demuxer named outright, so the format is not probed.
// OpenOutput then takes the streams as this header describes them.
void StreamRemuxer::State::OpenInput() {
    in = avformat_alloc_context();
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBytes));
    // The 0 marks the context as one for reading. It gets no seek function, because a pipe cannot
    // go back.
    in->pb = avio_alloc_context(buffer, kIoBytes, 0, this, &State::Read, nullptr, nullptr);
    in->flags |= AVFMT_FLAG_CUSTOM_IO;
    const AVInputFormat* matroska = av_find_input_format("matroska");
    Check(avformat_open_input(&in, nullptr, matroska, nullptr), "cannot read the export");
}

void StreamRemuxer::State::AddVideo(const AVStream& stream) {
    if (video.Open(out, stream, AV_CODEC_ID_H264, "video")) return;
    video.decoder = OpenDecoder(stream);
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    h264 = h264 != nullptr ? h264 : avcodec_find_encoder(AV_CODEC_ID_H264);
    if (h264 == nullptr) {
        throw std::runtime_error("no H.264 encoder in this build of FFmpeg");
    }
    video.encoder.reset(avcodec_alloc_context3(h264));
    AVCodecContext& e = *video.encoder;
    e.width = stream.codecpar->width;
    e.height = stream.codecpar->height;
    // 8-bit 4:2:0 is the layout browsers commonly play; pictures decoded to another one are
    // converted in EncodeVideo.
    e.pix_fmt = AV_PIX_FMT_YUV420P;
    // Milliseconds let frames keep uneven spacing: a picture at 1.234 seconds has time 1234. The
    // rate of 25 below does not set the times.
    e.time_base = AVRational{1, 1000};
    e.framerate = AVRational{25, 1};
    e.gop_size = kEncodedKeyInterval;
    // Without B-frames, packets leave in display order and none waits for a later picture.
    e.max_b_frames = 0;
    // MP4 keeps the codec's parameter sets in its header. The flag makes the encoder supply them
    // there, and it must be set before the encoder opens; the parameters are copied to the output
    // stream only afterwards.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) {
        e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The results are ignored, so an H.264 encoder without these options still opens.
    av_opt_set(e.priv_data, "preset", "veryfast", 0);
    av_opt_set(e.priv_data, "tune", "zerolatency", 0);
    Check(avcodec_open2(&e, h264, nullptr), "cannot open the H.264 encoder");
    Check(avcodec_parameters_from_context(video.output->codecpar, &e), "video");
    video.output->time_base = e.time_base;
}

void StreamRemuxer::State::AddAudio(const AVStream& stream) {
    if (audio.Open(out, stream, AV_CODEC_ID_AAC, "audio")) return;
    audio.decoder = OpenDecoder(stream);
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) {
        throw std::runtime_error("no AAC encoder in this build of FFmpeg");
    }
    audio.encoder.reset(avcodec_alloc_context3(aac));
    AVCodecContext& e = *audio.encoder;
    e.sample_rate = audio.decoder->sample_rate;
    // Recorders' sound names its channel count only; AAC wants a layout.
    if (audio.decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // Read before the uninit below clears it. A count of 2, for example, becomes plain stereo.
        const int channels = audio.decoder->ch_layout.nb_channels;
        av_channel_layout_uninit(&audio.decoder->ch_layout);
        av_channel_layout_default(&audio.decoder->ch_layout, channels);
    }
    Check(av_channel_layout_copy(&e.ch_layout, &audio.decoder->ch_layout), "audio channels");
    // Planar float is what FFmpeg's own AAC encoder takes. The resampler converts to it and leaves
    // rate and channels as they are.
    e.sample_fmt = AV_SAMPLE_FMT_FLTP;
    // One tick is one sample, so chunk times can be counted by adding sample numbers.
    e.time_base = AVRational{1, e.sample_rate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) {
        e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Check(avcodec_open2(&e, aac, nullptr), "cannot open the AAC encoder");
    Check(avcodec_parameters_from_context(audio.output->codecpar, &e), "audio");
    audio.output->time_base = e.time_base;
    SwrContext* swr = nullptr;
    Check(swr_alloc_set_opts2(&swr, &e.ch_layout, e.sample_fmt, e.sample_rate,
                              &audio.decoder->ch_layout, audio.decoder->sample_fmt,
                              audio.decoder->sample_rate, 0, nullptr),
          "resampler");
    // Owned before swr_init runs, so that a failure there still frees it.
    audio.resample.reset(swr);
    Check(swr_init(swr), "resampler");
    // The encoder sets frame_size when it opens, so this cannot come earlier. The size is only a
    // start: the fifo grows when more is written.
    audio.fifo.reset(av_audio_fifo_alloc(e.sample_fmt, e.ch_layout.nb_channels, e.frame_size));
}

void StreamRemuxer::State::OpenOutput() {
    Check(avformat_alloc_output_context2(&out, nullptr, "mp4", nullptr), "cannot make MP4");
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream& stream = *in->streams[i];
        const AVMediaType type = stream.codecpar->codec_type;
        // Opening a track stores its input index, so only the first stream of each kind is taken;
        // packets of the others are dropped in Pump.
        if (type == AVMEDIA_TYPE_VIDEO && video.input < 0) {
            AddVideo(stream);
        } else if (type == AVMEDIA_TYPE_AUDIO && audio.input < 0) {
            AddAudio(stream);
        }
    }
    if (video.input < 0) {
        throw std::runtime_error("the export holds no video");
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBytes));
    // The 1 marks the context as one for writing. Without a seek function the muxer can only go
    // forward.
    out->pb = avio_alloc_context(buffer, kIoBytes, 1, this, nullptr, &State::Write, nullptr);
    // Each fragment reaches the viewer as soon as it is made.
    out->flush_packets = 1;
    AVDictionary* options = nullptr;
    // empty_moov sends the header before any sample is known, frag_keyframe starts a fragment at
    // each video key frame, and default_base_moof counts offsets from the fragment itself. A
    // normal MP4 would need a step back to complete its header.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    const int written = avformat_write_header(out, &options);
    // Freed before the check, which may throw.
    av_dict_free(&options);
    Check(written, "cannot start the MP4 stream");
}

void StreamRemuxer::State::Send(Track& track, AVPacket& p, AVRational base) {
    // The muxer may change the stream's time base while writing the header, so it is read here for
    // each packet. A time of 1234 in milliseconds becomes 19744 in a base of 1/16000.
    av_packet_rescale_ts(&p, base, track.output->time_base);
    p.stream_index = track.output->index;
    // The muxer takes over the packet's data and leaves `p` blank, so the callers can use the same
    // packet again.
    const int written = av_interleaved_write_frame(out, &p);
    if (written < 0 && !abandoned) {
        Fail("cannot write the MP4 stream", written);
    }
}

// The packet comes straight from the demuxer, so its times are in the input stream's base.
void StreamRemuxer::State::Copy(Track& track, AVPacket& p) { Send(track, p, track.inputBase); }

// One frame may give no packet, one or several, so the encoder is emptied after each. A null frame
// ends the encoder and brings out what it still holds; no frame may follow it.
void StreamRemuxer::State::Encode(Track& track, AVFrame* f) {
    Check(avcodec_send_frame(track.encoder.get(), f), "cannot encode");
    while (!abandoned && avcodec_receive_packet(track.encoder.get(), encoded.get()) == 0) {
        // The AAC encoder's priming lies before the first sample; kept, it
        // would make the muxer shift every stream by it, and the browser
        // then shows each picture that much later than its time.
        if (encoded->pts < 0 && &track == &audio) {
            av_packet_unref(encoded.get());
            continue;
        }
        Send(track, *encoded, track.encoder->time_base);
    }
}

void StreamRemuxer::State::EncodeVideo(Track& track, AVFrame* f) {
    if (f == nullptr) {
        Encode(track, nullptr);
        return;
    }
    AVCodecContext& e = *track.encoder;
    // Taken before `f` may be switched to the converted picture, which does not carry the source's
    // time.
    const std::int64_t pts = av_rescale_q(f->best_effort_timestamp, track.inputBase, e.time_base);
    // The encoder's size is fixed when it opens, so a stream that changes size on the way is
    // scaled to the first one.
    if (f->format != e.pix_fmt || f->width != e.width || f->height != e.height) {
        // Returns the old context when nothing changed, else frees it and makes a new one. The
        // release hands it over, so that reset does not free it a second time.
        track.scale.reset(sws_getCachedContext(
            track.scale.release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
            e.width, e.height, e.pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!track.converted) {
            track.converted.reset(av_frame_alloc());
            track.converted->format = e.pix_fmt;
            track.converted->width = e.width;
            track.converted->height = e.height;
            Check(av_frame_get_buffer(track.converted.get(), 0), "picture");
        }
        // The encoder may still refer to the last picture; in that case this gives the frame a new
        // buffer instead of letting sws_scale draw over it.
        Check(av_frame_make_writable(track.converted.get()), "picture");
        sws_scale(track.scale.get(), f->data, f->linesize, 0, f->height, track.converted->data,
                  track.converted->linesize);
        f = track.converted.get();
    }
    f->pts = pts;
    // The decoder leaves its own picture type in the frame, and the encoder would take it as an
    // order; cleared, the key frame interval decides.
    f->pict_type = AV_PICTURE_TYPE_NONE;
    Encode(track, f);
}

// Decoded frames and encoder frames differ in length, so samples pass through the fifo. With a
// frame size of 1024 and input frames of 800, the first gives no chunk; the second brings the fifo
// to 1600, which gives one chunk and leaves 576.
void StreamRemuxer::State::EncodeAudio(Track& track, AVFrame* f) {
    AVCodecContext& e = *track.encoder;
    if (f != nullptr) {
        // Only the first frame's time is read; later chunks count on from it. A start at 500 ms
        // and 8000 Hz gives 4000, and after a chunk of 1024 samples the next is at 5024.
        if (track.nextSample == AV_NOPTS_VALUE) {
            track.nextSample = av_rescale_q(f->best_effort_timestamp, track.inputBase,
                                            AVRational{1, e.sample_rate});
        }
        FramePtr resampled(av_frame_alloc());
        resampled->format = e.sample_fmt;
        resampled->sample_rate = e.sample_rate;
        Check(av_channel_layout_copy(&resampled->ch_layout, &e.ch_layout), "audio");
        // The frame has no buffer yet; the resampler allocates one to fit its output.
        Check(swr_convert_frame(track.resample.get(), resampled.get(), f), "resampling");
        av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(resampled->data),
                            resampled->nb_samples);
    }
    // Whole encoder frames; the rest waits for more, or goes at the end.
    while (av_audio_fifo_size(track.fifo.get()) >= (f != nullptr ? e.frame_size : 1)) {
        FramePtr chunk(av_frame_alloc());
        // Shorter than a whole frame only at the end, when the loop runs until the fifo is empty.
        chunk->nb_samples = std::min(e.frame_size, av_audio_fifo_size(track.fifo.get()));
        chunk->format = e.sample_fmt;
        chunk->sample_rate = e.sample_rate;
        Check(av_channel_layout_copy(&chunk->ch_layout, &e.ch_layout), "audio");
        Check(av_frame_get_buffer(chunk.get(), 0), "audio");
        av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(chunk->data),
                           chunk->nb_samples);
        chunk->pts = track.nextSample;
        track.nextSample += chunk->nb_samples;
        Encode(track, chunk.get());
    }
    // After the loop, because the encoder takes no more chunks once it has been ended.
    if (f == nullptr) {
        Encode(track, nullptr);
    }
}

// A null packet ends the track: the decoder gives the frames it still holds, then the null goes on
// to the encoder. Pump does this once per track, after the last packet.
void StreamRemuxer::State::Decode(Track& track, AVPacket* p) {
    // A damaged packet is left out; the stream goes on.
    if (avcodec_send_packet(track.decoder.get(), p) < 0 && p != nullptr) {
        return;
    }
    while (!abandoned && avcodec_receive_frame(track.decoder.get(), frame.get()) == 0) {
        if (&track == &video) {
            EncodeVideo(track, frame.get());
        } else {
            EncodeAudio(track, frame.get());
        }
        av_frame_unref(frame.get());
    }
    if (p == nullptr && !abandoned) {
        if (&track == &video) {
            EncodeVideo(track, nullptr);
        } else {
            EncodeAudio(track, nullptr);
        }
    }
}

void StreamRemuxer::State::Pump() {
    // The end of the input and a read error both end the loop here, and what was read so far is
    // still finished properly.
    while (!abandoned && av_read_frame(in, packet.get()) >= 0) {
        Track* track = packet->stream_index == video.input   ? &video
                       : packet->stream_index == audio.input ? &audio
                                                             : nullptr;
        if (track != nullptr && track->decoder) {
            Decode(*track, packet.get());
        } else if (track != nullptr) {
            Copy(*track, *packet);
        }
        av_packet_unref(packet.get());
    }
    // Before the trailer, since packets still held by the encoders belong in the last fragments.
    for (Track* track : {&video, &audio}) {
        if (!abandoned && track->decoder) {
            Decode(*track, nullptr);
        }
    }
    if (!abandoned) {
        Check(av_write_trailer(out), "cannot end the MP4 stream");
    }
}

// The descriptor stays the caller's: it is read here but not closed.
StreamRemuxer::StreamRemuxer(int input, Writer write) : m_state(std::make_unique<State>()) {
    m_state->input = input;
    m_state->write = std::move(write);
}

// Defined here because the unique_ptr can delete State only where its definition is known.
StreamRemuxer::~StreamRemuxer() = default;

// The order is fixed: the output's tracks come from the streams OpenInput found, and Pump needs
// the header written.
void StreamRemuxer::Run() {
    m_state->OpenInput();
    m_state->OpenOutput();
    m_state->Pump();
}

bool StreamRemuxer::Abandoned() const { return m_state->abandoned; }

}  // namespace localplayer
