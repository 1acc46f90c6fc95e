#include "ReferencePicture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "ToolRunner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace cli_test {
namespace {

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

CodecPtr OpenDecoder(AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    CodecPtr context(avcodec_alloc_context3(codec));
    // Pictures come out as their packets go in, as a camera's stream needs.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_count = 1;
    if (codec == nullptr || avcodec_open2(context.get(), codec, nullptr) < 0) {
        throw std::runtime_error("cannot open a decoder");
    }
    return context;
}

RgbPicture ToRgb(const AVFrame& frame, int width, int height) {
    SwsContext* scale =
        sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), width,
                       height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    RgbPicture picture{width, height, std::vector<std::uint8_t>(width * height * 3)};
    std::uint8_t* planes[4] = {picture.rgb.data()};
    int strides[4] = {width * 3};
    sws_scale(scale, frame.data, frame.linesize, 0, frame.height, planes, strides);
    sws_freeContext(scale);
    return picture;
}

// Sends one packet and takes the picture it gives, if any.
bool Decode(AVCodecContext* codec, const std::vector<std::uint8_t>& bytes, AVFrame* frame) {
    PacketPtr packet(av_packet_alloc());
    packet->data = const_cast<std::uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    if (avcodec_send_packet(codec, packet.get()) < 0) {
        return false;
    }
    return avcodec_receive_frame(codec, frame) == 0;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path, std::int64_t offset = 0,
                                    std::int64_t length = -1) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    if (length < 0) {
        length = static_cast<std::int64_t>(std::filesystem::file_size(path)) - offset;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    return bytes;
}

}  // namespace

std::vector<ListedFrame> ListFrames(const std::string& recording) {
    const ToolResult r = RunTool({"frames", "--json", recording});
    std::vector<ListedFrame> frames;
    for (const std::string& line : Lines(r.out)) {
        const auto j = nlohmann::json::parse(line);
        if (j.contains("frame")) {
            frames.push_back({j["offset"], j["keyFrame"], j["videoLength"],
                              j["timeSec"].get<long long>() * 1000 + j["timeMs"].get<int>()});
        }
    }
    return frames;
}

RgbPicture DecodeFrame(const std::string& recording, const std::vector<ListedFrame>& frames,
                       std::size_t index, bool hevc) {
    std::size_t key = index;
    while (key > 0 && !frames[key].keyFrame) {
        --key;
    }
    CodecPtr codec = OpenDecoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    FramePtr frame(av_frame_alloc());
    bool got = false;
    for (std::size_t i = key; i <= index; ++i) {
        if (frames[i].videoLength > 0) {
            // The video payload follows the record's 24-byte header.
            got = Decode(codec.get(),
                         ReadBytes(recording, frames[i].offset + 24, frames[i].videoLength),
                         frame.get());
        }
    }
    if (!got) {
        throw std::runtime_error("FFmpeg decoded no picture for frame " + std::to_string(index));
    }
    return ToRgb(*frame, frame->width, frame->height);
}

RgbPicture ReadPictureFile(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    CodecPtr codec = OpenDecoder(extension == ".png" ? AV_CODEC_ID_PNG : AV_CODEC_ID_BMP);
    FramePtr frame(av_frame_alloc());
    if (!Decode(codec.get(), ReadBytes(path), frame.get())) {
        throw std::runtime_error("not a readable picture: " + path.string());
    }
    return ToRgb(*frame, frame->width, frame->height);
}

RgbPicture Scaled(const RgbPicture& picture, int width, int height) {
    FramePtr frame(av_frame_alloc());
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_RGB24;
    frame->data[0] = const_cast<std::uint8_t*>(picture.rgb.data());
    frame->linesize[0] = picture.width * 3;
    return ToRgb(*frame, width, height);
}

double Psnr(const RgbPicture& a, const RgbPicture& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        sum += d * d;
    }
    if (sum == 0) {
        return 99;
    }
    return 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.rgb.size())));
}

void SavePng(const RgbPicture& picture, const std::filesystem::path& path) {
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    CodecPtr codec(avcodec_alloc_context3(png));
    codec->width = picture.width;
    codec->height = picture.height;
    codec->pix_fmt = AV_PIX_FMT_RGB24;
    codec->time_base = AVRational{1, 1};
    if (avcodec_open2(codec.get(), png, nullptr) < 0) {
        return;
    }
    FramePtr frame(av_frame_alloc());
    frame->width = picture.width;
    frame->height = picture.height;
    frame->format = AV_PIX_FMT_RGB24;
    frame->data[0] = const_cast<std::uint8_t*>(picture.rgb.data());
    frame->linesize[0] = picture.width * 3;
    PacketPtr packet(av_packet_alloc());
    if (avcodec_send_frame(codec.get(), frame.get()) == 0 &&
        avcodec_receive_packet(codec.get(), packet.get()) == 0) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(packet->data), packet->size);
    }
}

}  // namespace cli_test
