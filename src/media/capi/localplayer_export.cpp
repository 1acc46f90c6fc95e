// lp_export: the media C interface over the export job that `localplayer
// export` runs. No exception crosses it: every failure becomes a result code
// and words.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "ExportJob.h"
#include "MediaError.h"
#include "MediaFailureCode.h"
#include "OutputFile.h"
#include "localplayer_media.h"
#include "time/TimeText.h"

namespace {

// A request the export cannot take, found before it starts.
struct Refused {
    // Becomes the result's message when lp_export catches the refusal and returns
    // LP_ERR_INVALID_ARG.
    std::string cause;
};

// Appends a line to the message while it fits whole.
void AddLine(lp_export_result& result, const std::string& line) {
    // The message must be terminated here: lp_export zeroes it before the export starts, and
    // snprintf terminates what it writes.
    const std::size_t used = std::strlen(result.message);
    // The 1 is the newline, and the strict comparison leaves room for the terminator. In a buffer
    // of 256 bytes with 200 used, a line of 54 characters fits and one of 55 is dropped.
    if (used + line.size() + 1 < sizeof result.message) {
        std::snprintf(result.message + used, sizeof result.message - used, "%s\n", line.c_str());
    }
}

// Replaces the lines that AddLine has gathered; a text too long for the buffer is cut.
void SetMessage(lp_export_result& result, const std::string& text) {
    std::snprintf(result.message, sizeof result.message, "%s", text.c_str());
}

// The text of a time of the C request: Unix milliseconds as ISO 8601 with
// the offset, which the command line's parser reads back to the same
// millisecond.
std::string TimeText(const char (&text)[64], int64_t unixMs, const char* which) {
    // Bounded by the array, so a host that fills all 64 bytes without a terminator is refused
    // instead of being read past the end.
    const std::size_t length = strnlen(text, sizeof text);
    if (length == sizeof text) {
        throw Refused{std::string(which) + ": the time text is not terminated"};
    }
    // Zero milliseconds means that no number was given, so the text counts, even an empty one. The
    // epoch itself can therefore be asked for only as text.
    if (unixMs == 0) {
        return std::string(text, length);
    }
    if (length > 0) {
        throw Refused{std::string(which) + ": give the time in milliseconds or as text, not both"};
    }
    // Rounds down, where plain division would round towards zero, so that the milliseconds left
    // over stay within 0 to 999: -1 gives second -1 and 999 milliseconds.
    const long long seconds = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
    return localplayer::FormatIsoTime(seconds, static_cast<int>(unixMs - seconds * 1000));
}

std::string Container(int32_t container, const std::string& output) {
    if (container == LP_CONTAINER_MP4) {
        return "mp4";
    }
    if (container == LP_CONTAINER_MATROSKA) {
        return "matroska";
    }
    if (container != LP_CONTAINER_BY_NAME) {
        throw Refused{"no container " + std::to_string(container)};
    }
    // Reached only when the container is left to the name; an explicit container is taken whatever
    // the extension says.
    std::string extension = std::filesystem::path(output).extension().string();
    for (char& c : extension) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which a plain char may hold.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (extension == ".mp4") {
        return "mp4";
    }
    if (extension == ".mkv") {
        return "matroska";
    }
    throw Refused{output + ": cannot tell the container from the name: name it .mp4 or .mkv"};
}

localplayer::ExportRequest JobRequest(const lp_export_request& r) {
    if (r.output == nullptr) {
        throw Refused{"no output named"};
    }
    localplayer::ExportRequest request;
    // Not null here: lp_export has already turned down a request without an input.
    request.input = r.input;
    request.output = r.output;
    if (request.output.empty() || request.output == "-") {
        throw Refused{"the output names no file"};
    }
    // Refused whatever the overwrite field says, and before the job exists, so the recording is
    // not opened for writing.
    if (localplayer::SameFile(request.input, request.output.string())) {
        throw Refused{"the output would replace the recording " + request.input};
    }
    request.container = Container(r.container, r.output);
    request.range.from = TimeText(r.from, r.from_ms, "from");
    request.range.to = TimeText(r.to, r.to_ms, "to");
    request.closeGaps = r.close_gaps != 0;
    request.noAudio = r.no_audio != 0;
    request.overwrite = r.overwrite != 0;
    request.salvage = r.salvage != 0;
    return request;
}

// Called only for a finished export; after a cancellation or an error the numeric fields keep the
// zeros that lp_export set.
void Fill(lp_export_result& out, const localplayer::ExportResult& r) {
    out.frames = r.frames;
    out.bytes = static_cast<int64_t>(r.bytes);
    out.first_ms = r.firstUnixMs;
    out.last_ms = r.lastUnixMs;
    out.duration_ms = r.durationMs;
    out.width = r.width;
    out.height = r.height;
    out.chapters = static_cast<int32_t>(r.chapters.size());
    out.sample_rate = r.sampleRate;
    std::snprintf(out.video_codec, sizeof out.video_codec, "%s", r.videoCodec.c_str());
    std::snprintf(out.audio_codec, sizeof out.audio_codec, "%s", r.audioCodec.c_str());
}

int32_t Export(const lp_export_request& request, lp_export_progress progress, void* user,
               lp_export_result& result) {
    localplayer::ExportCallbacks callbacks;
    // The callbacks hold the result by reference, which works because the job lives and ends
    // within this call.
    callbacks.note = [&result](const std::string& text) { AddLine(result, text); };
    callbacks.warning = [&result](const std::string& subject, const std::string& text) {
        AddLine(result, subject + ": warning: " + text);
    };
    if (progress != nullptr) {
        // A nonzero return from the host's function cancels the export. Without such a function
        // the callback stays unset.
        callbacks.cancel = [progress, user](long long written, long long planned) {
            return progress(written, planned, user) != 0;
        };
    }
    localplayer::ExportJob job(JobRequest(request), std::move(callbacks));
    const localplayer::ExportResult done = job.Run();
    if (done.cancelled) {
        SetMessage(result, done.input + ": cancelled, no output written");
        return LP_ERR_CANCELLED;
    }
    if (!done.error.empty()) {
        SetMessage(result, done.error);
        return CodeOf(done.failure);
    }
    Fill(result, done);
    return LP_OK;
}

}  // namespace

