/*
 * Extracts a recording's payloads by playing it through. RunExtract checks the paths, opens the
 * recording, creates the outputs and routes the player's frames to a PayloadWriter, which appends
 * them to one or two OutputFile objects. While the worker thread writes, the main thread polls the
 * writer's atomic counters to redraw the progress bar and to notice a failed write. Conclude then
 * commits the files, or leaves them uncommitted for their destructors to discard.
 */
#include <atomic>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "CommandError.h"
#include "Commands.h"
#include "FrameSink.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "PlaybackMonitor.h"
#include "ProgressText.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeText.h"

namespace lpcli {
namespace {

// Writes the payloads in the order the player hands them out.
class PayloadWriter : public FrameSink {
public:
    // Holds the files without owning them, so both must outlive the writer; a null audio means
    // that audio payloads are dropped.
    PayloadWriter(OutputFile& video, OutputFile* audio) : m_video(video), m_audio(audio) {}

    // Runs on the player's worker thread. Write results are not looked at here: the OutputFile
    // remembers its first failure and the main thread finds it through Failed().
    void OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                 std::span<const unsigned char> audio) override {
        m_video.Write(video.data(), video.size());
        if (m_audio != nullptr) {
            m_audio->Write(audio.data(), audio.size());
        }
        m_second = info.timeSec;
        ++m_frames;
    }

    bool Failed() const { return m_video.Failed() || (m_audio != nullptr && m_audio->Failed()); }
    // Call it only after Failed() returned true: with a sound video file it dereferences m_audio,
    // which may be null.
    const OutputFile& FailedFile() const { return m_video.Failed() ? m_video : *m_audio; }
    long long Frames() const { return m_frames; }
    long long Second() const { return m_second; }
    std::uint64_t Bytes() const {
        return m_video.BytesWritten() + (m_audio != nullptr ? m_audio->BytesWritten() : 0);
    }

private:
    OutputFile& m_video;
    OutputFile* m_audio;
    // Atomic because the worker thread updates them while the main thread draws the bar.
    std::atomic<long long> m_frames{0};
    std::atomic<long long> m_second{0};
};

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // Compares the files themselves, so two links to one file match, but it needs existing files.
    if (std::filesystem::equivalent(a, b, ec)) {
        return true;
    }
    // Covers outputs that do not exist yet: "out.bin" and "./out.bin" resolve to the same path.
    return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

// Must run before any output is opened, because a commit renames the finished file over its
// target, and two outputs with one target would also share one temporary file.
void CheckOutputs(const ExtractOptions& options) {
    if (SameFile(options.video, options.file) ||
        (options.audio && SameFile(*options.audio, options.file))) {
        throw UsageError("an output file would replace the recording " + options.file);
    }
    if (options.audio && SameFile(*options.audio, options.video)) {
        throw UsageError("--video and --audio name the same file " + options.video);
    }
}

// A bar redrawn in place on a terminal; nothing elsewhere.
class ProgressBarLine {
public:
    ProgressBarLine(const PayloadWriter& writer, const TimeSpan& span, bool enabled)
        : m_writer(writer), m_span(span), m_terminal(enabled && OutputIsTerminal()) {}

    void Draw() { Draw(SpanFraction(m_span, m_writer.Second())); }

    // A complete run is drawn as 1.0, since the last frame's second may lie short of the span's
    // end. The line is ended only if a bar was drawn, so short or silent runs leave no blank line.
    void Finish(bool complete) {
        Draw(complete ? 1.0 : SpanFraction(m_span, m_writer.Second()));
        if (m_drawn) {
            EndRedrawnLine();
        }
    }

private:
    void Draw(double fraction) {
        // Nothing is drawn before the first frame, when the writer has no time to show.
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

std::string WrittenReport(const PayloadWriter& writer, const OutputFile& video,
                          const OutputFile* audio) {
    std::string text = "wrote " + std::to_string(writer.Frames()) +
                       " frames: " + FormatSize(video.BytesWritten()) + " of video to " +
                       video.Target().string();
    if (audio != nullptr) {
        text +=
            ", " + FormatSize(audio->BytesWritten()) + " of audio to " + audio->Target().string();
    }
    return text;
}

// Keeps the outputs only when every frame up to the end was written.
int Conclude(PlaybackOutcome outcome, const std::string& path, const PayloadWriter& writer,
             OutputFile& video, OutputFile* audio, std::ostream& report) {
    // Returning without Commit is what drops the temporary files: the OutputFile destructors
    // remove them.
    if (outcome == PlaybackOutcome::Interrupted) {
        std::cerr << "localplayer: " << path << ": interrupted, no output written\n";
        return kExitInterrupted;
    }
    // A failed write also ends playback, so this must come before the commits; the error names the
    // file that failed.
    if (writer.Failed()) {
        throw CommandError(writer.FailedFile().Target().string(), writer.FailedFile().Failure());
    }
    video.Commit();
    if (audio != nullptr) {
        audio->Commit();
    }
    report << WrittenReport(writer, video, audio) << '\n';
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
    std::optional<PayloadWriter> writer;
    Recording recording(options.file);
    const RecordingSummary summary = recording.Describe();
    video.emplace(options.video);
    if (options.audio) {
        audio.emplace(*options.audio);
    }
    // The writer keeps pointers into the two optionals, so neither may be emplaced again or reset
    // from here on.
    writer.emplace(*video, audio ? &*audio : nullptr);
    // Routing and seeking come before playback starts, so the first frame already has a place to
    // go.
    RouteFramesTo(recording.Player(), *writer, options.file);
    if (options.from) {
        recording.SeekTo(*options.from);
    }
    monitor.Attach(recording.Player());
    InstallInterruptHandler();

    // Payloads sent to standard output leave it to them alone.
    const bool toStdout =
        IsStandardOutput(options.video) || (options.audio && IsStandardOutput(*options.audio));
    ProgressBarLine bar(*writer, RecordingSpan(summary.start, summary.end, summary.sections),
                        !toStdout);
    // The callback draws the bar and turns false once a write has failed, as further frames would
    // be dropped anyway.
    const PlaybackOutcome outcome = PlayToEnd(recording.Player(), monitor, options.file, [&] {
        bar.Draw();
        return !writer->Failed();
    });
    bar.Finish(outcome == PlaybackOutcome::Ended);
    // The report goes to standard error when standard output carries payloads, or it would end up
    // inside the data.
    return Conclude(outcome, options.file, *writer, *video, audio ? &*audio : nullptr,
                    toStdout ? std::cerr : std::cout);
}

}  // namespace lpcli
