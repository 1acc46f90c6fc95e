// The media C interface over the picture taker and the picture codecs. No
// exception crosses it: every failure becomes a result code and words.
#include "localplayer_media.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "FfmpegCodecIds.h"
#include "LocalPlayerInterface.h"
#include "MediaError.h"
#include "MediaFailureCode.h"
#include "PictureChooser.h"
#include "PictureCodec.h"
#include "PictureError.h"
#include "PicturePlan.h"
#include "PictureTaker.h"
#include "PlaybackMonitor.h"
#include "RecordPicture.h"
#include "Recording.h"
#include "SheetOfPictures.h"
#include "TemporaryFile.h"
#include "VideoCodecName.h"
#include "check/RecordCheck.h"
#include "reader/RecordIndex.h"

namespace {

// As far as `localplayer info` looks for the first key frame.
constexpr int kKeyFrameSearchRecords = 2000;

// A failure with its result code, caught at the interface's edge.
struct Failure {
    int32_t code;
    std::string cause;
};

// Cuts a text that is longer than the message field; the result is terminated either way.
void Tell(lp_picture_info& info, const std::string& text) {
    std::snprintf(info.message, sizeof info.message, "%s", text.c_str());
}

const char* OpenCause(int32_t code) {
    switch (code) {
        case LP_ERR_NULL_PATH:
            return "no recording named";
        case LP_ERR_UNSUPPORTED_FILE:
            return "unsupported file type: expected .qrd or .kt7";
        default:
            return "cannot open recording: missing, unreadable or not a recording";
    }
}

std::vector<std::uint8_t> Encoded(std::vector<std::uint8_t>&& bitmap, int32_t format,
                                  lp_picture_info& info) {
    if (format == LP_PICTURE_BMP) {
        // Decoded only to learn the size. The bitmap is passed as an lvalue here, so its bytes are
        // still there to be returned unchanged below.
        const localplayer::Picture picture = localplayer::DecodeBitmap(bitmap);
        info.width = picture.width;
        info.height = picture.height;
        return std::move(bitmap);
    }
    // The bitmap's bytes become the picture's.
    localplayer::Picture picture = localplayer::DecodeBitmap(std::move(bitmap));
    info.width = picture.width;
    info.height = picture.height;
    // The rgb bytes go out without any header, so the host needs the width and height set in info
    // to make sense of them.
    return format == LP_PICTURE_PNG ? localplayer::EncodePng(picture) : std::move(picture.rgb);
}

// Opens `path` as lp_open does; throws Failure when it does not open.
std::string Opened(LocalPlayerInterface& player, const char* path) {
    if (const int32_t opened = player.Open(path); opened != LP_OK) {
        // The path may be null here, and building a string from a null pointer is undefined, so
        // the prefix is left out in that case.
        throw Failure{opened, (path == nullptr ? std::string() : std::string(path) + ": ") +
                                  OpenCause(opened)};
    }
    const std::string file(path);
    // The indexed layout has no signature: a chunked file named .kt7 would
    // open with sections made up from its bytes.
    if (const auto mismatch =
            localplayer::FormatMismatch(localplayer::FormatOf(file), localplayer::TopTag(file))) {
        throw Failure{LP_ERR_OPEN_FAILED, file + ": cannot open recording: " + *mismatch};
    }
    return file;
}

// The outline of the run of `file`; throws PictureError when it holds no picture.
localplayer::RunOutline Outline(const std::string& file) {
    // Used for the sheet, which needs the whole run's times before it can plan; Take gets its
    // outline from the same walk that plans its picture.
    localplayer::RunOutline outline = localplayer::OutlineRun(file);
    if (!outline.HasPicture()) throw localplayer::NoKeyFrame(file);
    return outline;
}

// The picture of the first frame at or after `timeMs`, encoded: FFmpeg's
// concealed one, said so in `info`, when its frame does not decode cleanly.
std::vector<std::uint8_t> Take(const char* path, int64_t timeMs, int32_t format,
                               lp_picture_info& info) {
    // Declared before the player: the worker thread uses it until it ends.
    localplayer::PlaybackMonitor monitor;
    LocalPlayerInterface player;
    const std::string file = Opened(player, path);
    // Optional because it can be built only inside the try block, once the plan is known, but is
    // used after it.
    std::optional<localplayer::PictureTaker> taker;
    std::size_t record = 0;
    try {
        // One walk: the time counts from the first video frame as it passes.
        localplayer::RunOutline outline;
        localplayer::PicturePlan plan =
            localplayer::PlanPicturesToLast(file, outline, [&](long long firstMs) {
                // The plan works with offsets from the first video frame. With a first frame at
                // 10000 and a wanted time of 12500, the offset is 2500 and the range runs from
                // 2500 to 2501 in steps of 1, which asks for one picture.
                const long long offset = timeMs - firstMs;
                return localplayer::PictureTimes{offset, offset + 1, 1, std::nullopt};
            });
        if (!outline.HasPicture()) throw localplayer::NoKeyFrame(file);
        // The recording has pictures, but none this late; the error is given the last picture's
        // time.
        if (plan.pictures.empty()) {
            throw localplayer::NoPictureAfter(file, timeMs, outline.lastPictureMs);
        }
        record = plan.pictures.front();
        taker.emplace(player, monitor, file, plan, outline);
    } catch (const localplayer::PictureError& e) {
        // Every PictureError of the planning becomes LP_ERR_NO_PICTURE. A Failure thrown in the
        // block would pass through, as it is a plain struct outside that hierarchy.
        throw Failure{LP_ERR_NO_PICTURE, e.what()};
    }
    taker->Start();
    localplayer::PictureChooser chooser(*taker, file);
    localplayer::ChosenPicture chosen = chooser.Exactly(record);
    const RecordInfo& r = taker->Stepper().Record(record);
    if (chosen.outcome == localplayer::PictureOutcome::None) {
        throw Failure{LP_ERR_NO_PICTURE, file + ": no picture at " +
                                             localplayer::RecordTimeText(r) +
                                             ": its frame does not decode"};
    }
    // The record's own time, which can be later than the time asked for.
    info.time_ms = r.TimeMs();
    info.offset = r.offset;
    info.concealed = chosen.outcome == localplayer::PictureOutcome::Concealed ? 1 : 0;
    return Encoded(std::move(chosen.bitmap), format, info);
}

// The picture of the first frame at or after `timeMs` among the records of
// the salvage scan, decoded from the file, encoded: what `localplayer
// snapshot --salvage --at` writes.
std::vector<std::uint8_t> TakeSalvaged(const char* path, int64_t timeMs, int32_t format,
                                       lp_picture_info& info) {
    // This way opens no LocalPlayerInterface, whose Open gives the other way its result code, so a
    // null path is turned down here, before the string is built from it.
    if (path == nullptr) throw Failure{LP_ERR_NULL_PATH, OpenCause(LP_ERR_NULL_PATH)};
    const std::string file(path);
    try {
        localplayer::OpenUnlessSalvaged(file, true);
        const std::vector<RecordInfo> records =
            RecordIndex(file, RecordIndex::Mode::Salvage).ReadAll();
        // An index equal to the number of records stands for no match, so it must be tested before
        // records[at] is read.
        const std::size_t at = localplayer::PictureRecordAtTime(records, timeMs);
        if (at == records.size()) {
            throw Failure{LP_ERR_NO_PICTURE, file +
                                                 ": the salvage scan finds no picture at or "
                                                 "after the time"};
        }
        // Decodes straight from the file, without a player or a chooser, so the concealed field
        // keeps its 0 on this path.
        const localplayer::Picture picture = localplayer::DecodeRecordPicture(file, records, at);
        info.width = picture.width;
        info.height = picture.height;
        info.time_ms = records[at].TimeMs();
        info.offset = records[at].offset;
        if (format == LP_PICTURE_PNG) return localplayer::EncodePng(picture);
        if (format == LP_PICTURE_RGB) return picture.rgb;
        // Only the bitmap format is left here, since Checked has let through no other than the
        // three.
        return localplayer::EncodeBitmap(picture);
    } catch (const localplayer::MediaError& e) {
        // Keeps the kind of the error as its own result code, where Guarded would turn it into
        // LP_FAILED.
        throw Failure{CodeOf(e.Kind()), e.what()};
    }
}

// Takes a picture the plain way or by the salvage scan.
using Taking = std::vector<std::uint8_t> (*)(const char*, int64_t, int32_t, lp_picture_info&);

// An every_ms of 0 is allowed and lets Sheet choose the step. The width and column limits include
// both ends, while the times must span at least one millisecond.
bool SoundRequest(const lp_sheet_request& r) {
    return r.every_ms >= 0 && r.columns >= 1 && r.columns <= 64 && r.width >= 16 &&
           r.width <= 4096 && r.to_ms > r.from_ms;
}

// The sheet of the request, as PNG.
std::vector<std::uint8_t> Sheet(const char* path, const lp_sheet_request& r,
                                lp_picture_info& info) {
    // Locals are destroyed in reverse order, so the player goes before the monitor, as in Take.
    localplayer::PlaybackMonitor monitor;
    LocalPlayerInterface player;
    const std::string file = Opened(player, path);
    localplayer::RunOutline outline;
    try {
        outline = Outline(file);
    } catch (const localplayer::PictureError& e) {
        throw Failure{LP_ERR_NO_PICTURE, e.what()};
    }
    // The request's times are on the recording's clock; taking this value off turns them into the
    // offsets that the plan works with.
    const long long firstMs = outline.firstVideoMs;
    // As the command line's: from the first picture at the latest, to after the last.
    const long long from = std::max<long long>(r.from_ms - firstMs, 0);
    // The end is exclusive, so the 1 keeps the last picture within the range.
    long long end = outline.lastPictureMs - firstMs + 1;
    if (r.to_ms != LP_SHEET_TO_END) {
        end = std::min<long long>(end, r.to_ms - firstMs);
    }
    // Without a step of its own, the request's span is divided among kSheetPictures, rounded up so
    // that no more steps than that result. If that were 20, a span of 1001 ms would give a step of
    // 51, and 20 steps cover it.
    const long long step = r.every_ms > 0 ? r.every_ms
                                          : (end - from + localplayer::kSheetPictures - 1) /
                                                localplayer::kSheetPictures;
    // Must come before the division below: an empty span with an every_ms of 0 gives a step of 0.
    if (end <= from) {
        throw Failure{LP_ERR_NO_PICTURE, file + ": no picture in the times asked for"};
    }
    // Counts the steps rounded up: a span of 1000 ms in steps of 300 makes 4. Checking it here
    // refuses a tiny step before any planning is done.
    if ((end - from + step - 1) / step > static_cast<long long>(localplayer::kMostThumbnails)) {
        throw Failure{LP_ERR_INVALID_ARG, file + ": more than 400 thumbnails for one sheet"};
    }
    localplayer::PicturePlan plan =
        localplayer::PlanPictures(file, outline, {from, end, step, std::nullopt});
    const std::vector<std::size_t> records = std::move(plan.pictures);
    if (records.empty()) {
        throw Failure{LP_ERR_NO_PICTURE, file + ": no picture in the times asked for"};
    }
    localplayer::PictureTaker taker(player, monitor, file, plan, outline);
    taker.Start();
    localplayer::PictureChooser chooser(taker, file);
    const localplayer::SheetOutcome sheet =
        localplayer::ComposeSheet(chooser, taker, records, plan.end,
                                  localplayer::SheetLayout{r.columns, r.width}, [](std::size_t) {});
    // A sheet of width 0 means that not one of the planned pictures could be decoded.
    if (sheet.sheet.width == 0) {
        throw Failure{LP_ERR_NO_PICTURE, file + ": no picture in the times asked for decodes"};
    }
    info.width = sheet.sheet.width;
    info.height = sheet.sheet.height;
    for (const localplayer::ChosenPicture& picture : sheet.pictures) {
        if (picture.outcome == localplayer::PictureOutcome::None) {
            // A picture that does not decode is counted, and the sheet is still made from the
            // others.
            ++info.skipped;
            continue;
        }
        info.concealed += picture.outcome == localplayer::PictureOutcome::Concealed ? 1 : 0;
        // Reported sets time_ms to -1 beforehand, so the time and offset come from the first
        // picture on the sheet that decoded and later ones leave them alone.
        if (info.time_ms < 0) {
            info.time_ms = taker.Stepper().Record(picture.record).TimeMs();
            info.offset = taker.Stepper().Record(picture.record).offset;
        }
    }
    return localplayer::EncodePng(sheet.sheet);
}

// Whole or not at all: a temporary file beside the target, moved in place.
void WriteWhole(const std::string& output, const std::vector<std::uint8_t>& bytes) {
    // Gathers a short write, a failed move and the constructor's exception, so that all of them
    // are reported in one place after the block.
    std::error_code ec;
    try {
        TemporaryFile file(output);
        // A full count does not yet prove that the bytes are on disk, as stdio buffers them; a
        // late error shows when MoveInPlace flushes.
        if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size()) {
            ec = std::make_error_code(std::errc::io_error);
        }
        if (!ec) {
            // An existing file of that name is replaced. If the move is not reached or fails, the
            // temporary file is removed as it leaves the scope.
            ec = file.MoveInPlace(true);
        }
    } catch (const std::system_error& e) {
        ec = e.code();
    }
    if (ec) {
        throw Failure{LP_ERR_WRITE_FAILED, output + ": cannot write the picture: " + ec.message()};
    }
}

