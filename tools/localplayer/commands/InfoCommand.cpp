#include <filesystem>
#include <functional>
#include <iostream>
#include <system_error>

#include "CheckReport.h"
#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "InfoReport.h"
#include "Interrupt.h"
#include "PayloadFormat.h"
#include "RecordCheck.h"
#include "Recording.h"
#include "TimeText.h"
#include "reader/RecordIndex.h"
#if defined(LOCALPLAYER_HAVE_FFMPEG)
#include "DecodeCheck.h"
#include "VideoParameters.h"
#endif

namespace localplayer {
namespace {

using Json = nlohmann::ordered_json;

// Walking the record headers of a file this size takes well under a second.
constexpr std::uintmax_t kCheapWalkBytes = 64ULL << 20;

void AddWarning(RecordingSummary& summary, const std::string& text) {
    summary.warnings.push_back(text);
    Warn(summary.path, text);
}

// What the walk over every record found, when it ran.
std::optional<RecordFindings> CountFrames(Recording& recording, RecordingSummary& summary,
                                          bool count) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(recording.Path(), ec);
    if (ec) {
        return std::nullopt;
    }
    summary.fileSize = static_cast<std::int64_t>(size);
    if (!count && size > kCheapWalkBytes) {
        return std::nullopt;
    }
    RecordIndex index(recording.Path());
    RecordFindings findings = ExamineRecords(index, summary);
    summary.frameCount = findings.frames;
    summary.frameIntervalMs = findings.frameIntervalMs;
    summary.audioFrames = findings.audioFrames;
    summary.keyFrameInterval = findings.keyFrameInterval;
    if (findings.playedMs > 0) {
        summary.videoBitRate = static_cast<long long>(
            findings.videoBytes * 8 * 1000 / static_cast<std::uint64_t>(findings.playedMs));
    }
    if (const auto early = EndsEarlyBy(summary, findings)) {
        AddWarning(summary, "the frames end " + FormatDuration(*early) +
                                " before the announced end: the recording is probably cut off "
                                "(check tells more)");
    } else if (findings.end == RunEnd::CutOff) {
        AddWarning(summary, "the last frame record is cut off (check tells more)");
    }
    return findings;
}

// Recordings put a key frame every second or two; one that has none this
// early is not worth walking to the end for.
constexpr int kKeyFrameSearchRecords = 2000;

// From the walk over every record where it ran, else from a walk of its own.
std::optional<RecordInfo> FirstKeyFrame(const Recording& recording,
                                        const std::optional<RecordFindings>& findings) {
    if (findings) {
        if (findings->firstPictureFrame > kKeyFrameSearchRecords) return std::nullopt;
        return findings->firstPicture;
    }
    RecordIndex index(recording.Path());
    for (int i = 0; i < kKeyFrameSearchRecords; ++i) {
        const auto r = index.Next();
        if (!r) break;
        if (r->CountedKeyFrame()) return r;
    }
    return std::nullopt;
}

// The codec from the first key frame's bytes and, where FFmpeg's libraries
// are built in, the picture size from decoding it.
void ProbePicture(const Recording& recording, RecordingSummary& summary,
                  const std::optional<RecordFindings>& findings) {
    const auto key = FirstKeyFrame(recording, findings);
    if (!key) return;
    const std::vector<unsigned char> payload = ReadVideoPayload(recording.Path(), *key);
    const std::optional<VideoCodec> codec = ProbeVideoCodec(payload);
    if (!codec) return;
    PictureDescription picture{VideoCodecName(*codec)};
#if defined(LOCALPLAYER_HAVE_FFMPEG)
    try {
        const CodecParameters parameters = ReadVideoParameters(recording.Path(), *codec, payload);
        picture.width = parameters->width;
        picture.height = parameters->height;
    } catch (const CommandError&) {
        // A key frame that does not decode still names its codec.
    }
#endif
    summary.picture = picture;
}

RecordingSummary Describe(const std::string& path, const InfoOptions& options) {
    Recording recording(path);
    RecordingSummary summary = recording.Describe();
    recording.ReadDescriptions(summary);
    if (const auto shift = ZoneShift(summary)) {
        AddWarning(summary, ZoneShiftText(*shift));
    }
    const std::optional<RecordFindings> findings = CountFrames(recording, summary, options.count);
    ProbePicture(recording, summary, findings);
    return summary;
}

// Runs `describe` for each file; a failure is reported and the rest go on.
int ForEachFile(const std::vector<std::string>& files,
                const std::function<void(const std::string&)>& describe,
                const std::function<void(const std::string&, const std::string&)>& failed) {
    int code = kExitOk;
    for (const std::string& path : files) {
        if (InterruptRequested()) {
            throw Interrupted{};
        }
        try {
            describe(path);
        } catch (const CommandError& e) {
            std::cerr << "localplayer: " << e.what() << '\n';
            failed(path, e.what());
            code = kExitError;
        }
        CheckData();
    }
    return code;
}

// What decoding every frame finds, when asked for: the audio payloads in
// the format the recording describes (salvage reads no description: the
// default one), as the decoder library plays them.
std::optional<DecodeFindings> DecodeFrames(const std::string& path, bool salvage, bool decode) {
    if (!decode) return std::nullopt;
#if defined(LOCALPLAYER_HAVE_FFMPEG)
    RecordingSummary descriptions;
    if (!salvage) Recording(path).ReadDescriptions(descriptions);
    AudioPayloads audio;
    audio.format = ResolveAudioFormat(descriptions.audio, audio.why);
    return DecodeCheck::Run(path, audio, salvage);
#else
    (void)salvage;
    throw CommandError(path, "check --decode: this build has no FFmpeg libraries to decode with");
#endif
}

// What the recording says of itself; throws when it does not open, unless
// salvage is asked and only its description does not read.
RecordingSummary CheckSummary(const std::string& path, bool salvage) {
    const std::unique_ptr<Recording> recording = OpenUnlessSalvaged(path, salvage);
    return salvage ? SalvageSummary(path) : recording->Describe();
}

}  // namespace

