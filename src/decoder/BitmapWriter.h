// Writes a picture as an uncompressed 24-bit Windows bitmap (BMP) at its own
// size. The file appears whole or not at all: it is written to a temporary
// file of our own beside the target and renamed over it at the end.
#ifndef LOCALPLAYER_DECODER_BITMAP_WRITER_H
#define LOCALPLAYER_DECODER_BITMAP_WRITER_H

#include "PictureConverter.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;

class BitmapWriter {
public:
    bool Write(const AVFrame* picture, const std::string& path);

private:
    bool Encode(const AVFrame* picture);

    PictureConverter m_converter;
    std::vector<std::uint8_t> m_rows;
    std::vector<std::uint8_t> m_file;
};

#endif
