// The C interface: each handle is one LocalPlayerInterface object, and every
// function forwards to it. No exception leaves a function.
#include "localplayer.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "capi/CPlayer.h"
#include "check/RecordCheck.h"
#include "platform/DebugTrace.h"
#include "player/PlayZEBFile.h"
#include "reader/KeyFrameCache.h"
#include "reader/RecordIndex.h"
#include "time/TimeArgument.h"

// Gives C hosts opaque handles over the C++ player, record index and recording checks, and turns
// their results into codes. Calls on a player handle go through WithPlayer, which deals with a
// null handle and with exceptions before and around a small lambda; the index, check and time
// functions do both for themselves. Output arguments are checked first, and records must arrive
// with the exact size this library was built with. A player handle runs from lp_open to lp_close;
// an index handle from lp_index_open or lp_index_salvage through repeated lp_index_next calls to
// lp_index_close.
struct lp_player {
    CPlayer player;
};

// Built by OpenIndex and freed by lp_index_close. The constructor passes its arguments straight to
// RecordIndex, so the mode is fixed for the handle's life and a fresh pass over the records needs
// a new handle.
struct lp_index {
    lp_index(const char* path, RecordIndex::Mode mode) : records(path, mode) {}
    RecordIndex records;
};

// Many functions below return the class's int result unchanged. That works only while both sets of
// codes have equal numbers, so changing one side stops the build here.
static_assert(LP_OK == PLAY_OK && LP_FAILED == PLAY_FAILED &&
                  LP_ERR_NOT_READY == PLAY_ERR_NOT_READY &&
                  LP_ERR_INVALID_ARG == PLAY_ERR_INVALID_ARG &&
                  LP_ERR_NULL_PATH == PLAY_ERR_NULL_PATH &&
                  LP_ERR_OPEN_FAILED == PLAY_ERR_OPEN_FAILED &&
                  LP_ERR_UNSUPPORTED_FILE == PLAY_ERR_UNSUPPORTED_FILE,
              "the C result codes are the class's");
// A host compiles the C constant into its own code, so it has to match the pump's exactly.
static_assert(LP_FRAME_PADDING == FRAME_PADDING, "the C padding is the pump's");
static_assert(LP_STATE_PROGRESS == PLAYSTATE_PROGRESS && LP_STATE_END == PLAYSTATE_END,
              "the C states are the class's");
static_assert(LP_VERSION_MAJOR == LOCALPLAYER_VERSION_MAJOR &&
                  LP_VERSION_MINOR == LOCALPLAYER_VERSION_MINOR &&
                  LP_VERSION_PATCH == LOCALPLAYER_VERSION_PATCH,
              "localplayer.h carries the project's version");