// Hosts of versions 1.0 and 1.1 pass the record without the counts that follow
// the message.
constexpr uint32_t kPictureInfo10 = offsetof(lp_picture_info, concealed);

// Validates the size before clearing, and clears just the bytes the host said it has. The format
// is judged last, so a host that passes a wrong one still finds its record reset, with -1 for the
// time and offset.
bool Checked(int32_t format, lp_picture_info* info, uint32_t size) {
    if (info == nullptr || (size != sizeof(lp_picture_info) && size != kPictureInfo10)) {
        return false;
    }
    std::memset(info, 0, size);
    info->time_ms = -1;
    info->offset = -1;
    return format == LP_PICTURE_BMP || format == LP_PICTURE_PNG || format == LP_PICTURE_RGB;
}

// Declared ahead because Reported calls it before its definition.
template <class Body>
int32_t Guarded(lp_picture_info& info, Body body);

// Fills a whole record and hands the host the `size` bytes of it it knows.
template <class Body>
int32_t Reported(lp_picture_info* info, uint32_t size, Body body) {
    // The body fills a record of full size whatever the host passed, so it can set each field
    // without asking which version it serves.
    lp_picture_info full{};
    full.time_ms = -1;
    full.offset = -1;
    const int32_t result = Guarded(full, [&] { body(full); });
    // Copies after a failure too, since the message that explains it is in the record. A shorter
    // size drops the fields at the end.
    std::memcpy(info, &full, size);
    return result;
}

