#include "ExportJob.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "AacEncoder.h"
#include "AudioEncodeThread.h"
#include "ClockTrack.h"
#include "ExportPlan.h"
#include "ExportPlanner.h"
#include "ExportSink.h"
#include "FileStamp.h"
#include "FrameSink.h"
#include "MediaError.h"
#include "MediaMuxer.h"
#include "OutputFile.h"
#include "PayloadFormat.h"
#include "PlannedRecordWalk.h"
#include "PlaybackRun.h"
#include "Recording.h"
#include "TimeRange.h"
#include "VideoParameters.h"
#include "reader/RecordIndex.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

// A warning about `subject`: the recording, most often.
using Warning = std::function<void(const std::string& subject, const std::string& text)>;

// Times inside the file count in milliseconds, as the frame records do.
constexpr AVRational kMillisecond{1, 1000};

// A run of up to this many records (3.7 MB of them) is kept by the planning
// walk, so that the export reads it from memory instead of walking the file
// twice more; a longer one is walked again, and memory stays the same
// whatever the recording's length.
constexpr std::size_t kHeldRecords = std::size_t{1} << 16;

// What the planning walk saw of the run.
struct WalkedRun {
    std::size_t records = 0;
    // The whole run while it fits kHeldRecords, else empty.
    std::vector<RecordInfo> held;
    std::optional<long long> firstVideoMs;
    RunEnd end = RunEnd::None;
    std::int64_t endOffset = 0;
    std::int64_t fileSize = 0;
};

// One walk over the records serves the range and the plan; nothing of the
// records is kept but their figures.
void WalkToPlan(const std::string& path, RecordIndex::Mode mode, ExportPlanner& planner,
                RangeFinder& finder, WalkedRun& walked, const std::function<bool()>& cancelled) {
    RecordIndex index(path, mode);
    walked = WalkedRun{};
    bool holding = true;
    while (const auto r = index.Next()) {
        planner.Add(*r);
        finder.Add(*r);
        if (holding && walked.held.size() < kHeldRecords) {
            walked.held.push_back(*r);
        } else if (holding) {
            holding = false;
            std::vector<RecordInfo>().swap(walked.held);
        }
        if (!walked.firstVideoMs && r->CountedVideo()) {
            walked.firstVideoMs = r->TimeMs();
        }
        if (++walked.records % 4096 == 0 && cancelled()) {
            throw Cancelled{};
        }
    }
    walked.end = index.End();
    walked.endOffset = index.EndOffset();
    walked.fileSize = index.FileSize();
    if (walked.records == 0) {
        throw MediaError(path, "no whole frame record to export, no output written");
    }
}

// What the recording says of itself; in salvage only its path, its format
// and the span of its records: the times come from the records, and a
// section table that may be garbage makes no chapters.
RecordingSummary SummaryFor(Recording* recording, const std::string& path,
                            const std::function<bool()>& cancelled) {
    if (recording != nullptr) return recording->Describe();
    std::size_t records = 0;
    return SalvagedSummary(path, records, cancelled);
}

// The run's records from the plan's first on: those the planning walk
// kept, or a walk of their own.
PlannedRecordWalk::Source RecordsFrom(const std::string& path, RecordIndex::Mode mode,
                                      const ExportPlan& plan, const WalkedRun& walked) {
    if (!walked.held.empty()) {
        return [&held = walked.held, next = plan.startIndex]() mutable {
            return next < held.size() ? std::optional<RecordInfo>(held[next++]) : std::nullopt;
        };
    }
    auto index = std::make_shared<RecordIndex>(path, mode);
    // A salvage walk judges each record by those before it, so it walks up
    // to the first rather than starting there.
    if (mode == RecordIndex::Mode::Described) {
        index->StartAt(plan.first.offset);
    } else {
        for (std::size_t i = 0; i < plan.startIndex && index->Next(); ++i) {
        }
    }
    return [index] { return index->Next(); };
}