extern "C" {

int32_t LP_CALL lp_export(const lp_export_request* request, uint32_t request_size,
                          lp_export_progress progress, void* user, lp_export_result* result,
                          uint32_t result_size) {
    // Without a record of the expected size there is nowhere to put a message, so the code alone
    // reports this. The check must precede the memset, which would otherwise write past a smaller
    // record.
    if (result == nullptr || result_size != sizeof(lp_export_result)) {
        return LP_ERR_INVALID_ARG;
    }
    std::memset(result, 0, sizeof *result);
    // Only these two sizes pass, which also bounds the copy into the local request below.
    if (request == nullptr ||
        (request_size != sizeof(lp_export_request) && request_size != LP_EXPORT_REQUEST_1_1_SIZE)) {
        SetMessage(*result, "no request, or a request of another size");
        return LP_ERR_INVALID_ARG;
    }
    // A request of 1.1 ends before the salvage field: the rest reads as zeros.
    lp_export_request whole{};
    std::memcpy(&whole, request, request_size);
    if (whole.input == nullptr) {
        SetMessage(*result, "cannot open recording: no path given");
        return LP_ERR_NULL_PATH;
    }
    if (whole.reserved != 0) {
        SetMessage(*result, "the request's reserved field is not 0");
        return LP_ERR_INVALID_ARG;
    }
    // The first two handlers return a code of their own; the others only set a message and fall
    // through to LP_FAILED. The bad_alloc handler must stand before that of std::exception, its
    // base class.
    try {
        return Export(whole, progress, user, *result);
    } catch (const Refused& refused) {
        SetMessage(*result, refused.cause);
        return LP_ERR_INVALID_ARG;
    } catch (const localplayer::RequestError& e) {
        SetMessage(*result, e.what());
        return LP_ERR_INVALID_ARG;
    } catch (const std::bad_alloc&) {
        SetMessage(*result, "out of memory");
    } catch (const std::exception& e) {
        SetMessage(*result, e.what());
    } catch (...) {
        SetMessage(*result, "failed");
    }
    return LP_FAILED;
}

}  // extern "C"