namespace {

// Appends the lines that fit, each with its '\n', and ends the text.
void PutLines(char* text, std::size_t size, const std::vector<std::string>& lines) {
    // Counts the characters written so far, and so is also the index where the terminator goes.
    // The size must be at least 1, since the terminator is written even when no line fits.
    std::size_t used = 0;
    for (const std::string& line : lines) {
        // The 1 is for the '\n', and >= rather than > keeps a byte for the terminator. With size
        // 8, "abc" takes 4 bytes; a second "abc" gives 4 + 3 + 1 = 8 and is left out, while "ab"
        // gives 7 and fits, with the terminator at index 7. The first line that does not fit ends
        // the copying, so a shorter one after it is dropped too and the text stays an unbroken
        // beginning of the list.
        if (used + line.size() + 1 >= size) break;
        std::memcpy(text + used, line.data(), line.size());
        used += line.size();
        text[used++] = '\n';
    }
    text[used] = '\0';
}

// A missing record becomes -1, because the C result has no other way to show that there is none.
std::int64_t TimeMsOf(const std::optional<RecordInfo>& record) {
    return record ? record->TimeMs() : -1;
}

// Shared by lp_check and lp_check_salvage, which differ only in where the summary and the records
// come from.
void Fill(lp_check_result& result, const localplayer::RecordingSummary& summary,
          const localplayer::RecordFindings& f) {
    // Clears whatever the host left in the record, so that no field keeps an old value.
    result = lp_check_result{};
    const std::vector<std::string> damage = localplayer::DamageReasons(summary, f);
    // The verdict comes from the whole list of reasons, not from the damage text, which may have
    // lost lines for want of room.
    result.sound = damage.empty() ? 1 : 0;
    result.run_end = static_cast<int32_t>(f.end);
    result.file_size = f.fileSize;
    result.records_end = f.endOffset;
    result.frames = f.frames;
    result.key_frames = f.keyFrames;
    result.video_bytes = static_cast<std::int64_t>(f.videoBytes);
    result.audio_bytes = static_cast<std::int64_t>(f.audioBytes);
    result.first_time_ms = TimeMsOf(f.first);
    result.last_time_ms = TimeMsOf(f.last);
    // Offset 0 could be a real position, so -1 stands for no key frame.
    result.first_key_offset = f.firstKey ? f.firstKey->offset : -1;
    result.backward_jumps = static_cast<std::int64_t>(f.backwards.size());
    result.forward_leaps = static_cast<std::int64_t>(f.leaps.size());
    result.outside_sections = f.outsideSections;
    PutLines(result.damage, sizeof result.damage, damage);
    PutLines(result.notes, sizeof result.notes, localplayer::CheckNotes(summary, f));
}

// Runs call on the handle's player; a null handle, or an exception, gives
// the result the function's comment names for them.
template <typename Call>
std::int32_t WithPlayer(lp_player* handle, Call call) noexcept {
    // Tested before the lambda runs, so a null handle gives LP_ERR_NOT_READY even when other
    // arguments are wrong as well.
    if (handle == nullptr) return LP_ERR_NOT_READY;
    try {
        return call(handle->player);
    } catch (...) {
        // Together with noexcept this keeps C++ exceptions out of C callers, which could not
        // handle them. The cause is lost; only the code remains.
        return LP_FAILED;
    }
}

// For the class's methods that answer with a bool and so carry no code of their own.
std::int32_t FromBool(bool done) { return done ? LP_OK : LP_FAILED; }

}  // namespace