// The frames of the plan, read from the file in its order, for the sink
// that the player would feed: salvage plays no recording.
bool FeedFromFile(const std::string& path, const ExportPlan& plan, const WalkedRun& walked,
                  ExportSink& sink, const std::function<bool()>& cancelled) {
    RecordIndex file(path, RecordIndex::Mode::Salvage);
    const PlannedRecordWalk::Source records =
        RecordsFrom(path, RecordIndex::Mode::Salvage, plan, walked);
    std::vector<unsigned char> video;
    std::vector<unsigned char> audio;
    for (std::size_t i = 0; i < plan.recordCount; ++i) {
        const std::optional<RecordInfo> r = records();
        if (!r || !file.ReadVideo(*r, video) || !file.ReadAudio(*r, audio)) {
            throw MediaError(path, "cannot read the frame record at byte " +
                                       std::to_string(r ? r->offset : file.FileSize()));
        }
        const _DECODEINFO info{r->videoParam1,
                               r->videoParam2,
                               r->videoParam3,
                               static_cast<int>(r->videoLength),
                               static_cast<int>(r->audioLength),
                               r->timeSec,
                               r->timeMs,
                               0};
        sink.OnFrame(info, video, audio);
        if (sink.Failed() || sink.Done()) break;
        if (cancelled()) return false;
    }
    return true;
}

std::string MsText(long long unixMs) {
    return FormatLocalTimeMs(unixMs / 1000, static_cast<int>(unixMs % 1000));
}

std::string ContainerName(const std::string& container) {
    return container == "mp4" ? "MP4" : "Matroska";
}

CodecParameters PcmParameters(const AudioFormat& format) {
    CodecParameters p(avcodec_parameters_alloc());
    if (!p) {
        throw MediaError("export", "out of memory");
    }
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = CodecIdOf(format.codec);
    p->sample_rate = format.rate;
    av_channel_layout_default(&p->ch_layout, format.channels);
    p->bits_per_coded_sample = format.BytesPerSample() * 8;
    p->block_align = format.BytesPerFrame();
    p->bit_rate = static_cast<int64_t>(format.rate) * format.BytesPerFrame() * 8;
    return p;
}

}  // namespace

ExportJob::ExportJob(ExportRequest request, ExportCallbacks callbacks)
    : m_request(std::move(request)), m_callbacks(std::move(callbacks)) {}

void ExportJob::Note(const std::string& text) const {
    if (m_callbacks.note) {
        m_callbacks.note(text);
    }
}

bool ExportJob::CancelAsked() const {
    return m_callbacks.cancel && m_callbacks.cancel(m_written.load(), m_planned.load());
}

ExportResult ExportJob::Run() {
    ExportResult result;
    result.input = m_request.input;
    result.output = m_request.output.string();
    result.container = m_request.container;
    result.gapsClosed = m_request.closeGaps;
    try {
        Export(result);
    } catch (const MediaError& e) {
        result.error = e.what();
        result.failure = e.Kind();
    } catch (const Cancelled&) {
        result.cancelled = true;
    } catch (const ReaderGone&) {
        result.readerGone = true;
        result.error = m_request.input + ": the reader of the output went away";
        result.failure = MediaFailure::WriteFailed;
    } catch (const RequestError&) {
        m_finished = true;
        throw;
    } catch (const std::exception& e) {
        result.error = m_request.input + ": " + e.what();
    }
    m_finished = true;
    return result;
}

