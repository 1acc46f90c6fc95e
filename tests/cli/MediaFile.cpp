/*
 * Demuxes a media file into plain data, then decodes what it collected. ReadMediaFile first fills
 * the stream lists, then sorts copies of the packets into them, and only then runs each stream's
 * packets through a Decoder of its own, which adds checksums, sample counts or cue text to that
 * same stream. DecodePictures feeds bare payloads to the same Decoder, so its checksums can be
 * compared with those from a file. In both, a final null Send must follow the last packet, or
 * pictures the decoder still holds back are lost.
 */
#include "MediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include <memory>
#include <stdexcept>

#include "FfmpegHandles.h"

namespace cli_test {
namespace {

// FNV-1a over the visible bytes of every plane.
std::uint64_t PictureChecksum(const AVFrame& frame) {
    std::uint64_t hash = 1469598103934665603ULL;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    // Stops at the first absent plane: a grey picture hashes one plane, planar YUV three.
    for (int plane = 0; plane < 4 && frame.data[plane] != nullptr; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        // The shift rounds up, so an odd size keeps its last chroma column: 5 pixels wide with a
        // shift of 1 gives 3.
        const int w = chroma ? AV_CEIL_RSHIFT(frame.width, d->log2_chroma_w) : frame.width;
        const int h = chroma ? AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h) : frame.height;
        for (int y = 0; y < h; ++y) {
            // Rows are linesize apart, which may exceed the width; stepping by it keeps padding
            // out of the hash.
            const uint8_t* row =
                frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane];
            for (int x = 0; x < w; ++x) {
                hash = (hash ^ row[x]) * 1099511628211ULL;
            }
        }
    }
    return hash;
}

struct Decoder {
    explicit Decoder(const AVCodecParameters& parameters) {
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        context.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(context.get(), &parameters);
        context->thread_count = 1;
        if (codec == nullptr || avcodec_open2(context.get(), codec, nullptr) < 0) {
            throw std::runtime_error("no decoder");
        }
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
    }

    // Null data means end of stream: the decoder then gives up its delayed frames and takes no
    // more packets, so that call comes last.
    void Send(const std::vector<uint8_t>* data, MediaStream& out) {
        if (context->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            SendCue(data, out);
            return;
        }
        if (data != nullptr) {
            // The bytes are copied into a packet allocated by FFmpeg because decoders may read
            // past the end, and av_new_packet adds the padding for that, which a vector lacks.
            av_new_packet(packet.get(), static_cast<int>(data->size()));
            std::copy(data->begin(), data->end(), packet->data);
            avcodec_send_packet(context.get(), packet.get());
            av_packet_unref(packet.get());
        } else {
            avcodec_send_packet(context.get(), nullptr);
        }
        // One packet may yield no frame or several, so this takes frames until the decoder wants
        // more input or has ended.
        while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            if (context->codec_type == AVMEDIA_TYPE_VIDEO) {
                out.pictures.push_back(PictureChecksum(*frame));
            } else {
                // nb_samples counts per channel: a stereo frame of 1024 samples adds 1024, not
                // 2048.
                out.samples += frame->nb_samples;
            }
            av_frame_unref(frame.get());
        }
    }

    // The text of an ASS event line: after its ninth field.
    void SendCue(const std::vector<uint8_t>* data, MediaStream& out) {
        if (data == nullptr) {
            return;
        }
        av_new_packet(packet.get(), static_cast<int>(data->size()));
        std::copy(data->begin(), data->end(), packet->data);
        AVSubtitle subtitle{};
        int got = 0;
        // Subtitles use FFmpeg's older call, which returns the cue directly, so there is no
        // receive loop and nothing to drain at the end.
        if (avcodec_decode_subtitle2(context.get(), &subtitle, &got, packet.get()) >= 0 &&
            got != 0) {
            std::string text;
            for (unsigned i = 0; i < subtitle.num_rects; ++i) {
                if (subtitle.rects[i]->ass != nullptr) {
                    std::string line = subtitle.rects[i]->ass;
                    // Removes up to eight comma-ended fields; commas in the text itself survive.
                    // "0,0,Default,,0,0,0,,Well, yes" leaves "Well, yes".
                    for (int field = 0; field < 8 && line.find(',') != std::string::npos; ++field) {
                        line.erase(0, line.find(',') + 1);
                    }
                    text += line;
                }
            }
            // One entry per decoded cue, its rectangles' text joined without a separator; a cue
            // with no ASS text still adds an empty string.
            out.cues.push_back(text);
            avsubtitle_free(&subtitle);
        }
        av_packet_unref(packet.get());
    }

    localplayer::CodecPtr context;
    localplayer::FramePtr frame;
    localplayer::PacketPtr packet;
};

// MP4's timed text ends a cue with an empty sample: no cue of its own.
bool EndsACue(const AVCodecParameters& parameters, const AVPacket& packet) {
    // A mov_text sample starts with a 16-bit text length, so two zero bytes are a cue with no
    // text.
    return parameters.codec_type == AVMEDIA_TYPE_SUBTITLE &&
           (packet.size == 0 || (parameters.codec_id == AV_CODEC_ID_MOV_TEXT && packet.size == 2 &&
                                 packet.data[0] == 0 && packet.data[1] == 0));
}