// Runs the body and turns whatever it throws into a code and a message. A Failure brings its own
// code; the remaining handlers set only a message and share LP_FAILED. The catch of everything is
// needed because an exception must not leave a function with a C interface.
template <class Body>
int32_t Guarded(lp_picture_info& info, Body body) {
    try {
        body();
        return LP_OK;
    } catch (const Failure& f) {
        Tell(info, f.cause);
        return f.code;
    } catch (const std::bad_alloc&) {
        Tell(info, "out of memory");
    } catch (const std::exception& e) {
        Tell(info, e.what());
    } catch (...) {
        Tell(info, "failed");
    }
    return LP_FAILED;
}

}  // namespace

extern "C" {

uint32_t LP_CALL lp_media_version(void) { return LP_MEDIA_VERSION; }

}  // extern "C"

namespace {

int32_t PictureToFile(Taking take, const char* path, int64_t time_ms, int32_t format,
                      const char* output, lp_picture_info* info, uint32_t size) {
    // Bare rgb is refused for a file, which would have no place for the width and height. Checked
    // stands first, so a usable info is reset even when the output is null.
    if (!Checked(format, info, size) || format == LP_PICTURE_RGB || output == nullptr) {
        return LP_ERR_INVALID_ARG;
    }
    return Reported(info, size, [&](lp_picture_info& full) {
        const std::vector<std::uint8_t> bytes = take(path, time_ms, format, full);
        WriteWhole(output, bytes);
        // Set after the write, so a failed write leaves 0 here.
        full.bytes = static_cast<int64_t>(bytes.size());
    });
}

int32_t PictureToBuffer(Taking take, const char* path, int64_t time_ms, int32_t format,
                        uint8_t** data, lp_picture_info* info, uint32_t size) {
    // Tested before the pointer is cleared; from there on, each failure leaves the host with null
    // instead of an old value.
    if (data == nullptr) {
        return LP_ERR_INVALID_ARG;
    }
    *data = nullptr;
    if (!Checked(format, info, size)) {
        return LP_ERR_INVALID_ARG;
    }
    return Reported(info, size, [&](lp_picture_info& full) {
        const std::vector<std::uint8_t> bytes = take(path, time_ms, format, full);
        // Allocated with new[] to match the delete[] in lp_picture_free; the host must not release
        // it with free. The pointer is handed over only once the copy is complete, so running out
        // of memory leaves it null.
        auto* copy = new std::uint8_t[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        *data = copy;
        full.bytes = static_cast<int64_t>(bytes.size());
    });
}

}  // namespace

extern "C" {

// The four picture functions share two bodies: Take goes through the player, TakeSalvaged reads
// the records of the salvage scan, and each is paired with a file or a buffer as its output.
int32_t LP_CALL lp_picture(const char* path, int64_t time_ms, int32_t format, const char* output,
                           lp_picture_info* info, uint32_t size) {
    return PictureToFile(Take, path, time_ms, format, output, info, size);
}

int32_t LP_CALL lp_picture_data(const char* path, int64_t time_ms, int32_t format, uint8_t** data,
                                lp_picture_info* info, uint32_t size) {
    return PictureToBuffer(Take, path, time_ms, format, data, info, size);
}

int32_t LP_CALL lp_picture_salvage(const char* path, int64_t time_ms, int32_t format,
                                   const char* output, lp_picture_info* info, uint32_t size) {
    return PictureToFile(TakeSalvaged, path, time_ms, format, output, info, size);
}

int32_t LP_CALL lp_picture_data_salvage(const char* path, int64_t time_ms, int32_t format,
                                        uint8_t** data, lp_picture_info* info, uint32_t size) {
    return PictureToBuffer(TakeSalvaged, path, time_ms, format, data, info, size);
}

// Deleting null does nothing, so a host may also call this after a failed request.
void LP_CALL lp_picture_free(uint8_t* data) { delete[] data; }

int32_t LP_CALL lp_contact_sheet(const char* path, const lp_sheet_request* request,
                                 uint32_t request_size, const char* output, lp_picture_info* info,
                                 uint32_t size) {
    // A sheet is PNG in each case, so the format test passes and Checked serves only to validate
    // and reset info. The request is dereferenced last, once its pointer and size have been
    // checked.
    if (!Checked(LP_PICTURE_PNG, info, size) || request == nullptr ||
        request_size != sizeof(lp_sheet_request) || output == nullptr || !SoundRequest(*request)) {
        return LP_ERR_INVALID_ARG;
    }
    return Reported(info, size, [&](lp_picture_info& full) {
        const std::vector<std::uint8_t> bytes = Sheet(path, *request, full);
        WriteWhole(output, bytes);
        full.bytes = static_cast<int64_t>(bytes.size());
    });
}

int32_t LP_CALL lp_describe_video(const char* path, lp_video_description* video, uint32_t size) {
    if (video == nullptr || size != sizeof(lp_video_description)) {
        return LP_ERR_INVALID_ARG;
    }
    std::memset(video, 0, sizeof *video);
    // Guarded needs a record for its message, but this one is dropped at the end: the host gets
    // only the result code.
    lp_picture_info info{};
    const int32_t result = Guarded(info, [&] {
        LocalPlayerInterface player;
        // The player serves only to check that the file opens as a recording; the records
        // themselves are read through the index.
        const std::string file = Opened(player, path);
        RecordIndex index(file);
        std::vector<unsigned char> payload;
        std::optional<VideoCodec> codec;
        // Stops at the first key frame whose bytes name a codec; one that is not recognised lets
        // the search go on. The payload then still holds that key frame, which the size is decoded
        // from below.
        for (int i = 0; i < kKeyFrameSearchRecords && !codec; ++i) {
            const auto record = index.Next();
            if (!record) {
                break;
            }
            if (record->CountedKeyFrame() && index.ReadVideo(*record, payload)) {
                codec = localplayer::ProbeVideoCodec(payload);
            }
        }
        if (!codec) {
            throw Failure{LP_ERR_NO_PICTURE, file + ": no key frame names a codec"};
        }
        // Written before the size is tried, so the name stands even if the decoding throws; width
        // and height then both keep their 0, as they are assigned together.
        std::snprintf(video->codec, sizeof video->codec, "%s",
                      localplayer::VideoCodecName(*codec).c_str());
        try {
            std::tie(video->width, video->height) =
                localplayer::DecodedSize(CodecIdOf(*codec), payload);
        } catch (const std::runtime_error&) {
            // A key frame that does not decode still names its codec.
        }
    });
    return result;
}

}  // extern "C"
