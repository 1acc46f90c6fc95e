/*
 * Converts in one swscale call per picture, with a context that is kept between calls and made
 * anew only when sizes or formats change. The crop is done by moving the plane pointers to the
 * rectangle's corner, so swscale sees a picture of just the rectangle's size. Colour matrix and
 * range are set on every call, because they may change while the cached context stays the same.
 */
#include "PictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

AVPixelFormat PixelFormatOf(PictureConverter::Layout layout) {
    switch (layout) {
        case PictureConverter::Layout::Bgr24:
            return AV_PIX_FMT_BGR24;
        case PictureConverter::Layout::Bgr0:
            return AV_PIX_FMT_BGR0;
        case PictureConverter::Layout::Xrgb:
            return AV_PIX_FMT_0RGB;
        case PictureConverter::Layout::Rgb565Le:
            return AV_PIX_FMT_RGB565LE;
        case PictureConverter::Layout::Rgb565Be:
            return AV_PIX_FMT_RGB565BE;
        case PictureConverter::Layout::Rgb555Le:
            return AV_PIX_FMT_RGB555LE;
        case PictureConverter::Layout::Rgb555Be:
            return AV_PIX_FMT_RGB555BE;
    }
    return AV_PIX_FMT_NONE;
}

// The JPEG formats are the plain ones at full range, which swscale wants said.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
    // Cleared first, so that formats passing through the default case report no full range of
    // their own; the caller then adds what the frame's color_range says.
    fullRange = false;
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            fullRange = true;
            return AV_PIX_FMT_YUV440P;
        default:
            return format;
    }
}

// The source planes moved to the rectangle's top left corner, chroma rounded
// down to its subsampling.
void OffsetPlanes(const AVFrame* picture, const PictureRect& source, const std::uint8_t* planes[4],
                  int strides[4]) {
    const AVPixFmtDescriptor* desc =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
    for (int i = 0; i < 4; ++i) {
        planes[i] = picture->data[i];
        strides[i] = picture->linesize[i];
    }
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_PLANAR) == 0) return;
    // In 4:2:0 a corner at 101, 51 starts luma there and chroma at 50, 25. Where two chroma
    // components share a plane, as in NV12, both compute the same address from picture->data, so
    // the offset is not added twice.
    for (int c = 0; c < desc->nb_components; ++c) {
        const int plane = desc->comp[c].plane;
        const bool chroma = c == 1 || c == 2;
        const int x = chroma ? source.left >> desc->log2_chroma_w : source.left;
        const int y = chroma ? source.top >> desc->log2_chroma_h : source.top;
        planes[plane] = picture->data[plane] + std::ptrdiff_t{y} * picture->linesize[plane] +
                        std::ptrdiff_t{x} * desc->comp[c].step;
    }
}

}  // namespace

PictureConverter::~PictureConverter() = default;

int PictureConverter::BytesPerPixel(Layout layout) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(PixelFormatOf(layout));
    // The padded size counts unused bits too: Bgr0 gives 32 / 8 = 4 and the 5-5-5 layouts 16 / 8 =
    // 2, where 15 / 8 would give 1.
    return desc != nullptr ? av_get_padded_bits_per_pixel(desc) / 8 : 0;
}

bool PictureConverter::Convert(const AVFrame* picture, const PictureRect& source, Layout layout,
                               int width, int height, std::uint8_t* dst, int stride) {
    if (picture == nullptr || width <= 0 || height <= 0 || source.Width() <= 0 ||
        source.Height() <= 0) {
        return false;
    }
    bool fullRange = false;
    const AVPixelFormat format =
        PlainFormat(static_cast<AVPixelFormat>(picture->format), fullRange);
    fullRange = fullRange || picture->color_range == AVCOL_RANGE_JPEG;
    // Area averaging with accurate rounding: of swscale's paths the one
    // closest to the source picture among the cheap ones, and cheaper than
    // bilinear (scaler_bench measures them); scaling up it is bilinear.
    // The cached context is freed there when another one is made.
    m_context.reset(sws_getCachedContext(m_context.release(), source.Width(), source.Height(),
                                         format, width, height, PixelFormatOf(layout),
                                         SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    // The old context was released into the call above, so after a failure the next call starts
    // from none.
    if (m_context == nullptr) return false;
    const int* coefficients = sws_getCoefficients(picture->colorspace);
    // The 1 after the second coefficients asks for full range output; brightness 0 with contrast
    // and saturation of 1 << 16, which is 1.0 in 16.16 fixed point, leaves the colours unadjusted.
    sws_setColorspaceDetails(m_context.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0,
                             1 << 16, 1 << 16);
    const std::uint8_t* planes[4];
    int strides[4];
    OffsetPlanes(picture, source, planes, strides);
    std::uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {stride, 0, 0, 0};
    // Row 0 is the rectangle's own top row, as the planes have already been moved there.
    sws_scale(m_context.get(), planes, strides, 0, source.Height(), dstPlanes, dstStrides);
    return true;
}
