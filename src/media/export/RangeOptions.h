// A part of a recording as a person writes it: --from, --to and -t.
#ifndef LOCALPLAYER_MEDIA_EXPORT_RANGE_OPTIONS_H
#define LOCALPLAYER_MEDIA_EXPORT_RANGE_OPTIONS_H

#include <string>

namespace localplayer {

// The texts as given, in the syntax of TimeArgument; empty when not given.
struct RangeOptions {
    std::string from;
    std::string to;
    std::string duration;
};

}  // namespace localplayer

#endif