namespace {

void NoteStart(const std::string& path, const ExportPlan& plan, const TimeRange& range,
               const std::function<void(const std::string&)>& note) {
    if (range.startUnixMs && plan.firstUnixMs < *range.startUnixMs) {
        note(path + ": starting at the key frame at " + MsText(plan.firstUnixMs) + ", " +
             std::to_string(*range.startUnixMs - plan.firstUnixMs) + " ms before --from");
    } else if (plan.framesBeforeKey > 0) {
        note(path + ": starting at the first key frame, " + MsText(plan.firstUnixMs) + "; the " +
             std::to_string(plan.framesBeforeKey) + " frames before it are left out");
    }
}

struct ProbedVideo {
    VideoCodec codec = VideoCodec::H264;
    CodecParameters parameters;
};

ProbedVideo ProbeVideo(const std::string& path, const RecordInfo& key) {
    const std::vector<unsigned char> payload = ReadVideoPayload(path, key);
    const std::optional<VideoCodec> codec = ProbeVideoCodec(payload);
    if (!codec) {
        throw MediaError(path,
                         "the video payloads are of no codec the export knows (H.264, H.265, "
                         "Motion JPEG); extract writes them as they are");
    }
    return {*codec, ReadVideoParameters(path, *codec, payload)};
}

std::optional<AudioFormat> AudioOf(Recording* recording, RecordingSummary& summary,
                                   const ExportPlan& plan, const ExportRequest& request,
                                   const Warning& warn) {
    if (request.noAudio || plan.audioBytes == 0) {
        return std::nullopt;
    }
    if (recording == nullptr) {
        warn(request.input,
             "the recording's description does not read, and with it the audio format; the "
             "export leaves the audio out (extract writes it)");
        return std::nullopt;
    }
    recording->ReadDescriptions(summary);
    std::string why;
    std::optional<AudioFormat> audio = ResolveAudioFormat(summary.audio, why);
    if (!audio) {
        warn(request.input, why + "; the export leaves the audio out (extract writes it)");
    }
    return audio;
}

// Matroska takes the payloads as they are; MP4 takes AAC.
void AddAudioStream(MediaMuxer& muxer, const ExportRequest& request, const AudioFormat& audio,
                    std::optional<AacEncoder>& aac, ExportStreams& streams, ExportResult& result) {
    streams.audioFormat = audio;
    if (request.container == "matroska" &&
        muxer.Takes(CodecIdOf(audio.codec), FF_COMPLIANCE_UNOFFICIAL)) {
        streams.audio = muxer.AddStream(*PcmParameters(audio), kMillisecond);
        result.audioCodec = AudioCodecName(audio.codec);
    } else {
        aac.emplace(request.input, audio, muxer.WantsGlobalHeader());
        CodecParameters encoded(avcodec_parameters_alloc());
        aac->FillParameters(*encoded);
        streams.audio = muxer.AddStream(*encoded, aac->TimeBase());
        streams.aac = &*aac;
        result.audioCodec = "aac";
    }
    result.audioSource = AudioCodecName(audio.codec);
    result.sampleRate = audio.rate;
    result.channels = audio.channels;
}

ExportStreams AddStreams(MediaMuxer& muxer, const ExportRequest& request, const ProbedVideo& video,
                         const std::optional<AudioFormat>& audio, std::optional<AacEncoder>& aac,
                         ExportResult& result) {
    if (!muxer.Takes(video.parameters->codec_id)) {
        throw MediaError(request.input, ContainerName(request.container) + " does not take " +
                                            VideoCodecName(video.codec) + " video; export to .mkv");
    }
    ExportStreams streams;
    streams.video = muxer.AddStream(*video.parameters, kMillisecond);
    streams.everyFrameKey = video.codec == VideoCodec::MJPEG;
    streams.lengthPrefixed = video.codec == VideoCodec::H264;
    if (audio) {
        AddAudioStream(muxer, request, *audio, aac, streams, result);
    }
    return streams;
}

// MP4 keeps a pause up to what its tracks' 32-bit sample durations hold;
// Matroska any.
std::optional<long long> LongestGap(const ExportRequest& request,
                                    const std::optional<AacEncoder>& aac) {
    if (request.container != "mp4") {
        return std::nullopt;
    }
    long long longest = LongestMp4StepMs(kMp4VideoTimescale);
    if (aac) {
        longest = std::min(longest, LongestMp4StepMs(aac->TimeBase().den));
    }
    return longest;
}

std::string MsDuration(long long ms) { return FormatDuration(ms / 1000); }

void NoteShortenedGaps(const std::string& path, const ExportPlan& plan,
                       const std::optional<AacEncoder>& aac, const Warning& warn) {
    const std::string why = aac ? "MP4 holds no longer pause in its " +
                                      std::to_string(aac->TimeBase().den) + " Hz audio track"
                                : "MP4 holds no longer pause";
    for (const ShortenedGap& gap : plan.shortenedGaps) {
        warn(path, "the gap after " + MsText(gap.afterUnixMs) + " lasts " +
                       MsDuration(gap.recordedMs) + " and is shortened to " +
                       MsDuration(gap.keptMs) + " (by " + MsDuration(gap.recordedMs - gap.keptMs) +
                       "): " + why + "; Matroska (.mkv) keeps it");
    }
}

void NoteTrimmedAudio(const std::string& path, const ExportSink& sink, const Warning& warn) {
    if (const long long trimmed = sink.TrimmedAudioMs(); trimmed > 0) {
        warn(path,
             "the audio payloads hold more sound than the "
             "frames' times leave room for; " +
                 std::to_string(trimmed) +
                 " ms of it were left out to keep the audio in step with the video");
    }
}

void WarnAtEnd(const std::string& path, const TimeRange& range, const WalkedRun& walked,
               const Warning& warn) {
    if (!range.endUnixMs && (walked.end == RunEnd::CutOff || walked.end == RunEnd::TooLong)) {
        warn(path, "the records end at byte " + std::to_string(walked.endOffset) + " of " +
                       std::to_string(walked.fileSize) +
                       ": only the whole records before it were exported");
    }
}

void FillResult(ExportResult& result, const OutputFile& output, const ProbedVideo& video,
                const ExportSink& sink, const ExportPlan& plan, const TimeRange& range) {
    // A plain file's size counts the sizes filled in afterwards once; a pipe
    // has no size but what went into it.
    std::error_code ec;
    const auto target = std::filesystem::status(output.Target(), ec);
    result.bytes = std::filesystem::is_regular_file(target) && output.Name() != "standard output"
                       ? std::filesystem::file_size(output.Target(), ec)
                       : output.BytesWritten();
    if (ec) {
        result.bytes = output.BytesWritten();
    }
    result.videoCodec = VideoCodecName(video.codec);
    result.width = video.parameters->width;
    result.height = video.parameters->height;
    result.frames = sink.VideoFrames();
    result.durationMs = plan.durationMs;
    result.chapters = plan.chapters;
    result.askedFromUnixMs = range.startUnixMs;
    result.firstUnixMs = plan.firstUnixMs;
    result.lastUnixMs = plan.lastUnixMs;
}

}  // namespace