// Rounds to the nearest millisecond: 3003 ticks of 1/90000 s are 33.37 ms and give 33. An unset
// time gives -1.
long long Ms(int64_t t, AVRational base) {
    return t == AV_NOPTS_VALUE ? -1 : av_rescale_q(t, base, AVRational{1, 1000});
}

}  // namespace

MediaFile ReadMediaFile(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(context, nullptr) < 0) {
        // Serves both failures: a failed open leaves the pointer null, which this call accepts,
        // while a failed probe leaves a context to free.
        avformat_close_input(&context);
        throw std::runtime_error("FFmpeg cannot open " + path);
    }
    MediaFile file;
    file.format = context->iformat->name;
    if (const AVDictionaryEntry* e = av_dict_get(context->metadata, "creation_time", nullptr, 0)) {
        file.creationTime = e->value;
    }
    // The container's duration is in microseconds, and the division truncates: 1999999 gives 1999.
    file.durationMs = context->duration == AV_NOPTS_VALUE ? -1 : context->duration / 1000;
    for (unsigned i = 0; i < context->nb_chapters; ++i) {
        const AVChapter* c = context->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
        file.chapters.push_back({title != nullptr ? title->value : "", Ms(c->start, c->time_base),
                                 Ms(c->end, c->time_base)});
    }
    // Maps a stream's index in the file to its entry in the lists; null marks a stream that is
    // skipped, whose packets are dropped below.
    std::vector<MediaStream*> byIndex(context->nb_streams, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* p = context->streams[i]->codecpar;
        // MP4 keeps its chapters' titles in a stream of their own.
        if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO &&
            p->codec_type != AVMEDIA_TYPE_SUBTITLE) {
            continue;
        }
        MediaStream s;
        s.codec = avcodec_get_name(p->codec_id);
        if (p->codec_tag != 0) {
            char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
            s.tag = av_fourcc_make_string(tag, p->codec_tag);
        }
        s.width = p->width;
        s.height = p->height;
        s.sampleRate = p->sample_rate;
        s.channels = p->ch_layout.nb_channels;
        auto& list = p->codec_type == AVMEDIA_TYPE_VIDEO   ? file.video
                     : p->codec_type == AVMEDIA_TYPE_AUDIO ? file.audio
                                                           : file.subtitles;
        list.push_back(s);
    }
    // Pointers only once the lists stop growing.
    size_t v = 0;
    // The counters repeat the order of the first pass. Streams video, data, audio, audio map to
    // video[0], null, audio[0], audio[1], so both loops must select the same types.
    size_t a = 0;
    size_t t = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVMediaType type = context->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO) {
            byIndex[i] = &file.video[v++];
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            byIndex[i] = &file.audio[a++];
        } else if (type == AVMEDIA_TYPE_SUBTITLE) {
            byIndex[i] = &file.subtitles[t++];
        }
    }
    const localplayer::PacketPtr packet(av_packet_alloc());
    while (av_read_frame(context, packet.get()) >= 0) {
        const AVStream* st = context->streams[packet->stream_index];
        MediaStream* stream = byIndex[static_cast<size_t>(packet->stream_index)];
        if (stream == nullptr) {
            av_packet_unref(packet.get());
            continue;
        }
        if (EndsACue(*st->codecpar, *packet)) {
            av_packet_unref(packet.get());
            continue;
        }
        MediaPacket p;
        p.ptsMs = Ms(packet->pts, st->time_base);
        p.durationMs = Ms(packet->duration, st->time_base);
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // Copied, since the unref below gives up the packet's buffer before decoding starts.
        p.data.assign(packet->data, packet->data + packet->size);
        stream->packets.push_back(std::move(p));
        av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (byIndex[i] == nullptr) {
            continue;
        }
        // Runs before the input is closed, because the codec parameters belong to its context.
        Decoder decoder(*context->streams[i]->codecpar);
        for (const MediaPacket& p : byIndex[i]->packets) {
            decoder.Send(&p.data, *byIndex[i]);
        }
        decoder.Send(nullptr, *byIndex[i]);
    }
    avformat_close_input(&context);
    return file;
}

std::vector<std::uint64_t> DecodePictures(const std::string& codec,
                                          const std::vector<std::vector<uint8_t>>& payloads) {
    const localplayer::ParametersPtr p(avcodec_parameters_alloc());
    // Only type and codec are set, with no extradata, so H.264 or HEVC payloads have to carry
    // their parameter sets themselves.
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = avcodec_descriptor_get_by_name(codec.c_str())->id;
    MediaStream out;
    {
        Decoder decoder(*p);
        for (const auto& payload : payloads) {
            decoder.Send(&payload, out);
        }
        decoder.Send(nullptr, out);
    }
    return out.pictures;
}

}  // namespace cli_test
