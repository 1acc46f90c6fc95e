// A failure to bring up or take a picture: the subject (most often the
// recording's path) and the cause in words, as one line.
#ifndef LOCALPLAYER_MEDIA_PICTURE_PICTURE_ERROR_H
#define LOCALPLAYER_MEDIA_PICTURE_PICTURE_ERROR_H

#include <stdexcept>
#include <string>

namespace localplayer {

class PictureError : public std::runtime_error {
public:
    PictureError(const std::string& subject, const std::string& cause)
        : std::runtime_error(subject + ": " + cause) {}
};

}  // namespace localplayer

#endif
