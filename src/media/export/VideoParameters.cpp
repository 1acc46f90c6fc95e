/*
 * Builds the stream parameters a muxer needs for copied video out of one key frame.
 * ReadVideoParameters fills a single AVCodecParameters in two steps: first the parameter sets for
 * H.264 and H.265, then the size and pixel format from a trial decode of the same bytes. The
 * helpers report failure through their return values, and ReadVideoParameters turns that into a
 * MediaError with the path.
 */
#include "VideoParameters.h"

extern "C" {
#include <libavutil/mem.h>
}

#include <cstring>

#include "AnnexB.h"
#include "FfmpegCodecIds.h"
#include "MediaError.h"
#include "MediaMuxer.h"

namespace localplayer {
namespace {

// Copies the bytes into a packet that owns them, followed by the zeroed padding FFmpeg's readers
// may run into; null when allocation fails.
PacketPtr PacketOf(std::span<const unsigned char> bytes) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
        return nullptr;
    }
    std::memcpy(packet->data, bytes.data(), bytes.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
}

// The parameter sets at the front of the key frame, in Annex B, as the
// muxers take them (they turn them into avcC and hvcC).
bool ExtractParameterSets(AVCodecID codec, std::span<const unsigned char> keyFrame,
                          AVCodecParameters& out) {
    const AVBitStreamFilter* filter = av_bsf_get_by_name("extract_extradata");
    AVBSFContext* raw = nullptr;
    if (filter == nullptr || av_bsf_alloc(filter, &raw) < 0) {
        return false;
    }
    BitstreamFilterPtr context(raw);
    // The filter chooses its parser by codec id while it is initialised, so the id must be set
    // before av_bsf_init.
    context->par_in->codec_id = codec;
    auto packet = PacketOf(keyFrame);
    // Sending moves the packet's contents into the filter and leaves the packet blank, so the same
    // one can take the output.
    if (!packet || av_bsf_init(context.get()) < 0 ||
        av_bsf_send_packet(context.get(), packet.get()) < 0 ||
        av_bsf_receive_packet(context.get(), packet.get()) < 0) {
        return false;
    }
    size_t size = 0;
    const uint8_t* sets = av_packet_get_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, &size);
    if (sets == nullptr || size == 0) {
        return false;
    }
    // The side data goes away with the packet, so the sets are copied. The buffer comes from
    // FFmpeg's allocator because FFmpeg frees it together with the parameters, and extradata must
    // end in zeroed padding.
    out.extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (out.extradata == nullptr) {
        return false;
    }
    std::memcpy(out.extradata, sets, size);
    out.extradata_size = static_cast<int>(size);
    return true;
}

// Stores the avcC record made by AvcConfiguration; false, with extradata left null, when there is
// no record or no memory.
bool SetAvcConfiguration(std::span<const unsigned char> keyFrame, AVCodecParameters& out) {
    const auto avcc = AvcConfiguration(keyFrame);
    if (!avcc) {
        return false;
    }
    out.extradata = static_cast<uint8_t*>(av_mallocz(avcc->size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (out.extradata == nullptr) {
        return false;
    }
    std::memcpy(out.extradata, avcc->data(), avcc->size());
    out.extradata_size = static_cast<int>(avcc->size());
    return true;
}

// Decodes the key frame alone for its picture size; 0 on failure.
int DecodePictureSize(AVCodecID codec, std::span<const unsigned char> keyFrame,
                      AVCodecParameters& out) {
    const AVCodec* decoder = avcodec_find_decoder(codec);
    CodecPtr context(avcodec_alloc_context3(decoder));
    FramePtr frame(av_frame_alloc());
    auto packet = PacketOf(keyFrame);
    if (decoder == nullptr || !context || !frame || !packet) {
        return AVERROR(ENOMEM);
    }
    // Frame threading would hold pictures back, and a single picture gains nothing from it.
    context->thread_count = 1;
    // No extradata is handed over, so an H.264 or H.265 decoder has to find the parameter sets in
    // the key frame itself.
    int result = avcodec_open2(context.get(), decoder, nullptr);
    if (result >= 0) {
        result = avcodec_send_packet(context.get(), packet.get());
    }
    if (result >= 0) {
        // Drained, so that a decoder with a delay still gives the picture.
        avcodec_send_packet(context.get(), nullptr);
        result = avcodec_receive_frame(context.get(), frame.get());
    }
    // A negative value is FFmpeg's error code, which the caller puts into its message; success
    // returns 0.
    if (result < 0) {
        return result;
    }
    out.width = frame->width;
    out.height = frame->height;
    out.format = frame->format;
    return 0;
}

}  // namespace

CodecParameters ReadVideoParameters(const std::string& path, VideoCodec codec,
                                    std::span<const unsigned char> keyFrame) {
    CodecParameters parameters(avcodec_parameters_alloc());
    if (!parameters) {
        throw MediaError(path, "out of memory");
    }
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = CodecIdOf(codec);
    const std::string name = VideoCodecName(codec);
    // Codecs other than H.264 and H.265 pass without sets. Checking before the decode gives a
    // frame that lacks them its own message rather than a general decoding error.
    const bool sets = codec == VideoCodec::H264 ? SetAvcConfiguration(keyFrame, *parameters)
                      : codec == VideoCodec::H265
                          ? ExtractParameterSets(parameters->codec_id, keyFrame, *parameters)
                          : true;
    if (!sets) {
        throw MediaError(path, "the first key frame carries no " + name +
                                   " parameter sets, which the file's header needs");
    }
    const int decoded = DecodePictureSize(parameters->codec_id, keyFrame, *parameters);
    // A decode that succeeds with an empty size is refused too; it has no error code to translate,
    // hence "no picture".
    if (decoded < 0 || parameters->width <= 0 || parameters->height <= 0) {
        throw MediaError(path, "the first key frame does not decode as " + name + ": " +
                                   (decoded < 0 ? FfmpegErrorText(decoded) : "no picture"));
    }
    return parameters;
}

}  // namespace localplayer