namespace {

// The player plays the frames into the sink from the second that holds `key`.
PlaybackOutcome Play(Recording& recording, PlaybackMonitor& monitor, ExportSink& sink,
                     const RecordInfo& key, const WalkedRun& walked,
                     const std::function<bool()>& cancelled, std::atomic<long long>& written) {
    RouteFramesTo(recording.Player(), sink, recording.Path());
    // The seek lands on the first key frame of the second that holds ours.
    const long long seconds = (key.TimeMs() - walked.firstVideoMs.value_or(0)) / 1000;
    if (seconds > 0) {
        recording.SeekTo(static_cast<long>(seconds));
    }
    monitor.Attach(recording.Player());
    return PlayToEnd(
        recording.Player(), monitor, recording.Path(),
        [&] {
            written = sink.Written();
            return !sink.Failed() && !sink.Done();
        },
        cancelled);
}

}  // namespace

void ExportJob::Export(ExportResult& result) {
    const std::string& path = m_request.input;
    // Declared before the recording, whose worker thread uses them until it
    // ends; filled after it opened, so a bad recording makes no file.
    PlaybackMonitor monitor;
    LocalPlayerInterface unopened;
    std::optional<OutputFile> output;
    std::optional<MediaMuxer> muxer;
    std::optional<AacEncoder> aac;
    std::optional<AudioEncodeThread> aacThread;
    std::optional<ClockTrack> clock;
    std::optional<ExportSink> sink;
    const FileStamp stamp = FileStamp::Of(path);
    const std::unique_ptr<Recording> opened = OpenUnlessSalvaged(path, m_request.salvage);
    // Salvage takes the records of its scan, and sections and audio format
    // only from a description that still reads.
    const RecordIndex::Mode mode =
        m_request.salvage ? RecordIndex::Mode::Salvage : RecordIndex::Mode::Described;
    // One walk over the records serves the range and the plan.
    const auto cancelled = [this] { return CancelAsked(); };
    const auto note = [this](const std::string& text) { Note(text); };
    const Warning warn = [this](const std::string& subject, const std::string& text) {
        if (m_callbacks.warning) {
            m_callbacks.warning(subject, text);
        }
    };
    RecordingSummary summary =
        SummaryFor(m_request.salvage ? nullptr : opened.get(), path, cancelled);
    const auto detail = [this](const std::string& text) {
        if (m_callbacks.detail) {
            m_callbacks.detail(text);
        }
    };
    TimeRange range = ResolveRange(m_request.range, path, mode, summary, detail);
    PlanOptions options{range.startUnixMs, range.endUnixMs, m_request.closeGaps, std::nullopt};
    WalkedRun walked;
    RangeFinder finder(range.startUnixMs, range.endUnixMs);
    ExportPlanner planner(summary.sections, options);
    WalkToPlan(path, mode, planner, finder, walked, cancelled);
    FramesIn(range, finder, m_request.range, summary, detail);
    ExportPlan plan = planner.Plan(path);
    m_planned = static_cast<long long>(plan.recordCount);
    NoteStart(path, plan, range, note);
    const RecordInfo key = plan.first;
    const ProbedVideo video = ProbeVideo(path, key);
    const std::optional<AudioFormat> audio = AudioOf(opened.get(), summary, plan, m_request, warn);

    output.emplace(m_request.output, m_request.overwrite, cancelled);
    // MP4's index goes in front of the data once its size is known.
    if (m_request.container == "mp4" && !output->Seekable()) {
        throw MediaError(output->Name(),
                         "MP4 is written to a file that can be sought in; "
                         "a pipe or standard output takes Matroska (-f mkv)");
    }
    muxer.emplace(*output, m_request.container, m_request.checksums);
    ExportStreams streams = AddStreams(*muxer, m_request, video, audio, aac, result);
    if (m_request.clock) {
        streams.clock = &clock.emplace(path, *muxer, m_request.container == "mp4");
    }
    if (const auto longest = LongestGap(m_request, aac); longest && plan.longestGapMs > *longest) {
        options.longestGapMs = longest;
        RangeFinder again(range.startUnixMs, range.endUnixMs);
        ExportPlanner shortened(summary.sections, options);
        WalkToPlan(path, mode, shortened, again, walked, cancelled);
        plan = shortened.Plan(path);
        NoteShortenedGaps(path, plan, aac, warn);
    }
    muxer->SetCreationTime(plan.firstUnixMs);
    muxer->SetChapters(plan.chapters);
    muxer->Start();
    if (streams.aac != nullptr) {
        streams.aacThread = &aacThread.emplace(*aac, [&muxer, index = streams.audio](AVPacket& p) {
            return muxer->Write(p, index, true);
        });
    }

    // Salvage feeds the sink itself; the sink's stops go to a player that
    // never opened.
    LocalPlayerInterface& player = opened ? opened->Player() : unopened;
    PlannedRecordWalk records(plan, summary.sections, options,
                              RecordsFrom(path, mode, plan, walked),
                              RecordsFrom(path, mode, plan, walked));
    sink.emplace(output->Name(), plan, records, *muxer, streams, player);
    const PlaybackOutcome outcome =
        m_request.salvage
            ? (FeedFromFile(path, plan, walked, *sink, cancelled) ? PlaybackOutcome::Ended
                                                                  : PlaybackOutcome::Cancelled)
            : Play(*opened, monitor, *sink, key, walked, cancelled, m_written);
    m_written = sink->Written();
    if (outcome == PlaybackOutcome::Cancelled) {
        result.cancelled = true;
        return;
    }
    if (sink->Failed()) {
        if (output->ReaderWentAway()) {
            throw ReaderGone{};
        }
        throw MediaError(output->Name(), sink->Failure(), MediaFailure::WriteFailed);
    }
    stamp.ThrowIfChanged(path);
    if (sink->Written() == 0) {
        throw MediaError(path, "the player handed out none of the frames to export");
    }
    if (!sink->Done()) {
        // The file's chapters and length are the plan's: a shorter file
        // would carry chapters past its video.
        throw MediaError(path, "the player stopped after " + std::to_string(sink->Written()) +
                                   " of " + std::to_string(plan.recordCount) +
                                   " frame records; no output written");
    }
    sink->Finish();
    output->Commit();
    NoteTrimmedAudio(path, *sink, warn);
    WarnAtEnd(path, range, walked, warn);
    FillResult(result, *output, video, *sink, plan, range);
}

}  // namespace localplayer
