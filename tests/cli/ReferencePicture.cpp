/*
 * Gives tests RGB pictures to compare with the tool's output. For recordings, the tool's own frame
 * listing supplies offsets, lengths and key-frame flags, and the payload bytes are then read
 * straight from the file and decoded from a key frame onward. Picture files are recognised by
 * their first bytes, and PNG and JPEG go through FFmpeg as one packet. ListFrames has to run
 * first, because PayloadAt and DecodeFrame index into its result.
 */
#include "ReferencePicture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "FfmpegHandles.h"
#include "PictureReference.h"
#include "ToolRunner.h"

namespace cli_test {
namespace {

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path, std::int64_t offset,
                                    std::int64_t length) {
    // Sized and zeroed up front, so a file that ends early still gives `length` bytes, with zeros
    // where nothing was read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::ifstream in(path, std::ios::binary);
    in.seekg(offset);
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    return bytes;
}

test_support::RgbImage LoadPicture(const std::filesystem::path& path, AVCodecID id) {
    const std::vector<std::uint8_t> bytes =
        ReadBytes(path, 0, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    const AVCodec* codec = avcodec_find_decoder(id);
    localplayer::CodecPtr context(avcodec_alloc_context3(codec));
    localplayer::PacketPtr packet(av_packet_alloc());
    localplayer::FramePtr frame(av_frame_alloc());
    test_support::RgbImage image;
    // The packet borrows the vector's storage, so `bytes` has to outlive the send; the cast is
    // there because AVPacket's pointer is not const.
    packet->data = const_cast<std::uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    // Each step runs only if the one before returned 0. On a failure the default-constructed image
    // is returned and nothing is thrown.
    if (avcodec_open2(context.get(), codec, nullptr) == 0 &&
        avcodec_send_packet(context.get(), packet.get()) == 0 &&
        avcodec_receive_frame(context.get(), frame.get()) == 0) {
        image = test_support::RgbImage(frame->width, frame->height);
        // Source and target sizes are equal, so only the pixel format changes.
        const localplayer::ScalePtr sws(sws_getContext(
            frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
            frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
        std::uint8_t* planes[4] = {image.Row(0), nullptr, nullptr, nullptr};
        // RGB24 is one packed plane of three bytes a pixel: a width of 640 gives a stride of 1920.
        int strides[4] = {frame->width * 3, 0, 0, 0};
        sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    }
    return image;
}

}  // namespace

std::size_t PayloadAt(const std::vector<ListedFrame>& frames, std::size_t index, std::size_t into) {
    // at() throws on an index past the listing. With a record at offset 1000, `into` 5 gives 1029.
    return static_cast<std::size_t>(frames.at(index).offset) + 24 + into;
}

fixtures::Bytes ReadRecording(const std::string& path) {
    return fixtures::Bytes(
        ReadBytes(path, 0, static_cast<std::int64_t>(std::filesystem::file_size(path))));
}

std::vector<ListedFrame> ListFrames(const std::string& recording) {
    const ToolResult r = RunTool({"frames", "--json", recording});
    std::vector<ListedFrame> frames;
    for (const std::string& line : Lines(r.out)) {
        const auto j = nlohmann::json::parse(line);
        // The listing also has a totals line, which has no "frame" key and must not become a
        // record.
        if (j.contains("frame")) {
            frames.push_back({j["offset"], j["keyFrame"], j["videoLength"],
                              j["timeSec"].get<long long>() * 1000 + j["timeMs"].get<int>()});
        }
    }
    return frames;
}

test_support::RgbImage DecodeFrame(const std::string& recording,
                                   const std::vector<ListedFrame>& frames, std::size_t index,
                                   int width, int height, const std::string& codec) {
    // Later frames build on earlier ones, so decoding starts at the key frame: with key frames at
    // 0 and 25, index 30 decodes 25 to 30. The walk stops at record 0 even if that is not a key
    // frame.
    std::size_t key = index;
    while (key > 0 && !frames[key].keyFrame) {
        --key;
    }
    test_support::PictureReference reference(codec);
    bool got = false;
    for (std::size_t i = key; i <= index; ++i) {
        // Records without video leave `got` and the last picture as they were.
        if (frames[i].videoLength > 0) {
            // The video payload follows the record's 24-byte header.
            got = reference.Decode(
                ReadBytes(recording, frames[i].offset + 24, frames[i].videoLength));
        }
    }
    if (!got) {
        throw std::runtime_error("FFmpeg decoded no picture for frame " + std::to_string(index));
    }
    const test_support::RgbImage picture = reference.Picture();
    if (width == 0) {
        return picture;
    }
    return reference.Scaled(0, 0, picture.Width(), picture.Height(), width, height);
}

std::string PictureFileFormat(const std::filesystem::path& path) {
    std::error_code ec;
    // On an error file_size returns the largest value, which is not below 4, so `ec` has to be
    // tested as well.
    if (std::filesystem::file_size(path, ec) < 4 || ec) {
        return "";
    }
    const std::vector<std::uint8_t> magic = ReadBytes(path, 0, 4);
    if (magic[0] == 'B' && magic[1] == 'M') {
        return "bmp";
    }
    if (magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') {
        return "png";
    }
    if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        return "jpeg";
    }
    return "";
}

test_support::RgbImage ReadPictureFile(const std::filesystem::path& path) {
    const std::string format = PictureFileFormat(path);
    if (format == "png") {
        return LoadPicture(path, AV_CODEC_ID_PNG);
    }
    if (format == "jpeg") {
        return LoadPicture(path, AV_CODEC_ID_MJPEG);
    }
    if (format == "bmp") {
        return test_support::LoadBitmap(path.string());
    }
    return {};
}

}  // namespace cli_test
