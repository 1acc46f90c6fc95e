/*
 * Copies the raw video and audio payloads of a recording's records into one or two output files,
 * for the whole run or a time range. RunExtract checks the options, describes the recording and
 * settles the range and the WAV format before it creates an output. CopyRecords then pulls records
 * from a RecordIndex and hands each payload to the PayloadWriter, whose counters also drive the
 * progress bar. Conclude turns the outcome into committed files, an error or an exit code. It
 * carries on with the same index to learn how the records ended, so that index must not be
 * restarted in between.
 */
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "FileStamp.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "ProgressText.h"
#include "RecordPayloads.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeRange.h"
#include "TimeText.h"
#include "WavHeader.h"
#include "reader/RecordIndex.h"
#include "time/RangeFinder.h"

namespace localplayer {
namespace {

// Least time between two redraws. The clock is read only at every 64th record, so slow reading can
// make the gap longer.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// Writes the payloads of the records in the order of the run, into either
// file or both.
class PayloadWriter {
public:
    PayloadWriter(OutputFile* video, OutputFile* audio) : m_video(video), m_audio(audio) {}

    // A payload is the video bytes followed at once by the audio bytes, split at videoLength: with
    // 1000 payload bytes and a videoLength of 900, the last 100 are audio. The payload must hold
    // at least videoLength bytes, or the unsigned subtraction for the audio size wraps around.
    void Take(const RecordInfo& record, std::span<const unsigned char> payload) {
        const auto videoBytes = static_cast<std::size_t>(record.videoLength);
        if (m_video != nullptr) {
            m_video->Write(payload.data(), videoBytes);
        }
        if (m_audio != nullptr) {
            m_audio->Write(payload.data() + videoBytes, payload.size() - videoBytes);
        }
        // Second() gives this to the progress bar as the position reached in the recording.
        m_second = record.timeSec;
        ++m_frames;
    }

    bool Failed() const { return Failed(m_video) || Failed(m_audio); }
    // Ask only after Failed() returned true: with no failed video file this dereferences m_audio,
    // which is null when no audio output was asked for.
    const OutputFile& FailedFile() const { return Failed(m_video) ? *m_video : *m_audio; }
    long long Frames() const { return m_frames; }
    long long Second() const { return m_second; }
    std::uint64_t Bytes() const { return BytesOf(m_video) + BytesOf(m_audio); }

private:
    static bool Failed(const OutputFile* file) { return file != nullptr && file->Failed(); }
    static std::uint64_t BytesOf(const OutputFile* file) {
        return file != nullptr ? file->BytesWritten() : 0;
    }

    OutputFile* m_video;
    OutputFile* m_audio;
    long long m_frames = 0;
    long long m_second = 0;
};

// Runs before anything is opened, so a wrong pair of names is refused while no file has been
// touched.
void CheckOutputs(const ExtractOptions& options) {
    if (!options.video && !options.audio) {
        throw UsageError("give --video FILE, --audio FILE or both");
    }
    if ((options.video && SameFile(*options.video, options.file)) ||
        (options.audio && SameFile(*options.audio, options.file))) {
        throw UsageError("an output file would replace the recording " + options.file);
    }
    if (options.video && options.audio && SameFile(*options.audio, *options.video)) {
        throw UsageError("--video and --audio name the same file " + *options.video);
    }
}

// The case of the extension does not matter, so "take.WAV" counts as WAV. The name "-" does not,
// and neither does a bare ".wav", which std::filesystem takes as a stem without an extension.
bool IsWav(const std::optional<std::string>& path) {
    if (!path || *path == "-") {
        return false;
    }
    std::string extension = std::filesystem::path(*path).extension().string();
    for (char& c : extension) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // can be, hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".wav";
}

// The audio as a WAV file: the header goes in front, its sizes filled in
// once the payloads are all written; a file that cannot be sought in (a
// pipe) keeps the largest sizes, as streaming writers leave them.
class WavFile {
public:
    WavFile(OutputFile& file, const AudioFormat& format) : m_file(file), m_format(format) {
        // Must be written before the first payload: it holds the place at the front that Finish()
        // overwrites, and Finish() counts on these bytes when it subtracts the header size.
        const auto header = WavHeader(m_format, ~std::uint64_t{0});
        m_file.Write(header.data(), header.size());
    }

