// The picture of one frame record decoded with FFmpeg's libraries straight
// from the file, from the key frame at or before it: for a recording that
// no player opens (salvage), where the decoder library cannot show it.
#ifndef LOCALPLAYER_MEDIA_PICTURE_RECORD_PICTURE_H
#define LOCALPLAYER_MEDIA_PICTURE_RECORD_PICTURE_H

#include <cstddef>
#include <string>
#include <vector>

#include "Picture.h"
#include "reader/RecordIndex.h"

namespace localplayer {

// The first record at or after `index` of `records` whose video counts as
// a picture and that a key frame at or before it leads to; records.size()
// when there is none.
std::size_t PictureRecordAt(const std::vector<RecordInfo>& records, std::size_t index);

// The first such record whose time is at or after `unixMs` (before the
// first picture: the first); records.size() when there is none.
std::size_t PictureRecordAtTime(const std::vector<RecordInfo>& records, long long unixMs);

// The picture of records[target]; throws MediaError naming `path` when no
// key frame leads to it, its codec is unknown or it does not decode.
Picture DecodeRecordPicture(const std::string& path, const std::vector<RecordInfo>& records,
                            std::size_t target);

}  // namespace localplayer

#endif
