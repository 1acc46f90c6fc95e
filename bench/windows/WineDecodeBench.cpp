// Decodes an H.264 elementary stream flat out on Windows (under Wine), for
// farm-bench to time as a whole process, one way per run:
//   wine_decode_bench decoder FILE.h264 [WIDTHxHEIGHT]
//       through ZeloDecoder.dll, unpaced, as the player plays flat out; with
//       a size, into a window of that size (the drawing's cost beside the run
//       without one)
//   wine_decode_bench bare FILE.h264
//       the same FFmpeg DLLs driven by a bare decode loop with the same
//       threading (frame threads, FFmpeg's count): the yardstick
// It prints the frames decoded.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZeloDecoder.h"

namespace {

constexpr int kSpeedUnpaced = 100;

// The stream cut into access units by FFmpeg's H.264 parser.
std::vector<std::vector<std::uint8_t>> AccessUnits(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    std::vector<std::vector<std::uint8_t>> units;
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    std::size_t at = 0;
    while (parser != nullptr && context != nullptr) {
        std::uint8_t* unit = nullptr;
        int size = 0;
        const int left = static_cast<int>(bytes.size() - at);
        const int used =
            av_parser_parse2(parser, context, &unit, &size, left > 0 ? bytes.data() + at : nullptr,
                             left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        at += static_cast<std::size_t>(used);
        if (size > 0) units.emplace_back(unit, unit + size);
        if (left == 0 && size == 0) break;
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return units;
}

int Bare(const std::vector<std::vector<std::uint8_t>>& units) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->thread_type = FF_THREAD_FRAME;
    context->thread_count = 0;
    if (avcodec_open2(context, codec, nullptr) < 0) return -1;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    for (std::size_t i = 0; i <= units.size(); ++i) {
        if (i < units.size()) {
            packet->data = const_cast<std::uint8_t*>(units[i].data());
            packet->size = static_cast<int>(units[i].size());
            avcodec_send_packet(context, packet);
        } else {
            avcodec_send_packet(context, nullptr);
        }
        while (avcodec_receive_frame(context, frame) == 0) ++frames;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return frames;
}

HWND MakeWindow(int width, int height) {
    return CreateWindowExA(0, "STATIC", "bench", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

int ThroughDecoder(const std::vector<std::vector<std::uint8_t>>& units, int width, int height) {
    const int handle = ZELO_CreateInstance(1, 0);
    HWND window = width > 0 ? MakeWindow(width, height) : nullptr;
    if (window != nullptr && ZELO_InitPlayInstance(handle, window) != 1) return -1;
    ZELO_SetSpeed(handle, kSpeedUnpaced);
    ZELO_StartPlayStream(handle);
    int frames = 0;
    for (const std::vector<std::uint8_t>& unit : units) {
        const int ms = frames * 40;
        frames += ZELO_SendVideoFrame(handle, unit.data(), static_cast<int>(unit.size()), 0, 0, 0,
                                      1000000 + ms / 1000, ms % 1000, 0);
    }
    // A snapshot waits for the frames still in the decoder's threads.
    char path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, path);
    std::strcat(path, "wine_decode_bench.bmp");
    if (ZELO_CaptureBitmap(handle, path) != 1) return -1;
    DeleteFileA(path);
    ZELO_ReleaseInstance(handle);
    if (window != nullptr) DestroyWindow(window);
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s decoder|bare FILE.h264 [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    const std::vector<std::vector<std::uint8_t>> units = AccessUnits(argv[2]);
    int width = 0, height = 0;
    if (argc > 3 && std::sscanf(argv[3], "%dx%d", &width, &height) != 2) return 2;
    const int frames =
        std::strcmp(argv[1], "bare") == 0 ? Bare(units) : ThroughDecoder(units, width, height);
    std::printf("%d frames\n", frames);
    return frames > 0 ? 0 : 1;
}