    void Finish() {
        const std::uint64_t data = m_file.BytesWritten() - kWavHeaderBytes;
        // RIFF chunks are padded to an even length, but the pad is not part of the chunk's size.
        // With 1001 audio bytes one zero byte is added, while the header is still made for 1001.
        if (data % 2 != 0) {
            const std::uint8_t pad = 0;
            m_file.Write(&pad, 1);
        }
        if (m_file.Seekable() && m_file.Seek(0, SEEK_SET)) {
            const auto header = WavHeader(m_format, data);
            m_file.Write(header.data(), header.size());
            // Leaves the position behind the last byte again rather than just after the header.
            m_file.Seek(0, SEEK_END);
        }
    }

private:
    OutputFile& m_file;
    AudioFormat m_format;
};

// Called for a .wav name only, and before the outputs are created. ReadDescriptions fills the
// summary that the format is resolved from, so it has to come first.
AudioFormat WavFormat(Recording& recording, RecordingSummary& summary) {
    recording.ReadDescriptions(summary);
    std::string why;
    const std::optional<AudioFormat> format = ResolveAudioFormat(summary.audio, why);
    if (!format) {
        throw CommandError(recording.Path(), why +
                                                 "; write the audio payloads as they are "
                                                 "(a name that does not end in .wav)");
    }
    return *format;
}

// A bar redrawn in place on a terminal (standard error); nothing elsewhere.
class ProgressBarLine {
public:
    ProgressBarLine(const PayloadWriter& writer, const TimeSpan& span)
        : m_writer(writer), m_span(span), m_terminal(!Quiet() && ProgressIsTerminal()) {}

    void Draw() { Draw(SpanFraction(m_span, m_writer.Second())); }

    void Finish(bool complete) {
        // The last record's second can lie short of the end of the span, so a complete copy is
        // drawn as full instead of being computed.
        Draw(complete ? 1.0 : SpanFraction(m_span, m_writer.Second()));
        if (m_drawn) {
            EndRedrawnLine();
        }
    }

private:
    void Draw(double fraction) {
        // Before the first frame Second() is still 0 and not a time of the recording, so nothing
        // is drawn.
        if (m_terminal && m_writer.Frames() > 0) {
            RedrawLine(ExtractProgressText({fraction, m_writer.Frames(), m_writer.Bytes()}));
            m_drawn = true;
        }
    }

