#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "FileStamp.h"
#include "FrameSink.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "PlaybackRun.h"
#include "ProgressText.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeRange.h"
#include "TimeText.h"
#include "WavHeader.h"
#include "reader/RecordIndex.h"

namespace localplayer {
namespace {

// Writes the payloads in the order the player hands them out, into either
// file or both.
class PayloadWriter : public FrameSink {
public:
    PayloadWriter(OutputFile* video, OutputFile* audio) : m_video(video), m_audio(audio) {}

    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                 std::span<const unsigned char> audio) override {
        if (m_video != nullptr) {
            m_video->Write(video.data(), video.size());
        }
        if (m_audio != nullptr) {
            m_audio->Write(audio.data(), audio.size());
        }
        m_second = info.timeSec;
        ++m_frames;
    }

    bool Failed() const { return Failed(m_video) || Failed(m_audio); }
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
    std::atomic<long long> m_frames{0};
    std::atomic<long long> m_second{0};
};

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

bool IsWav(const std::optional<std::string>& path) {
    if (!path || *path == "-") {
        return false;
    }
    std::string extension = std::filesystem::path(*path).extension().string();
    for (char& c : extension) {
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
        const auto header = WavHeader(m_format, ~std::uint64_t{0});
        m_file.Write(header.data(), header.size());
    }

    void Finish() {
        const std::uint64_t data = m_file.BytesWritten() - kWavHeaderBytes;
        if (data % 2 != 0) {
            const std::uint8_t pad = 0;
            m_file.Write(&pad, 1);
        }
        if (m_file.Seekable() && m_file.Seek(0, SEEK_SET)) {
            const auto header = WavHeader(m_format, data);
            m_file.Write(header.data(), header.size());
            m_file.Seek(0, SEEK_END);
        }
    }

private:
    OutputFile& m_file;
    AudioFormat m_format;
};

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
        Draw(complete ? 1.0 : SpanFraction(m_span, m_writer.Second()));
        if (m_drawn) {
            EndRedrawnLine();
        }
    }

private:
    void Draw(double fraction) {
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

void WarnWhenCutOff(const Recording& recording) {
    RecordIndex index(recording.Path());
    while (index.Next()) {
    }
    if (index.End() == RunEnd::CutOff || index.End() == RunEnd::TooLong) {
        Warn(recording.Path(), "the records end at byte " + std::to_string(index.EndOffset()) +
                                   " of " + std::to_string(index.FileSize()) +
                                   ": only the whole records before it were written");
    }
}

// Keeps the outputs only when every frame up to the end was written.
int Conclude(PlaybackOutcome outcome, const Recording& recording, const FileStamp& stamp,
             const PayloadWriter& writer, OutputFile* video, OutputFile* audio,
             std::optional<WavFile>& wav, bool toTheEnd) {
    if (outcome == PlaybackOutcome::Cancelled) {
        std::cerr << "localplayer: " << recording.Path() << ": interrupted, no output written\n";
        return InterruptExitCode();
    }
    stamp.ThrowIfChanged(recording.Path());
    if (writer.Failed()) {
        if (writer.FailedFile().ReaderWentAway()) {
            throw ReaderGone{};
        }
        throw CommandError(writer.FailedFile().Name(), writer.FailedFile().Failure());
    }
    if (writer.Frames() == 0) {
        throw CommandError(recording.Path(), "no whole frame record to extract, no output written");
    }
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
        WarnWhenCutOff(recording);
    }
    Tell(WrittenReport(writer, video, audio));
    return kExitOk;
}

}  // namespace

int RunExtract(const ExtractOptions& options) {
    CheckOutputs(options);
    // Declared before the recording, whose worker thread uses them until it
    // ends; filled after it opened, so a bad recording makes no files.
    PlaybackMonitor monitor;
    std::optional<OutputFile> video;
    std::optional<OutputFile> audio;
    std::optional<WavFile> wav;
    std::optional<PayloadWriter> writer;
    std::optional<RangeLimit> limit;
    const FileStamp stamp = FileStamp::Of(options.file);
    Recording recording(options.file);
    RecordingSummary summary = recording.Describe();
    RecordIndex index(options.file);
    const std::vector<RecordInfo> records = index.ReadAll();
    TimeRange range = ResolveRange(options.range, options.file, summary, records, TellDetail);
    FramesIn(range, records, options.range, summary, TellDetail);
    const std::optional<AudioFormat> wavFormat =
        IsWav(options.audio) ? std::optional(WavFormat(recording, summary)) : std::nullopt;
    if (options.video) {
        video.emplace(*options.video, options.overwrite, InterruptRequested);
    }
    if (options.audio) {
        audio.emplace(*options.audio, options.overwrite, InterruptRequested);
    }
    if (wavFormat) {
        wav.emplace(*audio, *wavFormat);
    }
    writer.emplace(video ? &*video : nullptr, audio ? &*audio : nullptr);
    limit.emplace(*writer, range, recording.Player());
    RouteFramesTo(recording.Player(), *limit, options.file);
    SeekToRange(recording, range, TellDetail);
    monitor.Attach(recording.Player());

    ProgressBarLine bar(*writer, RecordingSpan(summary.start, summary.end, summary.sections));
    const PlaybackOutcome outcome = PlayToEnd(
        recording.Player(), monitor, options.file,
        [&] {
            bar.Draw();
            return !writer->Failed() && !limit->Reached();
        },
        InterruptRequested);
    bar.Finish(outcome == PlaybackOutcome::Ended);
    const bool limited = limit->Reached();
    const PlaybackOutcome settled =
        outcome == PlaybackOutcome::Aborted && limited && !writer->Failed() ? PlaybackOutcome::Ended
                                                                            : outcome;
    return Conclude(settled, recording, stamp, *writer, video ? &*video : nullptr,
                    audio ? &*audio : nullptr, wav, !limited);
}

}  // namespace localplayer