int RunInfo(const InfoOptions& options) {
    Json all = Json::array();
    bool first = true;
    const int code = ForEachFile(
        options.files,
        [&](const std::string& path) {
            const RecordingSummary summary = Describe(path, options);
            if (options.json) {
                all.push_back(InfoJson(summary, options.timeline));
                return;
            }
            Data() << (first ? "" : "\n");
            first = false;
            PrintInfo(Data(), summary, options.timeline);
        },
        [&](const std::string& path, const std::string& error) {
            all.push_back({{"file", path}, {"error", error}});
        });
    // A file that failed is its error object, alone as among several.
    if (options.json) {
        Data() << (options.files.size() == 1 ? all[0].dump(2) : all.dump(2)) << '\n';
    }
    return code;
}

int RunCheck(const CheckOptions& options) {
    Json all = Json::array();
    bool first = true;
    int damaged = kExitOk;
    const int code = ForEachFile(
        options.files,
        [&](const std::string& path) {
            const RecordingSummary summary = CheckSummary(path, options.salvage);
            RecordIndex index(
                path, summary.salvaged ? RecordIndex::Mode::Salvage : RecordIndex::Mode::Described);
            const RecordFindings findings = ExamineRecords(index, summary);
            if (InterruptRequested()) {
                throw Interrupted{};
            }
            const std::optional<DecodeFindings> decoded =
                DecodeFrames(path, options.salvage, options.decode);
            const DecodeFindings* decode = decoded ? &*decoded : nullptr;
            const Json json = CheckJson(summary, findings, decode);
            damaged = json["sound"].get<bool>() ? damaged : kExitError;
            if (options.json) {
                all.push_back(json);
                return;
            }
            Data() << (first ? "" : "\n");
            first = false;
            PrintCheck(Data(), summary, findings, decode, Verbose());
        },
        [&](const std::string& path, const std::string& error) {
            all.push_back({{"file", path}, {"sound", false}, {"damage", {error}}});
        });
    if (options.json) {
        Data() << (options.files.size() == 1 ? all[0].dump(2) : all.dump(2)) << '\n';
    }
    return code != kExitOk ? code : damaged;
}

}  // namespace localplayer