    const PayloadWriter& m_writer;
    TimeSpan m_span;
    bool m_terminal;
    bool m_drawn = false;
};

std::string WrittenReport(const PayloadWriter& writer, const OutputFile* video,
                          const OutputFile* audio) {
    std::string text = "wrote " + std::to_string(writer.Frames()) + " frames: ";
    if (video != nullptr) {
        text += FormatSize(video->BytesWritten()) + " of video to " + video->Name();
    }
    if (audio != nullptr) {
        text += std::string(video != nullptr ? ", " : "") + FormatSize(audio->BytesWritten()) +
                " of audio to " + audio->Name();
    }
    return text;
}

// The walk is run on to the end of the records, for how it ended.
void WarnWhenCutOff(const Recording& recording, RecordIndex& index) {
    while (index.Next()) {
    }
    if (index.End() == RunEnd::CutOff || index.End() == RunEnd::TooLong) {
        Warn(recording.Path(), "the records end at byte " + std::to_string(index.EndOffset()) +
                                   " of " + std::to_string(index.FileSize()) +
                                   ": only the whole records before it were written");
    }
}

enum class CopyOutcome { Ended, Unreadable, Cancelled };

// Where the copy starts and ends: all of the run without a range.
struct CopyRange {
    std::optional<RecordInfo> first;  // of a range
    // Without a range this is the largest size_t, so the copy loop ends when the index runs out of
    // records.
    std::size_t count = 0;
    std::int64_t until = 0;  // the end of the last record wanted
    // False when the range stops earlier; Conclude then leaves out the warning about a cut-off
    // end.
    bool toTheEnd = true;
};

CopyRange FindCopyRange(TimeRange& range, const ExtractOptions& options,
                        const RecordingSummary& summary, std::int64_t fileSize) {
    if (!range.startUnixMs && !range.endUnixMs) {
        return {std::nullopt, std::numeric_limits<std::size_t>::max(), fileSize, true};
    }
    // The search walks an index of its own, so the one used for copying stays at its start.
    RecordIndex index(options.file);
    RangeFinder finder(range.startUnixMs, range.endUnixMs);
    finder.Walk(index);
    const RangeFrames frames = FramesIn(range, finder, options.range, summary, TellDetail);
    return {finder.First(), frames.Count(), finder.LastEnd(), finder.ToTheEnd()};
}

// The payloads of the range's records, in the order of the run (which
// crossed damage as the player does); the bar redrawn now and then.
CopyOutcome CopyRecords(RecordIndex& index, const CopyRange& copy, PayloadWriter& writer,
                        ProgressBarLine& bar) {
    if (copy.first && !index.StartAt(copy.first->offset)) {
        return CopyOutcome::Unreadable;
    }
    RecordPayloads payloads(index, copy.until);
    auto drawn = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < copy.count; ++i) {
        const auto record = index.Next();
        if (!record) {
            // A range's records come again as the walk that found them saw them.
            return copy.first ? CopyOutcome::Unreadable : CopyOutcome::Ended;
        }
        const auto payload = payloads.Of(*record);
        if (!payload) {
            return CopyOutcome::Unreadable;
        }
        writer.Take(*record, *payload);
        // Interrupts, write errors and the redraw are looked at for records 0, 64, 128 and so on,
        // which keeps their cost off the other records.
        if (i % 64 != 0) {
            continue;
        }
        if (InterruptRequested()) {
            return CopyOutcome::Cancelled;
        }
        if (writer.Failed()) {
            // A failed write also counts as Ended: Conclude asks the writer itself and reports the
            // file's error.
            return CopyOutcome::Ended;
        }
        if (const auto now = std::chrono::steady_clock::now(); now - drawn > kRedrawEvery) {
            bar.Draw();
            drawn = now;
        }
    }
    // Catches an interrupt that came after the last look in the loop, up to 63 records back.
    return InterruptRequested() ? CopyOutcome::Cancelled : CopyOutcome::Ended;
}

// Keeps the outputs only when every frame up to the end was written.
int Conclude(CopyOutcome outcome, const Recording& recording, RecordIndex& index,
             const FileStamp& stamp, const PayloadWriter& writer, OutputFile* video,
             OutputFile* audio, std::optional<WavFile>& wav, bool toTheEnd) {
    if (outcome == CopyOutcome::Cancelled) {
        std::cerr << "localplayer: " << recording.Path() << ": interrupted, no output written\n";
        return InterruptExitCode();
    }
    // Comes before the other errors, because a recording that changed during the copy can be the
    // very reason why its records no longer read.
    stamp.ThrowIfChanged(recording.Path());
    if (outcome == CopyOutcome::Unreadable) {
        throw CommandError(recording.Path(), "cannot read the records on");
    }
    if (writer.Failed()) {
        if (writer.FailedFile().ReaderWentAway()) {
            throw ReaderGone{};
        }
        throw CommandError(writer.FailedFile().Name(), writer.FailedFile().Failure());
    }
    if (writer.Frames() == 0) {
        throw CommandError(recording.Path(), "no whole frame record to extract, no output written");
    }
    // The WAV sizes have to be in place before the audio file is committed. Both commits come
    // after the checks above, so a failure in one output leaves the other uncommitted too.
    if (wav) {
        wav->Finish();
    }
    if (video != nullptr) {
        video->Commit();
    }
    if (audio != nullptr) {
        audio->Commit();
    }
    if (toTheEnd) {
        WarnWhenCutOff(recording, index);
    }
    Tell(WrittenReport(writer, video, audio));
    return kExitOk;
}

}  // namespace

int RunExtract(const ExtractOptions& options) {
    CheckOutputs(options);
    // Taken before the recording is opened, so that a change at any later point up to Conclude
    // shows.
    const FileStamp stamp = FileStamp::Of(options.file);
    Recording recording(options.file);
    RecordingSummary summary = recording.Describe();
    RecordIndex index(options.file);
    TimeRange range = ResolveRange(options.range, options.file, RecordIndex::Mode::Described,
                                   summary, TellDetail);
    const CopyRange copy = FindCopyRange(range, options, summary, index.FileSize());
    const std::optional<AudioFormat> wavFormat =
        IsWav(options.audio) ? std::optional(WavFormat(recording, summary)) : std::nullopt;
    // Made once the recording opened, so a bad recording makes no files.
    std::optional<OutputFile> video;
    // Declared before wav, and both before the writer, which point into these optionals: the files
    // must stay in place and outlive them.
    std::optional<OutputFile> audio;
    std::optional<WavFile> wav;
    if (options.video) {
        video.emplace(*options.video, options.overwrite, InterruptRequested);
    }
    if (options.audio) {
        audio.emplace(*options.audio, options.overwrite, InterruptRequested);
    }
    // wavFormat is set only when an audio name was given, so audio holds a file here.
    if (wavFormat) {
        wav.emplace(*audio, *wavFormat);
    }
    PayloadWriter writer(video ? &*video : nullptr, audio ? &*audio : nullptr);
    ProgressBarLine bar(writer, RecordingSpan(summary.start, summary.end, summary.sections));
    const CopyOutcome outcome = CopyRecords(index, copy, writer, bar);
    bar.Finish(outcome == CopyOutcome::Ended);
    return Conclude(outcome, recording, index, stamp, writer, video ? &*video : nullptr,
                    audio ? &*audio : nullptr, wav, copy.toTheEnd);
}

}  // namespace localplayer