extern "C" {

uint32_t LP_CALL lp_version(void) { return LP_VERSION; }

// The texts are string literals: they last as long as the library is loaded, and the host must not
// free them. The result codes that localplayer_media.h adds are not among the cases and get the
// default text.
const char* LP_CALL lp_result_text(int32_t result) {
    switch (result) {
        case LP_OK:
            return "success";
        case LP_FAILED:
            return "failed: no such description, or the decoder library refused";
        case LP_ERR_NOT_READY:
            return "not ready: no recording, or no decoder instance";
        case LP_ERR_INVALID_ARG:
            return "invalid argument";
        case LP_ERR_NULL_PATH:
            return "no path given";
        case LP_ERR_OPEN_FAILED:
            return "cannot open the recording";
        case LP_ERR_UNSUPPORTED_FILE:
            return "unsupported file type: expected .qrd or .kt7";
        default:
            return "unknown result code";
    }
}

int32_t LP_CALL lp_open(const char* path, lp_player** player) {
    if (player == nullptr) return LP_ERR_INVALID_ARG;
    *player = nullptr;
    // The nothrow form reports lack of memory as a null pointer, which becomes a result code on
    // the next line.
    auto* handle = new (std::nothrow) lp_player;
    if (handle == nullptr) return LP_ERR_OPEN_FAILED;
    std::int32_t result = LP_ERR_OPEN_FAILED;
    try {
        // The path goes on unchecked, and the class's own code tells the host what was wrong with
        // it.
        result = handle->player.Player().Open(path);
    } catch (...) {
        result = LP_ERR_OPEN_FAILED;
    }
    if (result != LP_OK) {
        // The half-made handle is freed here and *player stays null, so after a failure the host
        // has nothing to close.
        lp_close(handle);
        return result;
    }
    *player = handle;
    return LP_OK;
}

void LP_CALL lp_close(lp_player* player) {
    // A refused close frees nothing: the handle stays valid, and the host must close it again once
    // the callback has returned. The mark is kept per thread, so only a close on the thread that
    // is running the callback is caught.
    if (player != nullptr && player->player.InCallback()) {
        LOCALPLAYER_TRACE("lp_close from inside the handle's callback is refused\n");
        return;
    }
    try {
        delete player;
    } catch (...) {
        // Closing always completes.
    }
}

int32_t LP_CALL lp_get_file_info(lp_player* player, int64_t* start, int64_t* end,
                                 int32_t* section_count) {
    return WithPlayer(player, [&](CPlayer& p) {
        if (start == nullptr || end == nullptr || section_count == nullptr) {
            return LP_ERR_INVALID_ARG;
        }
        // Locals are needed because the class takes long long references, while int64_t is plain
        // long on some platforms and could not bind to them. They also leave the host's variables
        // untouched when the call fails.
        long long first = 0;
        long long last = 0;
        int count = 0;
        if (!p.Player().GetFileInfo(first, last, count)) return LP_FAILED;
        *start = first;
        *end = last;
        *section_count = count;
        return LP_OK;
    });
}

int32_t LP_CALL lp_get_section_info(lp_player* player, int32_t index, int64_t* start,
                                    int64_t* end) {
    return WithPlayer(player, [&](CPlayer& p) {
        if (start == nullptr || end == nullptr) return LP_ERR_INVALID_ARG;
        long long first = 0;
        long long last = 0;
        if (!p.Player().GetSectionInfo(index, first, last)) return LP_FAILED;
        *start = first;
        *end = last;
        return LP_OK;
    });
}

int32_t LP_CALL lp_get_video_info(lp_player* player, lp_video_info* info, uint32_t size) {
    return WithPlayer(player, [&](CPlayer& p) {
        // The size must match exactly; a host built against another layout is refused before
        // anything is written to its record.
        if (info == nullptr || size != sizeof(lp_video_info)) return LP_ERR_INVALID_ARG;
        VideoDecodeInfo video{};
        const int result = p.Player().GetFileVideoInfo(&video);
        if (result == PLAY_OK) *info = lp_video_info{video.videoFormat, video.encoderType};
        return result;
    });
}

int32_t LP_CALL lp_get_audio_info(lp_player* player, lp_audio_info* info, uint32_t size) {
    return WithPlayer(player, [&](CPlayer& p) {
        if (info == nullptr || size != sizeof(lp_audio_info)) return LP_ERR_INVALID_ARG;
        AduioParam audio{};
        const int result = p.Player().GetFileAudioInfo(&audio);
        if (result == PLAY_OK) {
            *info = lp_audio_info{audio.audioParam1, audio.audioParam2, audio.audioParam3,
                                  audio.audioParam4};
        }
        return result;
    });
}

int32_t LP_CALL lp_init(lp_player* player, int32_t decode) {
    // The first argument is fixed at true; the host chooses only the second, where every non-zero
    // value counts as true.
    return WithPlayer(
        player, [&](CPlayer& p) { return FromBool(p.Player().InitModel(true, decode != 0)); });
}

int32_t LP_CALL lp_set_window(lp_player* player, uintptr_t window) {
    return WithPlayer(player, [&](CPlayer& p) {
        // An integer window id becomes the class's window handle type.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return FromBool(p.Player().SetWindowHwnd(reinterpret_cast<HWND>(window)));
    });
}

int32_t LP_CALL lp_play(lp_player* player) {
    return WithPlayer(player, [](CPlayer& p) { return p.Player().Play(); });
}

int32_t LP_CALL lp_pause(lp_player* player) {
    return WithPlayer(player, [](CPlayer& p) { return p.Player().Pause(); });
}

int32_t LP_CALL lp_play_one_frame(lp_player* player) {
    return WithPlayer(player, [](CPlayer& p) { return p.Player().PlayOneFrame(); });
}

int32_t LP_CALL lp_stop(lp_player* player) {
    return WithPlayer(player, [](CPlayer& p) { return p.Player().Stop(); });
}

int32_t LP_CALL lp_seek(lp_player* player, int32_t seconds) {
    return WithPlayer(player, [&](CPlayer& p) { return FromBool(p.Player().Seek(seconds)); });
}

int32_t LP_CALL lp_set_speed(lp_player* player, int32_t speed) {
    return WithPlayer(player, [&](CPlayer& p) { return p.Player().SetSpeed(speed); });
}

int32_t LP_CALL lp_set_audio(lp_player* player, int32_t on) {
    // Unlike the flag of lp_init, the value is passed on as it is, not reduced to 0 or 1.
    return WithPlayer(player, [&](CPlayer& p) { return p.Player().SetAudio(on); });
}

int32_t LP_CALL lp_set_volume(lp_player* player, int32_t volume) {
    return WithPlayer(player, [&](CPlayer& p) { return p.Player().SetAudioVolume(volume); });
}

int32_t LP_CALL lp_get_volume(lp_player* player, int32_t* volume) {
    return WithPlayer(player, [&](CPlayer& p) {
        if (volume == nullptr) return LP_ERR_INVALID_ARG;
        // The class wants a long, whose width differs between platforms, so the value is narrowed
        // to int32_t afterwards and only on success.
        long value = 0;
        const int result = p.Player().GetAudioVolume(value);
        if (result == PLAY_OK) *volume = static_cast<int32_t>(value);
        return result;
    });
}

int32_t LP_CALL lp_snapshot(lp_player* player, const char* path) {
    return WithPlayer(player, [&](CPlayer& p) {
        // Null is passed on separately because building a std::string from it is undefined; the
        // class chooses the result code.
        if (path == nullptr) return p.Player().CaptureBitmap(nullptr);
        // The class takes a writable path, and never writes to it.
        std::string copy(path);
        return p.Player().CaptureBitmap(copy.data());
    });
}

int32_t LP_CALL lp_set_zoom(lp_player* player, int32_t a, int32_t b, int32_t c, int32_t d) {
    return WithPlayer(player, [&](CPlayer& p) { return p.Player().SetDigitalZoom(a, b, c, d); });
}

// A null callback removes the current one and gives LP_OK, whereas the frame callback setters
// below refuse null with LP_ERR_INVALID_ARG.
int32_t LP_CALL lp_set_progress_callback(lp_player* player, lp_progress_callback callback,
                                         void* user) {
    return WithPlayer(player, [&](CPlayer& p) { return p.SetProgressCallback(callback, user); });
}

// The three frame setters share one registration in CPlayer, so a successful call to one replaces
// what another had set. When the class refuses the new callback, the earlier registration is kept.
int32_t LP_CALL lp_set_frame_callback(lp_player* player, lp_frame_callback callback, void* user) {
    return WithPlayer(player, [&](CPlayer& p) { return p.SetFrameCallback(callback, user); });
}

int32_t LP_CALL lp_set_frame_record_callback(lp_player* player, lp_frame_record_callback callback,
                                             void* user) {
    return WithPlayer(player,
                      [&](CPlayer& p) { return p.SetFrameRecordCallback(callback, user, false); });
}

// Differs from lp_set_frame_record_callback only in the flag, which CPlayer hands on to the player
// when it registers.
int32_t LP_CALL lp_set_frame_record_callback_in_place(lp_player* player,
                                                      lp_frame_record_callback callback,
                                                      void* user) {
    return WithPlayer(player,
                      [&](CPlayer& p) { return p.SetFrameRecordCallback(callback, user, true); });
}

namespace {

int32_t OpenIndex(const char* path, lp_index** index, RecordIndex::Mode mode) {
    if (index == nullptr) return LP_ERR_INVALID_ARG;
    *index = nullptr;
    // Runs before the index is built, so a refused path keeps its specific code instead of turning
    // into LP_ERR_OPEN_FAILED.
    if (const int refused = PlayZEBFile::CheckPath(path); refused != PLAY_OK) return refused;
    try {
        auto* opened = new lp_index(path, mode);
        // The constructor reports failure through Located() rather than a result, so the new
        // object must be asked, and freed if it found no records to start from.
        if (!opened->records.Located()) {
            delete opened;
            return LP_ERR_OPEN_FAILED;
        }
        *index = opened;
        return LP_OK;
    } catch (...) {
        return LP_ERR_OPEN_FAILED;
    }
}

}  // namespace

int32_t LP_CALL lp_index_open(const char* path, lp_index** index) {
    return OpenIndex(path, index, RecordIndex::Mode::Described);
}

int32_t LP_CALL lp_index_salvage(const char* path, lp_index** index) {
    return OpenIndex(path, index, RecordIndex::Mode::Salvage);
}

int32_t LP_CALL lp_index_next(lp_index* index, lp_record* record, uint32_t size) {
    if (index == nullptr) return LP_ERR_NOT_READY;
    if (record == nullptr || size != sizeof(lp_record)) return LP_ERR_INVALID_ARG;
    try {
        const std::optional<RecordInfo> r = index->records.Next();
        // LP_FAILED is the normal end of a loop over the records as well as the answer to an
        // exception, and *record is left alone. lp_index_end tells how the run ended.
        if (!r) return LP_FAILED;
        // Held to 2 MiB by the index, so the lengths fit.
        *record = lp_record{r->offset,
                            r->videoParam1,
                            r->videoParam2,
                            r->timeSec,
                            r->timeMs,
                            static_cast<int32_t>(r->videoLength),
                            static_cast<int32_t>(r->audioLength),
                            r->keyFrame ? 1 : 0,
                            r->CountedVideo() ? 1 : 0};
        return LP_OK;
    } catch (...) {
        return LP_FAILED;
    }
}

int32_t LP_CALL lp_index_end(lp_index* index, int32_t* how, int64_t* end_offset) {
    // May be called at any point; while records are still being read, the answer can be
    // LP_RUN_NOT_ENDED.
    if (index == nullptr) return LP_ERR_NOT_READY;
    if (how == nullptr || end_offset == nullptr) return LP_ERR_INVALID_ARG;
    // Guards the plain cast below: a reordered RunEnd would otherwise give hosts wrong values
    // without a sign.
    static_assert(LP_RUN_NOT_ENDED == static_cast<int>(RunEnd::None) &&
                      LP_RUN_END_OF_FILE == static_cast<int>(RunEnd::EndOfFile) &&
                      LP_RUN_CUT_OFF == static_cast<int>(RunEnd::CutOff) &&
                      LP_RUN_TOO_LONG == static_cast<int>(RunEnd::TooLong) &&
                      LP_RUN_UNREADABLE == static_cast<int>(RunEnd::Unreadable),
                  "the C run ends are the index's");
    *how = static_cast<int32_t>(index->records.End());
    *end_offset = index->records.EndOffset();
    return LP_OK;
}

void LP_CALL lp_index_close(lp_index* index) { delete index; }

// LP_OK means that the check was carried out, not that the recording is sound; that verdict is in
// result->sound. Until Fill runs, the host's record is untouched.
int32_t LP_CALL lp_check(const char* path, lp_check_result* result, uint32_t size) {
    if (result == nullptr || size != sizeof(lp_check_result)) return LP_ERR_INVALID_ARG;
    if (const int refused = PlayZEBFile::CheckPath(path); refused != PLAY_OK) return refused;
    try {
        const std::string file(path);
        ZEB_FileStream stream;
        if (!stream.OpenFile(path)) return LP_ERR_OPEN_FAILED;
        // The indexed layout has no signature: a chunked file named .kt7
        // would open with sections made up from its bytes.
        if (localplayer::FormatOf(file) == "kt7" &&
            localplayer::FormatMismatch("kt7", localplayer::TopTag(file))) {
            return LP_ERR_OPEN_FAILED;
        }
        // The summary is taken while the stream is open. It is then used twice, to examine the
        // records against and to word the findings.
        const localplayer::RecordingSummary summary = localplayer::SummaryOf(file, stream);
        stream.CloseFile();
        RecordIndex index(file);
        Fill(*result, summary, localplayer::ExamineRecords(index, summary));
        return LP_OK;
    } catch (...) {
        return LP_FAILED;
    }
}

// Does without the stream and the format test of lp_check, since the description they rely on may
// be the damaged part.
int32_t LP_CALL lp_check_salvage(const char* path, lp_check_result* result, uint32_t size) {
    if (result == nullptr || size != sizeof(lp_check_result)) return LP_ERR_INVALID_ARG;
    if (const int refused = PlayZEBFile::CheckPath(path); refused != PLAY_OK) return refused;
    try {
        const std::string file(path);
        // Must come before the test below, which uses the state the index has right after
        // construction. Both halves of that test matter: an unreadable run in a file with a size
        // above 0 is still examined and reported.
        RecordIndex index(file, RecordIndex::Mode::Salvage);
        // A file that cannot be read, or is empty.
        if (index.End() == RunEnd::Unreadable && index.FileSize() == 0) return LP_ERR_OPEN_FAILED;
        const localplayer::RecordingSummary summary = localplayer::SalvageSummary(file);
        Fill(*result, summary, localplayer::ExamineRecords(index, summary));
        return LP_OK;
    } catch (...) {
        return LP_FAILED;
    }
}

int32_t LP_CALL lp_parse_time(const char* text, int64_t recording_start, int64_t* time_ms) {
    if (text == nullptr || time_ms == nullptr) return LP_ERR_INVALID_ARG;
    try {
        const std::optional<TimeArgument> parsed = ParseTimeArgument(text);
        if (!parsed) return LP_ERR_INVALID_ARG;
        // Only a full date and time stands alone; the other two kinds need recording_start. With a
        // start of 1700000000000, an offset of 90000 from the start gives 1700000090000. A time of
        // day names no date, so the start is passed along to settle it.
        switch (parsed->kind) {
            case TimeArgument::Kind::FromStart:
                *time_ms = recording_start + parsed->ms;
                break;
            case TimeArgument::Kind::DateTime:
                *time_ms = parsed->ms;
                break;
            case TimeArgument::Kind::TimeOfDay:
                *time_ms = TimeOfDayUnixMs(parsed->ms, recording_start);
                break;
        }
        return LP_OK;
    } catch (...) {
        return LP_ERR_INVALID_ARG;
    }
}

}  // extern "C"

// Takes no handle: the directory is a static setting of KeyFrameCache, shared by the whole
// process. Null sets an empty directory, an empty text picks the default one, and other text is
// used as given.
int32_t LP_CALL lp_set_index_cache(const char* directory) {
    try {
        if (directory == nullptr) {
            KeyFrameCache::SetDirectory({});
            return LP_OK;
        }
        const std::string chosen =
            *directory == '\0' ? KeyFrameCache::DefaultDirectory() : std::string(directory);
        // Reached with an empty result when there is no default directory to offer; the earlier
        // setting then stays in force.
        if (chosen.empty()) return LP_FAILED;
        KeyFrameCache::SetDirectory(chosen);
        return LP_OK;
    } catch (...) {
        return LP_FAILED;
    }
}
